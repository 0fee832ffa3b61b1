// A random-event soak of a document window (offscreen, the real canvas view, mode controller
// and tools): a seeded sequence of clicks, drags and double clicks aimed at the canvas and its
// graphics, tool changes by digit and by held hot key, typing, Delete and Escape, and the menu
// commands (undo, redo, zoom, copy, cut, paste, duplicate, group, select all…) sent the way
// their menu items send them, validation first, so that commands join the soak as the canvas
// comes to perform them. Afterwards undoing everything gives back the starting archive and
// redoing everything the archive before the undoing.
//
// MORVANE_SOAK_EVENTS sets the number of events (default kDefaultSoakEvents),
// MORVANE_SOAK_SEED runs that one seed in place of the table below, and MORVANE_SOAK_SEEDS a range
// of seeds ("1-100", both ends included; scripts/soak runs one).
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "ArchiveIdentifiers.h"
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocumentKeys.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/ScriptedEventSource.h"
#include "AppKit/Window.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

namespace {

constexpr int kDefaultSoakEvents = 500;
constexpr int kSoakHistoryShown = 24; // events listed when the soak fails
constexpr qreal kSoakJitter = 3;      // points around a graphic's centre, corner or edge
constexpr qreal kSoakDragReach = 160; // points a drag may travel
constexpr int kSoakDragSteps = 3;
constexpr std::chrono::seconds kSoakStuckBound{60}; // one event handled no sooner: a hang

// Seeds run by default: the first is the everyday soak; the others each found a fault once.
// 3: a text dragged out 12 points high with the text tool, typed into ("3Start5"), Undo sent while
//    it is edited, then the editing ended: the one-line text kept the dragged height (12) where
//    fitting it makes it 17, which redoing everything then showed.
// 5: one step undone at the end could not be redone (176 redone of 177 undone).
struct SoakCase {
    quint32 seed;
    int events; // 0: the default count
};
constexpr SoakCase kSoakCases[] = {
    {20261213, 0},
    {3, 1000},
    {5, 1000},
};

// The commands of the menus the soak sends, each as often as the others.
const char* const kSoakCommands[] = {
    "documentUndo:", "documentRedo:", "zoomIn:", "zoomOut:", "zoomTo100Percent:", "copy:", "cut:", "paste:",
    "duplicate:", "delete:", "selectAll:", "deselectAll:", "group:", "ungroup:",
};

// Words typed, into an edited text or at the canvas (where letters are hot keys).
const char* const kSoakWords[] = {"Start", "a", "sl", "t", "xyz 1", "Hello world", "2", "4"};

// The hot keys held around a drag: shape, line, text, selection, and one no tool has.
const char16_t kSoakHotKeys[] = {u's', u'l', u't', u'a', u'q'};

// The document as undo keeps it, less the moment of saving; identifiers renumbered.
QVariantMap soakArchive(KMMorvaneDocument& document)
{
    return renumberedUndoableArchive(document);
}

// The first line at which the two archives' XML forms differ, with its neighbours.
std::string soakArchiveDifference(const QVariantMap& expected, const QVariantMap& actual)
{
    const QList<QByteArray> a = PropertyList::writeXML(expected).split('\n');
    const QList<QByteArray> b = PropertyList::writeXML(actual).split('\n');
    for (qsizetype line = 0; line < qMax(a.size(), b.size()); ++line) {
        if (a.value(line) == b.value(line))
            continue;
        QByteArray shown;
        for (qsizetype at = qMax<qsizetype>(0, line - 3); at <= line + 3; ++at)
            shown += QByteArray(at == line ? "> " : "  ") + a.value(at) + "   |   " + b.value(at) + '\n';
        return "archives differ at line " + std::to_string(line + 1) + " (expected | actual):\n" + shown.toStdString();
    }
    return {};
}

// A shown document window whose canvas view takes its tracking events from a script, and the
// seeded events sent to it.
class SoakSession {
public:
    explicit SoakSession(quint32 seed) : m_random(seed)
    {
        m_document = makeRef<KMMorvaneDocument>();
        auto made = std::make_unique<MorvaneWindowController>();
        m_controller = made.get();
        m_document->addWindowController(std::move(made));
        m_controller->window()->resize(800, 600);
        m_controller->showWindow();
        m_view = m_controller->graphicView();
        m_view->setEventSource(&m_events);
        m_commands = new QMenu(m_controller->window()); // owned by the window
        settle();
        m_document->undoManager()->removeAllActions();
    }
    ~SoakSession()
    {
        if (m_view)
            m_view->setEventSource(nullptr);
    }
    SoakSession(const SoakSession&) = delete;
    SoakSession& operator=(const SoakSession&) = delete;

    KMMorvaneDocument& document() { return *m_document; }
    GraphicView* view() const { return m_view; }
    UndoManager* undo() const { return m_document->undoManager(); }

    void runOneEvent()
    {
        const int kind = pick(100);
        if (kind < 16)
            click();
        else if (kind < 34)
            drag();
        else if (kind < 42)
            doubleClick();
        else if (kind < 52)
            hotKeyDrag();
        else if (kind < 58)
            key(QChar(u'1' + pick(5)));
        else if (kind < 67)
            typeWord();
        else if (kind < 72)
            key(pick(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        else if (kind < 75)
            key(Qt::Key_Escape);
        else
            command(QString::fromLatin1(kSoakCommands[pick(int(std::size(kSoakCommands)))]));
    }

    // Ends any editing: the text typed so far becomes one undoable change.
    void finish()
    {
        m_view->endEditing();
        settle();
    }

    // How often each command was sent to a responder that takes it (which performed it when its
    // validation agreed); "refused": no responder takes it yet.
    std::string commandsPerformed() const
    {
        std::string shown;
        for (const char* action : kSoakCommands) {
            const int count = m_performers.value(QString::fromLatin1(action));
            shown += std::string(shown.empty() ? "" : ", ") + action + " " + (count ? std::to_string(count) : "refused");
        }
        return shown;
    }

    std::string history() const
    {
        std::string shown;
        for (const std::string& line : m_history)
            shown += "  " + line + '\n';
        return shown;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    qreal between(qreal low, qreal high) { return std::uniform_real_distribution<qreal>(low, high)(m_random); }

    // What the event loop does once an event is handled: the event's undo group closes, and
    // what was posted (repaints, deferred deletions) runs.
    static void settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void record(std::string what)
    {
        m_history.push_back(std::move(what));
        if (m_history.size() > std::size_t(kSoakHistoryShown))
            m_history.pop_front();
    }

    static std::string describe(QPointF point)
    {
        return "(" + std::to_string(int(point.x())) + ", " + std::to_string(int(point.y())) + ")";
    }

    // A canvas point: mostly on a graphic (its centre, a corner or an edge's middle, where the
    // handles are), else anywhere in sight.
    QPointF target()
    {
        const QList<Ref<Graphic>> graphics = m_controller->currentModel() ? m_controller->currentModel()->graphics()
                                                                           : QList<Ref<Graphic>>();
        const QRectF visible = m_view->visibleRect();
        if (!graphics.isEmpty() && pick(10) < 6) {
            const QRectF bounds = graphics.at(pick(int(graphics.size())))->bounds();
            const qreal xs[] = {bounds.left(), bounds.center().x(), bounds.right()};
            const qreal ys[] = {bounds.top(), bounds.center().y(), bounds.bottom()};
            return QPointF(xs[pick(3)] + between(-kSoakJitter, kSoakJitter), ys[pick(3)] + between(-kSoakJitter, kSoakJitter));
        }
        if (visible.isEmpty())
            return QPointF(between(0, 500), between(0, 400));
        return QPointF(between(visible.left(), visible.right()), between(visible.top(), visible.bottom()));
    }

    ModifierFlags modifiers()
    {
        const int roll = pick(20);
        if (roll == 0)
            return ModifierFlag::Shift;
        if (roll == 1)
            return ModifierFlag::Command;
        if (roll == 2)
            return ModifierFlag::Option;
        return {};
    }

    // A press at from, dragged in steps to to and released (canvas points), clickCount as given,
    // then the release of a held key when one is given. True when the tracking code took that
    // key-up itself.
    bool press(QPointF from, QPointF to, ModifierFlags flags, int clickCount, char16_t heldKey = 0)
    {
        const QPointF a = m_view->convertToWidget(from);
        const QPointF b = m_view->convertToWidget(to);
        const int steps = from == to ? 0 : kSoakDragSteps;
        for (int step = 1; step <= steps; ++step)
            m_events.addEvent(Event::mouse(EventType::LeftMouseDragged, a + (b - a) * step / steps, flags));
        m_events.addEvent(Event::mouse(EventType::LeftMouseUp, b, flags, clickCount));
        if (heldKey)
            m_events.addEvent(Event::key(EventType::KeyUp, heldKey));
        // A creation that goes on past the release (a line's further points) ends with the next
        // click or Escape, and any tracking at all when the application stops being active,
        // which the script says last: it never runs dry under a loop that waits.
        const int after = pick(4);
        if (after == 0) {
            const QPointF c = m_view->convertToWidget(target());
            m_events.addEvents({Event::mouse(EventType::LeftMouseDown, c), Event::mouse(EventType::LeftMouseUp, c)});
        } else if (after == 1) {
            m_events.addEvent(Event::key(EventType::KeyDown, EventKeys::Escape));
        }
        Event deactivated;
        deactivated.type = EventType::AppKitDefined;
        m_events.addEvent(deactivated);
        m_view->mouseDown(Event::mouse(EventType::LeftMouseDown, a, flags, clickCount));
        // What the tracking code left is the window system's again: a key-up goes to the window.
        bool keyUpTaken = heldKey != 0;
        while (const std::optional<Event> left = m_events.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast))
            if (left->type == EventType::KeyUp)
                keyUpTaken = false;
        settle();
        return keyUpTaken;
    }

    void click()
    {
        const QPointF at = target();
        const ModifierFlags flags = modifiers();
        record("click " + describe(at) + (flags ? " with modifiers " + std::to_string(flags.toInt()) : ""));
        press(at, at, flags, 1);
    }

    QPointF near(QPointF from)
    {
        return from + QPointF(between(-kSoakDragReach, kSoakDragReach), between(-kSoakDragReach, kSoakDragReach));
    }

    void drag()
    {
        const QPointF from = target();
        const QPointF to = pick(3) ? near(from) : target();
        const ModifierFlags flags = modifiers();
        record("drag " + describe(from) + " to " + describe(to) + (flags ? " with modifiers " + std::to_string(flags.toInt()) : ""));
        press(from, to, flags, 1);
    }

    void doubleClick()
    {
        const QPointF at = target();
        record("double click " + describe(at));
        press(at, at, {}, 1);
        press(at, at, {}, 2);
    }

    void hotKeyDrag()
    {
        const char16_t hotKey = kSoakHotKeys[pick(int(std::size(kSoakHotKeys)))];
        const QPointF from = target();
        const QPointF to = pick(4) ? near(from) : from;
        record("hot key " + QString(QChar(hotKey)).toStdString() + " held, drag " + describe(from) + " to " + describe(to));
        sendKey(QEvent::KeyPress, 0, QString(QChar(hotKey)));
        if (!press(from, to, {}, 1, hotKey))
            sendKey(QEvent::KeyRelease, 0, QString(QChar(hotKey)));
    }

    // A key as the window system delivers it: to the window's focused widget.
    void sendKey(QEvent::Type type, int qtKey, const QString& text, Qt::KeyboardModifiers flags = Qt::NoModifier)
    {
        QWidget* window = m_controller->window();
        QWidget* receiver = window->focusWidget() ? window->focusWidget() : m_view;
        if (!qtKey && text.size() == 1) {
            const QChar character = text.at(0);
            qtKey = character.isLetter() ? Qt::Key_A + (character.toUpper().unicode() - u'A') : character.unicode();
        }
        QKeyEvent event(type, qtKey, flags, text);
        QApplication::sendEvent(receiver, &event);
        settle();
    }

    void key(QChar character)
    {
        record("key " + QString(character).toStdString());
        sendKey(QEvent::KeyPress, 0, QString(character));
        sendKey(QEvent::KeyRelease, 0, QString(character));
    }

    void key(Qt::Key qtKey)
    {
        const QString text = qtKey == Qt::Key_Backspace ? QStringLiteral("\b")
                             : qtKey == Qt::Key_Delete  ? QString(QChar(0x7f))
                             : qtKey == Qt::Key_Escape  ? QString(QChar(0x1b))
                                                        : QString();
        record("key " + QKeySequence(qtKey).toString().toStdString());
        sendKey(QEvent::KeyPress, qtKey, text);
        sendKey(QEvent::KeyRelease, qtKey, text);
    }

    void typeWord()
    {
        const QString word = QString::fromLatin1(kSoakWords[pick(int(std::size(kSoakWords)))]);
        record("type \"" + word.toStdString() + "\"");
        for (const QChar character : word) {
            sendKey(QEvent::KeyPress, 0, QString(character));
            sendKey(QEvent::KeyRelease, 0, QString(character));
        }
    }

    // A command as its menu item sends it: validated against the responder chain, then sent
    // (a command no responder performs is refused, as its disabled item would be).
    void command(const QString& action)
    {
        record("command " + action.toStdString());
        QAction* item = nullptr;
        for (QAction* candidate : m_controller->window()->findChildren<QAction*>())
            if (MenuItem(candidate).action() == action)
                item = candidate;
        if (!item)
            item = MenuItem::add(m_commands, action, action, {}).qAction();
        if (ResponderChain::targetForAction(action, m_controller->window()))
            ++m_performers[action];
        ResponderChain::sendActionFromItem(item);
        settle();
    }

    std::mt19937 m_random;
    Ref<KMMorvaneDocument> m_document;
    MorvaneWindowController* m_controller = nullptr; // owned by the document
    GraphicView* m_view = nullptr;
    QMenu* m_commands = nullptr;
    ScriptedEventSource m_events;
    std::deque<std::string> m_history;
    QHash<QString, int> m_performers;
};

// Ends the process when one event takes longer than kSoakStuckBound, naming the seed and the
// event, so that a tracking loop that never ends is reported rather than waited on.
class SoakWatchdog {
public:
    explicit SoakWatchdog(quint32 seed) : m_seed(seed), m_thread([this] { watch(); }) {}
    ~SoakWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    SoakWatchdog(const SoakWatchdog&) = delete;
    SoakWatchdog& operator=(const SoakWatchdog&) = delete;

    void reached(int event) { m_event.store(event); }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int seen = -1;
        while (!m_done) {
            if (m_wake.wait_for(lock, kSoakStuckBound, [this] { return m_done; }))
                return;
            const int now = m_event.load();
            if (now == seen) {
                std::fprintf(stderr, "soak: seed %u stuck in event %d\n", m_seed, now);
                std::abort();
            }
            seen = now;
        }
    }

    quint32 m_seed;
    std::atomic<int> m_event{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

int soakEventCount(int caseCount)
{
    const int asked = qEnvironmentVariableIntValue("MORVANE_SOAK_EVENTS");
    if (asked > 0)
        return asked;
    return caseCount > 0 ? caseCount : kDefaultSoakEvents;
}

void runSoak(quint32 seed, int events)
{
    // Printed before the run, so that a crash or a sanitizer report names its seed.
    std::printf("soak: seed %u, %d events\n", seed, events);
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();

    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = result->total_part_count();
    SoakSession session(seed);
    const QVariantMap start = soakArchive(session.document());
    SoakWatchdog watchdog(seed);
    for (int event = 0; event < events; ++event) {
        watchdog.reached(event);
        session.runOneEvent();
    }
    watchdog.reached(events);
    session.finish();
    const QVariantMap end = soakArchive(session.document());

    int undone = 0;
    while (session.undo()->canUndo() && undone <= events * 4) {
        session.undo()->undo();
        ++undone;
    }
    EXPECT_FALSE(session.undo()->canUndo()) << "undo did not run out after " << undone << " steps";
    const std::string afterUndo = soakArchiveDifference(start, soakArchive(session.document()));
    EXPECT_TRUE(afterUndo.empty()) << "undoing all " << undone << " steps: " << afterUndo << "last events:\n"
                                   << session.history();
    // What was undone before the end stays below on the redo stack: redoing as many steps as
    // were undone here brings back the end.
    int redone = 0;
    while (session.undo()->canRedo() && redone < undone) {
        session.undo()->redo();
        ++redone;
    }
    EXPECT_EQ(redone, undone);
    const std::string afterRedo = soakArchiveDifference(end, soakArchive(session.document()));
    EXPECT_TRUE(afterRedo.empty()) << "redoing all " << redone << " steps: " << afterRedo << "last events:\n"
                                   << session.history();
    std::printf("soak: seed %u %s, %d events, %d undo steps, %lld ms; commands: %s\n", seed,
                result->total_part_count() == partsBefore ? "passed" : "FAILED", events, undone,
                static_cast<long long>(clock.elapsed()), session.commandsPerformed().c_str());
}

} // namespace

// The seeds of MORVANE_SOAK_SEEDS, "first-last" or one seed; none when it is not set.
static std::optional<std::pair<quint32, quint32>> soakSeedRange()
{
    const QString range = qEnvironmentVariable("MORVANE_SOAK_SEEDS").trimmed();
    if (range.isEmpty())
        return std::nullopt;
    const QStringList ends = range.split(u'-');
    bool firstOk = false;
    bool lastOk = false;
    const quint32 first = ends.value(0).trimmed().toUInt(&firstOk);
    const quint32 last = ends.size() > 1 ? ends.value(1).trimmed().toUInt(&lastOk) : first;
    if (!firstOk || (ends.size() > 1 && !lastOk) || ends.size() > 2 || last < first) {
        ADD_FAILURE() << "MORVANE_SOAK_SEEDS must read first-last, as 1-100: " << range.toStdString();
        return std::nullopt;
    }
    return std::pair(first, last);
}

TEST(RandomEventSoak, UndoingEverythingRestoresTheStartAndRedoingRestoresTheEnd)
{
    bool seedGiven = false;
    const quint32 seed = quint32(qEnvironmentVariable("MORVANE_SOAK_SEED").toUInt(&seedGiven));
    if (seedGiven) {
        runSoak(seed, soakEventCount(0));
        return;
    }
    if (qEnvironmentVariableIsSet("MORVANE_SOAK_SEEDS")) {
        if (const auto range = soakSeedRange())
            for (quint64 each = range->first; each <= range->second; ++each) {
                SCOPED_TRACE("seed " + std::to_string(each));
                runSoak(quint32(each), soakEventCount(0));
            }
        return;
    }
    for (const SoakCase& soak : kSoakCases) {
        SCOPED_TRACE("seed " + std::to_string(soak.seed));
        runSoak(soak.seed, soakEventCount(soak.events));
    }
}
