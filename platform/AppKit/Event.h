#pragma once
// One input event as tracking code sees it: a plain value, made from Qt input by QtEventSource
// or written by hand in tests, so that every tool and mode runs without a display.
// Locations are in Qt's widget coordinates (y grows downward): the window's and the view's.
#include <QFlags>
#include <QPointF>
#include <QString>
#include <QtGlobal>

enum class EventType : quint8 {
    LeftMouseDown = 1,
    LeftMouseUp,
    RightMouseDown,
    RightMouseUp,
    MouseMoved,
    LeftMouseDragged,
    RightMouseDragged,
    KeyDown,
    KeyUp,
    FlagsChanged,
    AppKitDefined, // the application or window stopped being active
    Periodic,
    CursorUpdate,
    ScrollWheel,
    OtherMouseDown,
    OtherMouseUp,
    OtherMouseDragged,
};

// A set of event types, one bit per type.
using EventMask = quint32;
constexpr EventMask eventMaskFromType(EventType type) { return EventMask(1) << unsigned(type); }
namespace EventMasks {
constexpr EventMask LeftMouseDown = eventMaskFromType(EventType::LeftMouseDown);
constexpr EventMask LeftMouseUp = eventMaskFromType(EventType::LeftMouseUp);
constexpr EventMask LeftMouseDragged = eventMaskFromType(EventType::LeftMouseDragged);
constexpr EventMask RightMouseDown = eventMaskFromType(EventType::RightMouseDown);
constexpr EventMask RightMouseUp = eventMaskFromType(EventType::RightMouseUp);
constexpr EventMask RightMouseDragged = eventMaskFromType(EventType::RightMouseDragged);
constexpr EventMask OtherMouseDown = eventMaskFromType(EventType::OtherMouseDown);
constexpr EventMask OtherMouseUp = eventMaskFromType(EventType::OtherMouseUp);
constexpr EventMask OtherMouseDragged = eventMaskFromType(EventType::OtherMouseDragged);
constexpr EventMask MouseMoved = eventMaskFromType(EventType::MouseMoved);
constexpr EventMask KeyDown = eventMaskFromType(EventType::KeyDown);
constexpr EventMask KeyUp = eventMaskFromType(EventType::KeyUp);
constexpr EventMask FlagsChanged = eventMaskFromType(EventType::FlagsChanged);
constexpr EventMask AppKitDefined = eventMaskFromType(EventType::AppKitDefined);
constexpr EventMask Periodic = eventMaskFromType(EventType::Periodic);
constexpr EventMask CursorUpdate = eventMaskFromType(EventType::CursorUpdate);
constexpr EventMask ScrollWheel = eventMaskFromType(EventType::ScrollWheel);
constexpr EventMask Any = ~EventMask(0);
} // namespace EventMasks

// Modifier keys. On this platform Command is the Ctrl key, Option the Alt key and Control the
// Meta key, so that the usual shortcuts keep their usual keys.
enum class ModifierFlag : quint32 {
    Shift = 1 << 0,
    Control = 1 << 1,
    Option = 1 << 2,
    Command = 1 << 3,
    CapsLock = 1 << 4,
    NumericPad = 1 << 5,
};
Q_DECLARE_FLAGS(ModifierFlags, ModifierFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierFlags)

// Characters of keys that type no text of their own.
namespace EventKeys {
constexpr char16_t Enter = 3;
constexpr char16_t Tab = 9;
constexpr char16_t Return = 13;
constexpr char16_t BackTab = 25;
constexpr char16_t Escape = 27;
constexpr char16_t Delete = 127; // the key left of the text, which deletes backward
constexpr char16_t UpArrow = 0xF700;
constexpr char16_t DownArrow = 0xF701;
constexpr char16_t LeftArrow = 0xF702;
constexpr char16_t RightArrow = 0xF703;
constexpr char16_t F1 = 0xF704; // F2 … F35 follow
constexpr char16_t Insert = 0xF727;
constexpr char16_t ForwardDelete = 0xF728;
constexpr char16_t Home = 0xF729;
constexpr char16_t End = 0xF72B;
constexpr char16_t PageUp = 0xF72C;
constexpr char16_t PageDown = 0xF72D;
} // namespace EventKeys

struct Event {
    EventType type = EventType::AppKitDefined;
    QPointF locationInWindow;
    QPointF locationInView;
    ModifierFlags modifierFlags;
    int clickCount = 0;    // mouse down and up: 1 for a single click, 2 for a double click, …
    int buttonNumber = 0;  // mouse events: 0 left, 1 right, 2 and up the others
    QString characters;    // key events: the text typed, or one of EventKeys
    QString charactersIgnoringModifiers; // the same with no modifier but Shift applied
    int keyCode = 0;       // key events: the Qt key
    bool isARepeat = false;
    QPointF scrollDelta;   // scroll wheel: notches turned, x and y
    double timestamp = 0;  // seconds on the clock of the event source that made it
    quint64 eventNumber = 0; // the order in which a source received it; 0 when made by hand

    bool isMouseEvent() const;
    bool has(ModifierFlag flag) const { return modifierFlags.testFlag(flag); }
    // The first character ignoring modifiers, or 0 when there is none.
    char16_t firstCharacter() const;

    // Builders for code and tests: window and view locations are the same point.
    static Event mouse(EventType type, QPointF location, ModifierFlags flags = {}, int clickCount = 1);
    static Event key(EventType type, char16_t character, ModifierFlags flags = {});
    static Event flagsChanged(ModifierFlags flags);
    static Event periodic(double timestamp = 0);
};
