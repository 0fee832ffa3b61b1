/*
 * Classifies events and builds them by hand; each builder starts from a default Event and fills in
 * only the fields that its kind uses, leaving the others at their defaults.
 */
#include "AppKit/Event.h"

bool Event::isMouseEvent() const
{
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
    // The wheel counts as a mouse event, whereas CursorUpdate falls to the default and does not.
    case EventType::ScrollWheel:
        return true;
    default:
        return false;
    }
}

char16_t Event::firstCharacter() const
{
    return charactersIgnoringModifiers.isEmpty() ? char16_t(0) : charactersIgnoringModifiers.at(0).unicode();
}

Event Event::mouse(EventType type, QPointF location, ModifierFlags flags, int clickCount)
{
    Event event;
    event.type = type;
    event.locationInWindow = location;
    event.locationInView = location;
    event.modifierFlags = flags;
    const bool pressOrRelease = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp
        || type == EventType::RightMouseDown || type == EventType::RightMouseUp
        || type == EventType::OtherMouseDown || type == EventType::OtherMouseUp;
    // Moves and drags get 0 whatever was passed, so the default argument of 1 matters only for
    // presses and releases.
    event.clickCount = pressOrRelease ? clickCount : 0;
    // Left-button events and plain moves keep button 0. Every OtherMouse event gets 2; a higher
    // button must be set afterwards.
    if (type == EventType::RightMouseDown || type == EventType::RightMouseUp || type == EventType::RightMouseDragged)
        event.buttonNumber = 1;
    else if (type == EventType::OtherMouseDown || type == EventType::OtherMouseUp || type == EventType::OtherMouseDragged)
        event.buttonNumber = 2;
    return event;
}

Event Event::key(EventType type, char16_t character, ModifierFlags flags)
{
    Event event;
    event.type = type;
    event.modifierFlags = flags;
    event.characters = QString(QChar(character));
    // Both strings are the same and flags are not applied to them, so the caller passes the
    // character with Shift already applied.
    event.charactersIgnoringModifiers = event.characters;
    return event;
}

Event Event::flagsChanged(ModifierFlags flags)
{
    Event event;
    event.type = EventType::FlagsChanged;
    event.modifierFlags = flags;
    return event;
}

Event Event::periodic(double timestamp)
{
    Event event;
    event.type = EventType::Periodic;
    event.timestamp = timestamp;
    return event;
}
