#pragma once
// The rows of the canvas sidebar as a Qt item model: the document's canvases at the top level,
// each with its combined layers (own and shared, front-most first) under it. The model asks the
// sidebar's controller for the items and keeps only what the view was last told (the canvases
// held weakly, the child counts), so that a row never reaches an item that has gone: a canvas
// dropped before the next reload reads as no item.
#include "KytoFoundation/KFWeakRef.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

class KMCanvas;
class KMCanvasController;
class KMModel;

class KMCanvasOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit KMCanvasOutlineModel(KMCanvasController* controller, QObject* parent = nullptr);

    // Reads the rows again from the controller. The same canvases in the same order keep their
    // rows (only changed layer lists are read again); RebuildRows forgets every row first.
    enum ReloadKind { KeepRows, RebuildRows };
    void reload(ReloadKind kind = KeepRows);
    // Reads one canvas's row and its children again.
    void reloadCanvas(KMModel* canvas);
    // Tells the view that every row's contents may have changed, keeping the rows.
    void redisplayAll();

    KMCanvas* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const KMCanvas* item) const;
    int canvasRowCount() const { return int(m_canvases.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void snapshot();

    KMCanvasController* m_controller;
    QList<KFWeakRef<KMModel>> m_canvases;     // the top rows, as the view knows them
    QList<int> m_childCounts;                 // rows under each
    QHash<const KMModel*, int> m_rowOfCanvas; // keys are compared, never followed
};
