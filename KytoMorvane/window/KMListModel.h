#pragma once
// The rows of the graphics list as a Qt item model: the listed layers at the top level, each with
// its graphics under it in canvas order. A layer row's children are read from the layer's run of
// its canvas's graphics when asked, so that a canvas of many graphics costs no copy; the model
// keeps only the layers (weakly) and their child counts as the view was last told, so that a row
// never reaches a layer that has gone.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QAbstractItemModel>
#include <QList>

class Graphic;
class KMLayer;
class KMListController;

class KMListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit KMListModel(KMListController* controller, QObject* parent = nullptr);

    // Reads every row again from the controller.
    void reload();
    // Tells the view that every row's contents may have changed, keeping the rows.
    void redisplayAll();

    KFObject* itemForIndex(const QModelIndex& index) const;
    // The layer row whose graphics hold graphic's, and the graphic's row under it; invalid for a
    // graphic that is not listed.
    QModelIndex indexForGraphic(const Graphic* graphic) const;
    QModelIndex indexForLayer(const KMLayer* layer) const;
    int layerRowCount() const { return int(m_layers.size()); }
    KMLayer* layerAtRow(int row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    KMListController* m_controller;
    QList<KFWeakRef<KMLayer>> m_layers; // the top rows, as the view knows them
    QList<int> m_childCounts;
};
