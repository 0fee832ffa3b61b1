#include "Graphics/PageRendering.h"

#include "Foundation/NotificationCenter.h"
#include "Graphics/ImageRep.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

namespace PageRenderingDetail {

enum Phase { Idle, Queued, Running, Done };

thread_local int noWaitDepth = 0;

const QColor kPlaceholderFill(128, 128, 128, 40);
const QColor kPlaceholderEdge(128, 128, 128, 160);
const QColor kFailureCross(200, 40, 40, 200);

} // namespace PageRenderingDetail

struct PageRendering::State {
    Producer producer;
    std::atomic<const void*> owner;
    std::atomic<bool> cancelled{false};
    std::atomic<int> phase{PageRenderingDetail::Idle};
    std::mutex mutex;
    std::condition_variable finished;
    // A recording's playback is not safe from two threads at once.
    std::mutex playback;
    Output output;

    // Whoever moves the phase from Queued to Running makes the output; the others wait.
    static void run(const std::shared_ptr<State>& state)
    {
        int expected = PageRenderingDetail::Queued;
        if (!state->phase.compare_exchange_strong(expected, PageRenderingDetail::Running))
            return;
        // A page dropped before its turn came is not drawn at all.
        Output made = state->cancelled ? Output() : state->producer(state->cancelled);
        // Queued before the waiters wake, so that events they process next include it.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [state] {
                if (const void* owner = state->owner.load())
                    NotificationCenter::defaultCenter().post(ImageRep::RenderingDidFinishNotification, owner);
            }, Qt::QueuedConnection);
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->output = std::move(made);
            state->producer = nullptr;
            state->phase = PageRenderingDetail::Done;
        }
        state->finished.notify_all();
    }
};

PageRendering::PageRendering(Producer producer, const void* owner)
    : d(std::make_shared<State>())
{
    d->producer = std::move(producer);
    d->owner = owner;
}

PageRendering::~PageRendering()
{
    d->owner = nullptr;
    d->cancelled = true;
}

void PageRendering::start()
{
    int expected = PageRenderingDetail::Idle;
    if (!d->phase.compare_exchange_strong(expected, PageRenderingDetail::Queued))
        return;
    std::shared_ptr<State> state = d;
    QThreadPool::globalInstance()->start([state] { State::run(state); });
}

bool PageRendering::isFinished() const
{
    return d->phase == PageRenderingDetail::Done;
}

void PageRendering::wait()
{
    start();
    State::run(d);
    std::unique_lock<std::mutex> lock(d->mutex);
    d->finished.wait(lock, [this] { return d->phase == PageRenderingDetail::Done; });
}

const PageRendering::Output& PageRendering::output() const
{
    return d->output;
}

PageRendering::NoWaitScope::NoWaitScope()
{
    ++PageRenderingDetail::noWaitDepth;
}

PageRendering::NoWaitScope::~NoWaitScope()
{
    --PageRenderingDetail::noWaitDepth;
}

bool PageRendering::mayWait(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return PageRenderingDetail::noWaitDepth == 0 && !(device && device->devType() == QInternal::Widget);
}

void PageRendering::drawPlaceholder(QPainter& painter, const QRectF& rect, bool failed)
{
    using namespace PageRenderingDetail;
    painter.save();
    painter.setPen(QPen(kPlaceholderEdge, 0));
    painter.setBrush(kPlaceholderFill);
    painter.drawRect(rect);
    if (failed) {
        painter.setPen(QPen(kFailureCross, 0));
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.topRight());
    }
    painter.restore();
}

bool PageRendering::draw(QPainter& painter, const QRectF& rect, const QSizeF& natural)
{
    if (rect.isEmpty() || natural.isEmpty())
        return false;
    start();
    if (!isFinished() && mayWait(painter))
        wait();
    if (!isFinished()) {
        drawPlaceholder(painter, rect, false);
        return false;
    }
    const Output& out = d->output;
    if (out.pixels.isNull() && !out.picture) {
        drawPlaceholder(painter, rect, true);
        return false;
    }
    painter.save();
    if (out.picture) {
        painter.translate(rect.topLeft());
        painter.scale(rect.width() / natural.width(), rect.height() / natural.height());
        painter.setClipRect(QRectF(QPointF(0, 0), natural), Qt::IntersectClip);
        // Playback scales by the device's resolution over the recording's; that is undone, since
        // the page is already in the painter's units.
        // Even a const picture reads its recording through a shared buffer, to answer its
        // metrics as well as to play, so both happen under the lock.
        std::lock_guard<std::mutex> lock(d->playback);
        const QPaintDevice* device = painter.device();
        const QPicture& picture = *out.picture;
        const qreal sx = device && device->logicalDpiX() > 0 ? qreal(picture.logicalDpiX()) / device->logicalDpiX() : 1;
        const qreal sy = device && device->logicalDpiY() > 0 ? qreal(picture.logicalDpiY()) / device->logicalDpiY() : 1;
        painter.scale(sx, sy);
        painter.drawPicture(0, 0, picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, out.pixels);
    }
    painter.restore();
    return true;
}
