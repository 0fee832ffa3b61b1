#pragma once
// The style tray: for the graphics the user works on, one swatch of all their styles together
// and one swatch for each kind of style they all share. The document window and the stencil
// browser hand it their graphics; it lays its swatches into two matrices they place.
#include "inspectors/KMStyleCell.h"
#include "inspectors/KMStyleMatrix.h"

#include "KytoFoundation/Ref.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class Graphic;
class QWidget;

class KMStyleWidgetController : public QObject {
    Q_OBJECT
public:
    explicit KMStyleWidgetController(QObject* parent = nullptr);
    ~KMStyleWidgetController() override;

    // Rebuilds both matrices for graphics (none shows nothing).
    void setGraphics(const QList<Graphic*>& graphics);
    // The graphics shown, after filtering out plain groups and tables that follow other graphics.
    QList<Graphic*> graphics() const;

    KMStyleMatrix* allStylesMatrix() const { return m_allStylesMatrix; }
    KMStyleMatrix* stylesMatrix() const { return m_stylesMatrix; }
    // The views holding the two matrices, which the document window lays out.
    QWidget* allStylesMatrixView() const { return m_allStylesMatrixView; }
    QWidget* stylesMatrixView() const { return m_stylesMatrixView; }

    // The rebuild's steps: a graphic's candidates (kept only where earlier graphics share them
    // after the first), and whether a graphic's style of one kind is like none of the candidates.
    void processGraphic(Graphic* graphic);
    void addCellStyle(quint32 kind, Graphic* graphic);
    bool styleIsUnique(quint32 kind, Graphic* graphic) const;
    // Whether two graphics' images are alike.
    static bool compareImages(const Graphic* one, const Graphic* other);

private:
    QList<Ref<Graphic>> m_graphics;
    std::vector<std::unique_ptr<KMStyleCell>> m_possibleCells;
    // The kinds the graphic being compared shares with a candidate: its swatches are never drawn,
    // so only their kinds are kept.
    std::vector<quint32> m_otherKinds;
    bool m_firstPass = false;
    QPointer<QWidget> m_allStylesMatrixView; // owned: deleted with the controller unless a window took it
    QPointer<QWidget> m_stylesMatrixView;
    QPointer<KMStyleMatrix> m_allStylesMatrix;
    QPointer<KMStyleMatrix> m_stylesMatrix;
};
