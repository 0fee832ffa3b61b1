#pragma once
// The common base of a canvas and a layer: both keep a thumbnail for the sidebars. It is drawn
// lazily when the event loop is idle, at the largest size any viewer asked for, and drawn again
// after changes while the old picture stays on show until the new one is ready. The application
// does the drawing (an installed drawer); the model decides when.
#include "KytoFoundation/KFObject.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class KMCanvas : public KFObject {
public:
    // Queued by a canvas or layer to itself when a thumbnail is to be drawn.
    static const QString CanvasIconDrawNotification;   // "GoAheadAndDraw"
    // Posted by a canvas or layer after it drew a new thumbnail; sidebars redisplay on it.
    static const QString CanvasIconChangeNotification; // "CanvasIconChangeNotification"

    KMCanvas() = default;
    ~KMCanvas() override = 0;

    // The size the thumbnail pictures: a canvas's size, a layer's canvas's size; (10, 10) here.
    virtual QSizeF iconCanvasSize() const { return {10, 10}; }

    // The thumbnail as drawn last (null before the first draw, or when the drawer had nothing to
    // show). Asking with a larger size than ever before raises the size the next drawing uses;
    // the first request queues a drawing, and a drawing that gave nothing is not asked again
    // until a change discards it (a viewer repainting on each new thumbnail would else loop).
    QImage variableIconImage(int size);
    const QImage& cachedIcon() const { return m_variableIconImage; }
    bool willUpdateIcons() const { return m_willUpdateIcons; }
    int requestedVariableSize() const { return m_requestedVariableSize; }
    // Kept for the application's use; the model does not read it.
    bool okayToMakeTheVariableIcon() const { return m_okayToMakeTheVariableIcon; }
    void setOkayToMakeTheVariableIcon(bool okay) { m_okayToMakeTheVariableIcon = okay; }

    // Queues a new drawing of this object's thumbnail when it was drawn before and none is queued: any
    // number of discards during one edit give one drawing. An object never asked for a
    // thumbnail does nothing. The old picture stays until the new one replaces it.
    void discardOwnCachedIcon();
    // Subclasses widen the discard to the thumbnails that show this object's contents.
    virtual void discardCachedIcon() { discardOwnCachedIcon(); }

    // Draws the thumbnail at the requested size now, keeps it and announces it.
    void drawTheCanvasIcon();

    // The application's drawing of a thumbnail of size points for a canvas or a layer (null when
    // it has nothing to show); no drawer installed draws nothing.
    using SidebarIconDrawer = QImage (*)(KMCanvas& canvas, QSizeF size);
    static void setSidebarIconDrawer(SidebarIconDrawer drawer);
    QImage drawCanvasSidebarIcon(QSizeF size);

private:
    void queueDrawing();

    QImage m_variableIconImage;
    int m_requestedVariableSize = 0;
    bool m_willUpdateIcons = false;
    bool m_iconDrawn = false;
    bool m_okayToMakeTheVariableIcon = false;
    bool m_observingDrawRequests = false;
};
