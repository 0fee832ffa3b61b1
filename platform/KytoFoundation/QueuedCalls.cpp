/*
 * Defers calls through one shared queue that the free functions feed. Undelayed calls gather in a
 * pending list, and one posted event runs the whole list as a round; delayed calls each get a
 * single-shot timer. Cancelling has to reach three places: the pending list, the timers and the
 * rounds being run. Entries for a KFObject also hold a reference to it, while other receivers are
 * known only by address.
 */
#include "KytoFoundation/QueuedCalls.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace QueuedCallsDetail {

struct Pending {
    const void* receiver;
    QString key; // empty: not coalesced
    std::function<void()> call;
    Ref<KFObject> keepAlive;
};

// The pointer turns null once the timer is destroyed, which is why cancel and has test it.
struct Delayed {
    const void* receiver;
    QPointer<QTimer> timer;
};

// Main-thread only, like the event loop it serves.
class Queue {
public:
    static Queue& instance()
    {
        // Never destroyed: objects that live until exit (function-local statics made before the
        // queue) cancel their calls in their destructors, after a destroyed queue would be gone.
        static Queue* queue = new Queue;
        return *queue;
    }

    void add(Pending pending)
    {
        // Calls without a key must not reach has, which takes an empty key to mean any call: the
        // second queueSelector for a receiver would be dropped.
        if (!pending.key.isEmpty() && has(pending.receiver, pending.key))
            return;
        m_pending.push_back(std::move(pending));
        // One posted run serves everything added before it starts: three calls added during one
        // event lead to one round of three.
        if (!m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(&m_context, [this] { run(); }, Qt::QueuedConnection);
        }
    }

    void addDelayed(const void* receiver, std::chrono::milliseconds delay,
                    std::function<void()> call, Ref<KFObject> keepAlive)
    {
        auto* timer = new QTimer(&m_context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this, timer, call = std::move(call), keepAlive = std::move(keepAlive)] {
                             // Forgotten before the call, so the running call no longer counts as
                             // waiting and may queue itself again. The deletion is deferred, so
                             // the captured call and keepAlive last until the call returns.
                             forgetTimer(timer);
                             timer->deleteLater();
                             call();
                         });
        m_delayed.push_back({receiver, timer});
        timer->start(delay);
    }

    void cancel(const void* receiver)
    {
        std::erase_if(m_pending, [receiver](const Pending& p) { return p.receiver == receiver; });
        for (auto& d : m_delayed) {
            if (d.receiver == receiver && d.timer) {
                // Stopped at once because deleteLater takes effect only later, and the timer could
                // otherwise still fire.
                d.timer->stop();
                d.timer->deleteLater();
            }
        }
        std::erase_if(m_delayed, [receiver](const Delayed& d) { return d.receiver == receiver; });
        // Calls of the round being run that have not run yet are dropped too.
        for (auto* round : m_rounds)
            for (auto& p : *round)
                if (p.receiver == receiver)
                    p.call = nullptr;
    }

    // With an empty key, this finds any pending or delayed call of the receiver; with a key, only
    // pending ones, as delayed calls carry none. Rounds being run are not searched, so a call can
    // queue its own key again.
    bool has(const void* receiver, const QString& key) const
    {
        for (const auto& p : m_pending)
            if (p.receiver == receiver && (key.isEmpty() || p.key == key))
                return true;
        if (key.isEmpty())
            for (const auto& d : m_delayed)
                if (d.receiver == receiver && d.timer)
                    return true;
        return false;
    }

private:
    Queue()
    {
        // The context belongs to the thread that first uses the queue, so it is moved to the
        // application's thread, where posted rounds are then delivered. Without an application
        // object it stays put.
        if (auto* app = QCoreApplication::instance())
            m_context.moveToThread(app->thread());
    }

    void run()
    {
        // Cleared before the calls run, so that a call adding another posts a new round; if it
        // stayed true, the addition would never be scheduled.
        m_scheduled = false;
        // Calls queued while these run wait for the next round.
        std::vector<Pending> due;
        due.swap(m_pending);
        m_rounds.push_back(&due); // calls may run nested event loops, hence rounds
        // Removes the pointer to the local due even when a call throws. Nested rounds finish
        // before the outer one, so the last entry is this round's.
        struct PopRound {
            std::vector<std::vector<Pending>*>& rounds;
            ~PopRound() { rounds.pop_back(); }
        } popRound{m_rounds};
        for (std::size_t i = 0; i < due.size(); ++i) {
            // A call may cancel the receivers of the calls after it.
            if (!due[i].call)
                continue;
            // Moved out so that a call cancelling its own receiver clears an empty slot and not
            // the function being executed. The entry's keepAlive stays in due, so a retained
            // receiver lives until the round ends.
            auto call = std::move(due[i].call);
            call();
        }
    }

    void forgetTimer(QTimer* timer)
    {
        std::erase_if(m_delayed, [timer](const Delayed& d) { return d.timer == timer; });
    }

    QObject m_context;
    std::vector<Pending> m_pending;
    std::vector<Delayed> m_delayed;
    std::vector<std::vector<Pending>*> m_rounds;
    bool m_scheduled = false;
};

Ref<KFObject> retained(const KFObject* receiver)
{
    return Ref<KFObject>(const_cast<KFObject*>(receiver));
}

} // namespace QueuedCallsDetail

void queueSelectorOnce(const void* receiver, const QString& key, std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().add({receiver, key, std::move(call), {}});
}

// Chosen over the void pointer overload for classes derived from KFObject, because conversion to a
// base pointer ranks higher.
void queueSelectorOnce(const KFObject* receiver, const QString& key, std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().add(
        {receiver, key, std::move(call), QueuedCallsDetail::retained(receiver)});
}

void queueSelector(const void* receiver, std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().add({receiver, {}, std::move(call), {}});
}

void queueSelector(const KFObject* receiver, std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().add(
        {receiver, {}, std::move(call), QueuedCallsDetail::retained(receiver)});
}

void performAfterDelay(const void* receiver, std::chrono::milliseconds delay,
                       std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().addDelayed(receiver, delay, std::move(call), {});
}

void performAfterDelay(const KFObject* receiver, std::chrono::milliseconds delay,
                       std::function<void()> call)
{
    QueuedCallsDetail::Queue::instance().addDelayed(receiver, delay, std::move(call),
                                                    QueuedCallsDetail::retained(receiver));
}

// Matching is by address, so pass the one the call was queued with: in a class with several bases,
// the object and its KFObject part can have different addresses.
void cancelQueuedCalls(const void* receiver)
{
    QueuedCallsDetail::Queue::instance().cancel(receiver);
}

bool hasQueuedCall(const void* receiver, const QString& key)
{
    return QueuedCallsDetail::Queue::instance().has(receiver, key);
}
