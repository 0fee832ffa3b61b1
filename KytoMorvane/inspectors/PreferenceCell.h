#pragma once
// A button that shows one graphic, centred, with its shadow: the preferences' pictures of tool
// prototypes.
#include "KytoFoundation/Ref.h"

#include <QAbstractButton>
#include <QList>

class Graphic;
class QPainter;

class PreferenceCell : public QAbstractButton {
    Q_OBJECT
public:
    explicit PreferenceCell(QWidget* parent = nullptr);
    ~PreferenceCell() override;

    bool isOpaque() const { return true; }
    Graphic* graphic() const { return m_graphics.isEmpty() ? nullptr : m_graphics.first().get(); }
    void setGraphic(Graphic* graphic);
    // The graphic alone, as lists of graphics are passed on.
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }

    // The shift that centres the graphic's drawing in frame: whole points plus half a point, so
    // that one-point lines fall on pixels.
    static QPointF centringTranslation(const QRectF& frame, const QRectF& drawingBounds);
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Ref<Graphic>> m_graphics; // holds the graphic shown
};
