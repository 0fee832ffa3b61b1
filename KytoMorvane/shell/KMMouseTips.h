#pragma once
// The decisions of the mouse tips that show a graphic's notes and user data once the pointer
// rests on it: the state machine of one poll, and the text a tip shows. Pure, so the timer and
// the windows around them stay thin.
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class Graphic;

namespace KMMouseTips {

enum State : int {
    Idle = 0,               // over a tracked view, not yet rested
    Off = 1,                // tracking disabled
    Waiting = 2,            // a position is recorded; the next poll at the same point shows a tip
    Showing = 5,            // a tip for the last graphic is on screen
    HiddenAfterShowing = 6, // the graphic under the pointer had nothing to show
};

constexpr int kPollInterval = 500; // milliseconds between polls

// What one poll over a view needs and may do.
struct Poll {
    QPointF position;                                // the pointer, in view coordinates
    std::function<Graphic*(QPointF)> graphicAt;      // the graphic under a view point, or null
    std::function<bool(Graphic*)> showTip;           // true when the graphic had something to show
    std::function<void()> hideTip;
};

// The state after one poll of a view the pointer is over; recorded and lastGraphic are the
// tracker's memory (the recorded position and the graphic whose tip is shown).
int nextState(int state, const Poll& poll, QPointF& recorded, const Graphic* lastGraphic);

// A tip's text: the notes, then (after exactly one empty line) one line per user-data entry,
// key and value separated by a tab, keys sorted; trailing line ends dropped. None when there is
// nothing but white space to show.
std::optional<QString> tipText(const QString& notes, const QVariantMap& userData);
// The same text as rich text for the tip window: notes as paragraphs, the user data as a
// two-column table with the keys aligned right.
QString tipRichText(const QString& notes, const QVariantMap& userData);

// Whether the tip is held back because the graphic belongs to the same outermost group as the
// graphic edited in place (also: no graphic while nothing is edited).
bool isSuppressedByEditing(Graphic* graphic, Graphic* editingGraphic);

} // namespace KMMouseTips
