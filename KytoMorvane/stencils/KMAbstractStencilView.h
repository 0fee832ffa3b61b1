#pragma once
// The base of every tile that shows one canvas of one stencil in the stencil browser's tile area:
// the title bar with the stencil's icon and name, the "Install" button for a stencil outside the
// library, the background taken from the stencil canvas, the grid lines between tiles, the
// search filter over the canvas's graphics, and dragging the stencil file out by its title icon.
#include "stencils/KMAbstractReferenceView.h"
#include "stencils/PaletteView.h"

#include "AppKit/Event.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>

#include <functional>

class EventSource;
class KMMultipleResourceView;
class KMStencilReference;

class KMAbstractStencilView : public KMAbstractReferenceView, public KMFilteredGraphicsSource {
public:
    static constexpr qreal kStencilTitleHeight = 28;  // points
    static constexpr qreal kTitleIconSide = 16;       // points
    static constexpr qreal kTitleFontSize = 18;       // points
    static constexpr qreal kTitleTextGap = 4;         // points between the icon and the text
    static constexpr qreal kTitleTextInset = 6;       // points left and right of the text
    static constexpr qreal kInstallButtonPadding = 8; // points added to the button's fitted width
    static constexpr qreal kInstallButtonMargin = 4;  // points from the title bar's right end
    static constexpr qreal kDragIconSide = 24;        // points

    // The install command, answered by the stencil browser; without it the button does nothing.
    using InstallAction = std::function<void(KMStencilReference* stencil)>;
    static void setInstallAction(InstallAction action);

    explicit KMAbstractStencilView(QWidget* parent = nullptr);
    ~KMAbstractStencilView() override;

    QString title() const;
    virtual QImage stencilIcon() const;
    static QColor gridColor();
    static QColor selectionColor();
    // The stencil's document, opened once without a window; null when it cannot be opened.
    GraphDocument* document() const override;
    // Adds the install button for a stencil outside the library, or takes it away.
    virtual void setupControls();
    QPushButton* installButton() const { return m_installButton; }
    qreal titleControlsWidth() const { return m_titleControlsWidth; }

    // The graphics whose notes, or user-data keys and values, contain the search string (case
    // ignored), in their order, each once.
    static QList<Graphic*> filterGraphics(const QList<Graphic*>& graphics, const QString& searchString);
    void setSearchString(const QString& searchString);
    const QString& searchString() const { return m_searchString; }
    QList<Graphic*> filteredGraphics() const override;
    // The graphics of the shown canvas, front-most first.
    QList<Graphic*> graphics() const;
    virtual QList<Graphic*> selectedGraphics() const { return {}; }
    virtual void setSelectedGraphics(const QList<Graphic*>& graphics) { Q_UNUSED(graphics); }

    qreal referenceTitleHeight() const override;
    QRectF titleRect() const;
    static QRectF titleImageRect(const QRectF& rect);
    virtual QSizeF idealSize() const { return QSizeF(size()); }
    // The tile area holding the tile, or null.
    KMMultipleResourceView* tileArea() const;

    // --- Events (in the program they come from Qt; tests call them with their own source).
    EventSource* eventSource() const { return m_eventSource; }
    void setEventSource(EventSource* source) { m_eventSource = source; }
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event) { Q_UNUSED(event); }
    // Drags the stencil file out by its title icon. False when the button came up first or
    // there is no file to drag.
    virtual bool dragFromEvent(const Event& mouseDown);

protected:
    bool shouldDrawTitle() const;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void drawBackground(QPainter& painter, const QRectF& dirty);
    void drawStencilTitle(QPainter& painter, const QRectF& dirty);
    void drawTitleInRect(QPainter& painter, const QRectF& rect);
    // Every subclass draws its content here.
    virtual void drawContent(QPainter& painter, const QRectF& dirty)
    {
        Q_UNUSED(painter);
        Q_UNUSED(dirty);
    }
    // The room the controls at the title bar's right end take (the title text stops before it).
    void setTitleControlsWidth(qreal width) { m_titleControlsWidth = width; }
    // The widget point of an event (tiles are drawn at 1 point per pixel).
    static QPointF pointOf(const Event& event) { return event.locationInView; }

private:
    void installStencil();

    qreal m_titleControlsWidth = 0;
    QString m_searchString;
    QPointer<QPushButton> m_installButton;
    EventSource* m_eventSource = nullptr;
    // The canvas background drawn at the tile's size, kept until the size changes.
    QImage m_background;
};
