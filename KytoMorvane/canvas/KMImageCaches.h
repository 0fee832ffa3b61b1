#pragma once
// The canvas views' drawing through the image caches: what KMAbstractDrawingView asks of the
// caches the application installs, answered by the three shared cache managers.
#include "graphics/KMAbstractDrawingView.h"

#include <QList>

class KMImageCaches : public DrawingViewCaches {
public:
    // Installs the caches for every drawing view of the process (once, at start-up).
    static void install();
    // Back to direct drawing (tests that compare the two).
    static void uninstall();

    // Renders on the worker pool the caches a pass over graphics (back to front) will draw:
    // each graphic's, then its shadow's after it, and the highlights of selected graphics; then
    // merges what came out identical. Returns when all is done.
    static void prepareCaches(const QList<Graphic*>& graphics, KMAbstractDrawingView* view);

    void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) override;
    void drawShadow(Graphic* graphic, KMAbstractDrawingView* view) override;
    void drawHighlight(Graphic* graphic, KMAbstractDrawingView* view) override;
};
