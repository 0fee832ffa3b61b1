#pragma once
// The "Canvas Styles" items of a creation tool's pop-up, kept from one opening to the next: made
// for one canvas and made again only after the canvas announced a change that can touch a style
// (a graphic drawn differently, graphics added or removed, layers shown or hidden, the canvas
// itself changed or went). Moving graphics does not: making the items compares every style with
// every other, seconds on a canvas of thousands of distinct styles. Main thread only.
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class Graphic;
class KMModel;
struct Notification;
class QAction;
class QObject;

class KMCanvasStyleItems {
public:
    // Makes the items of a canvas: each is given owner as its parent.
    using Builder = std::function<QList<QAction*>(QObject* owner)>;

    KMCanvasStyleItems();
    ~KMCanvasStyleItems();
    KMCanvasStyleItems(const KMCanvasStyleItems&) = delete;
    KMCanvasStyleItems& operator=(const KMCanvasStyleItems&) = delete;

    // The items for canvas: those made last time when it is the same canvas and it has not
    // changed since, else those build makes now.
    const QList<QAction*>& itemsForCanvas(KMModel* canvas, const Builder& build);
    // The next request builds again (the tool's own rules for its styles changed).
    void invalidate() { m_stale = true; }
    // How many times items were made (for tests and benchmarks).
    int buildCount() const { return m_builds; }

private:
    void watch(KMModel* canvas);
    void graphicsChanged(const Notification& notification);
    bool isDrawnAsWhenMade(const Graphic* graphic) const;

    KMModel* m_canvas = nullptr; // not retained: forgotten when the canvas announces its end
    bool m_stale = true;
    std::unique_ptr<QObject> m_owner;
    QList<QAction*> m_items;
    // Each top-level graphic's drawing counter when the items were made: a change that leaves it
    // (a move) cannot have changed a style.
    QHash<const Graphic*, qint32> m_drawingCounts;
    int m_builds = 0;
};
