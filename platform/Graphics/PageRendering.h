#pragma once
// One page of a PDF or PostScript image, drawn once in the background and kept: its drawing
// commands (or, failing those, its pixels) or the error that stopped it. Drawing waits for it,
// except when painting a widget or inside a NoWaitScope, where a placeholder stands in until
// it is done; then ImageRep::RenderingDidFinishNotification is posted (main thread, the owner
// as sender) so that the view draws again.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

class PageRendering {
public:
    struct Output {
        std::optional<QPicture> picture; // drawing commands at one unit per point
        QImage pixels;                   // else the page's pixels
        QByteArray document;             // the PDF drawn, when the producer made it
        KMError error;                   // when neither could be made
    };
    // Makes the output; called once, on a worker thread or on a thread that waits for it. It
    // must give up soon after cancelled turns true.
    using Producer = std::function<Output(const std::atomic<bool>& cancelled)>;

    // owner is the notifications' sender, never dereferenced.
    PageRendering(Producer producer, const void* owner);
    // Stops a rendering still under way (its helper process is killed).
    ~PageRendering();
    PageRendering(const PageRendering&) = delete;
    PageRendering& operator=(const PageRendering&) = delete;

    // Queues the producer once; later calls do nothing.
    void start();
    bool isFinished() const;
    // Returns once finished; runs the producer on this thread when no worker has taken it.
    void wait();
    // Valid once finished.
    const Output& output() const;

    // Draws the page, whose natural size is natural (points), stretched into rect; starts it,
    // waits for it when the painter allows, else draws the placeholder of a page in progress.
    // A failed page draws the error placeholder. False when nothing but a placeholder was drawn.
    bool draw(QPainter& painter, const QRectF& rect, const QSizeF& natural);

    // While one lives on a thread, drawing there never waits for a page.
    class NoWaitScope {
    public:
        NoWaitScope();
        ~NoWaitScope();
        NoWaitScope(const NoWaitScope&) = delete;
        NoWaitScope& operator=(const NoWaitScope&) = delete;
    };
    // Whether drawing with painter may wait: not into a widget, nor in a NoWaitScope.
    static bool mayWait(const QPainter& painter);

    // The placeholders: a pale box for a page in progress, crossed out for a failed one.
    static void drawPlaceholder(QPainter& painter, const QRectF& rect, bool failed);

private:
    struct State;
    std::shared_ptr<State> d;
};
