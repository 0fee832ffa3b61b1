#pragma once
// Calls deferred on the main thread: once per receiver and key after the current event
// (queueSelectorOnce), once per request after the current event (queueSelector), or after a
// delay (performAfterDelay). A receiver given as a KFObject is retained until its calls have
// run; any other receiver must cancel its calls (cancelQueuedCalls) before it is destroyed.
#include <QString>
#include <chrono>
#include <functional>

class KFObject;

// Runs call once after the event being handled; later requests for the same receiver and key
// made before it runs are dropped. A request made while the call runs queues it again.
void queueSelectorOnce(const void* receiver, const QString& key, std::function<void()> call);
void queueSelectorOnce(const KFObject* receiver, const QString& key, std::function<void()> call);

// Runs call after the event being handled, once for every request, in request order.
void queueSelector(const void* receiver, std::function<void()> call);
void queueSelector(const KFObject* receiver, std::function<void()> call);

// Runs call once after the delay (a zero delay means after the events already waiting).
void performAfterDelay(const void* receiver, std::chrono::milliseconds delay,
                       std::function<void()> call);
void performAfterDelay(const KFObject* receiver, std::chrono::milliseconds delay,
                       std::function<void()> call);

// Drops every call still waiting for receiver (queued or delayed).
void cancelQueuedCalls(const void* receiver);
// Whether a call for receiver (and key, when given) is waiting.
bool hasQueuedCall(const void* receiver, const QString& key = {});
