/*
 * Exercises an event source that plays a prepared script on a clock of its own, so event loops can
 * be tested without real waiting. Scripted events arrive as that clock reaches their timestamps
 * and then wait in a queue. nextEventMatchingMask takes the first queued match, or moves the clock
 * on until a match arrives, the deadline passes or nothing more can come. Taking an event also
 * makes it the current one, while peeking does not. The tests cover this path first, then periodic
 * events, posting, discarding and the pointer and modifier state that events leave behind.
 */
#include "AppKit/ScriptedEventSource.h"

#include <gtest/gtest.h>

namespace ScriptedEventSourceTestDetail {

// What a mouse-tracking loop waits for: other events must stay queued while it runs.
constexpr EventMask kDragOrUp = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp;

// Works on its own copy of the event and returns it stamped, so a script can be written as one
// list.
Event at(Event event, double time)
{
    event.timestamp = time;
    return event;
}

} // namespace ScriptedEventSourceTestDetail

using namespace ScriptedEventSourceTestDetail;

TEST(ScriptedEventSource, TakesTheFirstMatchingEventAndKeepsTheOthersInOrder)
{
    ScriptedEventSource source;
    source.addEvents({Event::key(EventType::KeyDown, 'a'), Event::mouse(EventType::LeftMouseDragged, {1, 2}),
                      Event::key(EventType::KeyDown, 'b'), Event::mouse(EventType::LeftMouseUp, {3, 4})});

    auto drag = source.nextEventMatchingMask(kDragOrUp);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->type, EventType::LeftMouseDragged);
    EXPECT_EQ(drag->locationInView, QPointF(1, 2));
    // Taking an event makes it the current one; the event number shows that it is the very same
    // event and not merely one of the same type.
    EXPECT_EQ(source.currentEvent()->eventNumber, drag->eventNumber);

    auto up = source.nextEventMatchingMask(kDragOrUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->type, EventType::LeftMouseUp);
    // The keys waited in the queue, in the order they came.
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::KeyDown)->firstCharacter(), u'a');
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->firstCharacter(), u'b');
    // The script ran out: no event can come any more, even without a deadline.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Any));
}

TEST(ScriptedEventSource, PeekingLeavesTheEventQueued)
{
    ScriptedEventSource source;
    source.addEvents({Event::mouse(EventType::LeftMouseUp, {5, 5})});
    // The last argument false means look but do not take. The deadline has to be spelled out only
    // because it comes before it.
    auto peeked = source.nextEventMatchingMask(kDragOrUp, EventSource::distantFuture, false);
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->type, EventType::LeftMouseUp);
    // A peeked event has not been handled yet, so there is still no current event.
    EXPECT_FALSE(source.currentEvent());
    auto taken = source.nextEventMatchingMask(kDragOrUp);
    ASSERT_TRUE(taken);
    // The same number shows that the peek neither consumed the event nor queued a second copy.
    EXPECT_EQ(taken->eventNumber, peeked->eventNumber);
    EXPECT_EQ(source.queuedEventCount(), 0u);
}

TEST(ScriptedEventSource, WaitsOnItsOwnClockUntilTheDeadline)
{
    ScriptedEventSource source;
    source.addEvents({at(Event::key(EventType::KeyDown, 'x'), 1.0),
                      at(Event::mouse(EventType::LeftMouseUp, {0, 0}), 5.0)});

    // Only what has arrived: nothing yet, and the clock stays.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast));
    EXPECT_EQ(source.currentTime(), 0.0);
    // The key arrives at 1 but is not asked for; the deadline at 2 passes first.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::LeftMouseUp, 2.0));
    // The clock stops at the deadline, not at the next scripted event at 5. On the way it passed
    // 1, so the key now counts as queued.
    EXPECT_EQ(source.currentTime(), 2.0);
    EXPECT_EQ(source.queuedEventCount(), 1u);
    // Without a limit the mouse-up comes at 5.
    auto up = source.nextEventMatchingMask(EventMasks::LeftMouseUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->timestamp, 5.0);
    // The wait moved the clock from 2 straight to the event's own time.
    EXPECT_EQ(source.currentTime(), 5.0);
    // Work done between waits moves the clock too.
    source.advanceTime(0.5);
    EXPECT_EQ(source.currentTime(), 5.5);
}

TEST(ScriptedEventSource, EventsStampedOutOfOrderArriveWithThePreviousOne)
{
    ScriptedEventSource source;
    // The clock does not run backwards: 'b' is stamped 1.0 but follows an event at 3.0, so it
    // arrives at 3.0 and its timestamp is raised to match.
    source.addEvents({at(Event::key(EventType::KeyDown, 'a'), 3.0), at(Event::key(EventType::KeyDown, 'b'), 1.0)});
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->timestamp, 3.0);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->timestamp, 3.0);
}

TEST(ScriptedEventSource, PeriodicEventsComeOnScheduleOneAtATime)
{
    ScriptedEventSource source;
    source.addEvents({at(Event::mouse(EventType::LeftMouseDragged, {1, 1}), 0.25),
                      at(Event::mouse(EventType::LeftMouseUp, {2, 2}), 1.0)});
    // First event after 0.1, then one every 0.2: 0.1, 0.3, 0.5, 0.7, 0.9. The next would be at
    // 1.1, after the mouse-up at 1.0. The drag at 0.25 falls between two of them and does not
    // shift the schedule.
    source.startPeriodicEvents(0.1, 0.2);

    std::vector<std::pair<EventType, double>> seen;
    while (auto event = source.nextEventMatchingMask(kDragOrUp | EventMasks::Periodic)) {
        seen.emplace_back(event->type, event->timestamp);
        // The loop must end here. Periodic events keep coming after the script has run out, so
        // without a deadline the source would never return empty.
        if (event->type == EventType::LeftMouseUp)
            break;
    }
    const std::vector<std::pair<EventType, double>> expected = {
        {EventType::Periodic, 0.1},         {EventType::LeftMouseDragged, 0.25}, {EventType::Periodic, 0.3},
        {EventType::Periodic, 0.5},         {EventType::Periodic, 0.7},          {EventType::Periodic, 0.9},
        {EventType::LeftMouseUp, 1.0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        // Compared with a tolerance, because 0.1 and 0.2 have no exact binary form and sums of
        // them drift slightly.
        EXPECT_NEAR(seen[i].second, expected[i].second, 1e-9) << i;
    }
    // The periodic events carry no place of their own: the pointer is where the last mouse event left it.
    EXPECT_EQ(source.mouseLocationInView(), QPointF(2, 2));

    // While a loop is busy elsewhere, periodic events do not pile up.
    source.advanceTime(10);
    // The clock went from 1 to 11, time enough for some fifty periods. Asking for a key with a
    // deadline in the past takes in what is due without waiting, and just one periodic event is
    // found queued.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::KeyDown, EventSource::distantPast));
    EXPECT_EQ(source.queuedEventCount(), 1u);
    source.stopPeriodicEvents();
    // Stopping also removes the periodic event already queued, so a later loop does not receive a
    // stale one.
    EXPECT_EQ(source.queuedEventCount(), 0u);
    // Returns at once although no deadline is given: with the script played and the periodic
    // events stopped, nothing can match.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Periodic));
}

TEST(ScriptedEventSource, APeriodOfZeroGivesOneEvent)
{
    ScriptedEventSource source;
    source.startPeriodicEvents(0.5, 0);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Periodic)->timestamp, 0.5);
    // A zero period does not repeat. With a finite deadline the clock still runs to it, here from
    // 0.5 to 100, although nothing is left to arrive.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Periodic, 100.0));
    EXPECT_EQ(source.currentTime(), 100.0);
}

TEST(ScriptedEventSource, PostedEventsGoToTheFrontOrTheEnd)
{
    ScriptedEventSource source;
    source.addEvents({Event::key(EventType::KeyDown, 'a')});
    auto up = Event::mouse(EventType::LeftMouseUp, {1, 1});
    // False puts the event at the end of the queue and true at the front, so the mouse-up posted
    // second is taken before 'z'.
    source.postEvent(Event::key(EventType::KeyDown, 'z'), false);
    source.postEvent(up, true);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->type, EventType::LeftMouseUp);
    // The scripted key arrives only when the queue holds no match, so the posted one is first.
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->firstCharacter(), u'z');
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->firstCharacter(), u'a');
}

TEST(ScriptedEventSource, DiscardsOnlyMatchingEventsThatCameBefore)
{
    ScriptedEventSource source;
    source.addEvents({Event::key(EventType::KeyDown, 't'), Event::key(EventType::KeyDown, 't'),
                      Event::mouse(EventType::MouseMoved, {4, 4}), Event::key(EventType::KeyUp, 't'),
                      Event::key(EventType::KeyDown, 'n')});
    // A loop that waits for the release of a held key drops the repeats queued before it.
    auto keyUp = source.nextEventMatchingMask(EventMasks::KeyUp, EventSource::distantFuture, false);
    ASSERT_TRUE(keyUp);
    // The peeked release marks the limit. Both 't' presses before it go; the mouse move stays
    // because the mask does not name it, and 'n' stays because it came after the release, though
    // it is a key press too.
    source.discardEventsMatchingMask(EventMasks::KeyDown, *keyUp);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->type, EventType::MouseMoved);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->type, EventType::KeyUp);
    EXPECT_EQ(source.nextEventMatchingMask(EventMasks::Any)->firstCharacter(), u'n');
}

TEST(ScriptedEventSource, ModifiersFollowTheEventsThatArrived)
{
    ScriptedEventSource source;
    // The drag is stamped 1, so it has not arrived when the flags are first read: only Shift is
    // held then, and Option joins once the drag is taken.
    source.addEvents({Event::flagsChanged(ModifierFlag::Shift),
                      at(Event::mouse(EventType::LeftMouseDragged, {7, 8}, ModifierFlag::Shift | ModifierFlag::Option), 1)});
    EXPECT_TRUE(source.nextEventMatchingMask(EventMasks::FlagsChanged));
    EXPECT_EQ(source.currentModifierFlags(), ModifierFlags(ModifierFlag::Shift));
    EXPECT_TRUE(source.nextEventMatchingMask(EventMasks::LeftMouseDragged));
    EXPECT_TRUE(source.currentModifierFlags().testFlag(ModifierFlag::Option));
    EXPECT_EQ(source.mouseLocationInWindow(), QPointF(7, 8));
}
