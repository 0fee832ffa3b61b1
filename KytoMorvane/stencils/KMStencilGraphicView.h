#pragma once
// One panel of the stencil browser's graphics pane: a graphic selected in a stencil tile, drawn
// 80 points square beside its description and size, with its notes and custom data below; the
// graphic is dragged from here onto a canvas. Without a graphic the panel is the grey
// "No Selection" placeholder filling the visible pane.
#include "AppKit/Event.h"
#include "KytoFoundation/Ref.h"

#include <QRectF>
#include <QWidget>

#include <memory>

class EventSource;
class Graphic;
class QTextDocument;

class KMStencilGraphicView : public QWidget {
public:
    static constexpr qreal kGraphicSide = 80;      // points
    static constexpr qreal kInset = 5;             // points
    static constexpr qreal kTitleLeft = 90;        // points, where the title starts beside a graphic
    static constexpr qreal kMinimumHeader = 90;    // points
    static constexpr qreal kInitialHeader = 100;   // points
    static constexpr qreal kTitleFontSize = 18;
    static constexpr qreal kHeadingFontSize = 14;
    static constexpr qreal kBodyFontSize = 12;

    explicit KMStencilGraphicView(QWidget* parent = nullptr);
    ~KMStencilGraphicView() override;

    Graphic* graphic() const { return m_graphic.get(); }
    void setGraphic(Graphic* graphic);

    qreal headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(qreal height) { m_headerHeight = height; }
    qreal headerTitleHeight() const { return m_headerTitleHeight; }
    // The header's text and the notes and data below it (null body: none); built on first ask.
    const QTextDocument* title() const { return m_title.get(); }
    const QTextDocument* body() const { return m_body.get(); }

    // Builds the texts on the first call; the height the panel needs at width.
    qreal heightForWidth(qreal width);
    using QWidget::heightForWidth;

    QRectF graphicRect() const { return QRectF(kInset, kInset, kGraphicSide, kGraphicSide); }
    QRectF titleRect() const { return QRectF(0, 0, width(), m_headerHeight); }
    QRectF titleTextRect() const;
    QRectF bodyTextRect() const;
    // Whether the separator to the next panel is drawn: the pane reaches more than a point below.
    bool drawsSeparator() const;

    EventSource* eventSource() const { return m_eventSource; }
    void setEventSource(EventSource* source) { m_eventSource = source; }
    void mouseDown(const Event& event);
    // Drags the graphic out as a canvas graphic with PDF and TIFF forms; false when the button
    // came up first.
    bool dragFromEvent(const Event& mouseDown);
    // The 80-point picture dragged.
    QImage dragImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildTexts();
    qreal visibleContainerHeight() const;

    Ref<Graphic> m_graphic;
    qreal m_headerHeight = kInitialHeader;
    qreal m_headerTitleHeight = 0;
    std::unique_ptr<QTextDocument> m_title;
    std::unique_ptr<QTextDocument> m_body;
    EventSource* m_eventSource = nullptr;
};
