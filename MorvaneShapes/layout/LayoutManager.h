#pragma once
// LayoutManager: the base of the layout engines and the entry of every layout run. A caller asks
// for an engine for one canvas (which cancels that canvas's running layout), hands it graphics
// and lets it run; the engine works out the layout area, records undo of the positions and
// starts its own layout. The class keeps the runs still going, announces a canvas busy for more
// than a second and its end, and cancels every run when the application quits.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include "Foundation/KMError.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class GraphDocument;
class Graphic;
class KMOutlineStyleReference;
class TextArea;
class KMLayer;
class KMModel;
class KMOutlineNode;

// Posted with the canvas as object when its layout still runs one second after it started, and
// when a running layout ends or is cancelled.
extern const QString KMModelLayoutStatusChangeNotification;

// What a layout by target needs of the canvas view it starts from.
struct LayoutViewState {
    QList<Graphic*> selectedGraphics;
    KMLayer* activeLayer = nullptr;
};

class LayoutManager : public KFObject {
public:
    // How long a run may go before the status notice (seconds).
    static constexpr double kStatusDelay = 1.0;

    ~LayoutManager() override;
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    // A new Graphviz engine for the canvas, after cancelling the canvas's running layouts.
    static Ref<LayoutManager> layoutManagerForModel(KMModel* model);
    // The top-level outline nodes of the graphics (non-lines and lines attached at both ends, on
    // unlocked layers); empty when none.
    static QList<Ref<KMOutlineNode>> outlineForGraphics(const QList<Graphic*>& graphics, KMModel* model);
    // The first running layout of the canvas that has run for more than a second, else null.
    static LayoutManager* isStillLayingOutModel(const KMModel* model);
    static void addActiveLayoutManager(LayoutManager* manager);
    static void removeActiveLayoutManager(LayoutManager* manager);
    // The one-second test: posts the status notice while the engine is still running.
    static void delayedQueueTest(LayoutManager* manager);
    // Empties the running list and cancels every engine in it (the application is quitting).
    static void appWillTerminate();
    static qsizetype activeLayoutCount();
    // The clock runs are timed with (seconds); tests install their own.
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();

    KMModel* model() const { return m_model.get(); }
    void setModel(KMModel* model);
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    void setGraphics(const QList<Graphic*>& graphics);
    QRectF graphBounds() const { return m_graphBounds; }
    bool usingGraphicBounds() const { return m_usingGraphicBounds; }
    void setDontStoreUndoInfo(bool dont) { m_dontStoreUndoInfo = dont; }
    bool dontStoreUndoInfo() const { return m_dontStoreUndoInfo; }
    // Seconds since the run started; 0 before.
    double durationOfLayout() const;

    // Every graphic of the canvas, the area being the canvas inset by its spacing.
    bool layout(KMError* error = nullptr);
    // The run. useCanvas NO: the area is the graphics' own bounds. False (with the error) when
    // the engine cannot start; then nothing moved and nothing was registered.
    bool layoutGraphics(const QList<Graphic*>& graphics, bool useCanvas, KMError* error = nullptr);
    // The graphics the canvas's layout target chooses (view may be null), handled in the order
    // of ordering.
    bool layoutInView(const LayoutViewState* view, const QList<Graphic*>& ordering, KMError* error = nullptr);

    // Engines override: start the layout (after the undo of the positions was registered).
    virtual bool customLayout(KMError* error);
    // Engines override: whether the run can start at all (checked before anything is registered).
    virtual bool canStartLayout(KMError* error);
    virtual void stopLayout() {}
    virtual void cancelLayout() {}
    virtual bool isRunning() const { return false; }
    // Engines whose results arrive later record the undo of the positions only then, as its own
    // step "Layout", so that a run that fails or is cancelled leaves no step that does nothing;
    // the caller then names no step.
    virtual bool recordsUndoWithResults() const { return false; }
    // The failure of the last run's results, null when none.
    const KMError& lastError() const { return m_lastError; }

    // --- Diagram styles by outline depth (LayoutManagerStyles.cpp) ---
    // Walk modes: record prototypes, restyle keeping the user's changes, restyle in full, clear.
    enum StyleUpdateMode { RecordPrototypes = 0, Restyle = 1, ForceRestyle = 2, ClearPrototypes = 3 };
    // Applies a diagram style (null: none) to canvases, as one undo step "Apply Style" each.
    static void setOutlineStyle(KMOutlineStyleReference* style, const QList<KMModel*>& models);
    // The sample tree of a style's document: a root standing for no graphic over the outline of
    // its first canvas; null without one.
    static Ref<KMOutlineNode> styleRootForDocument(GraphDocument* document);
    // The class-aware walk over a subtree; set limits it to those graphics and lines.
    static void updateStyle(int mode, KMOutlineNode* styleRoot, KMOutlineNode* node, const QSet<Graphic*>* set = nullptr);
    // The walk by plain child positions.
    static void updateStyleAtIndexes(int mode, KMOutlineNode* styleRoot, KMOutlineNode* node, QList<int>& indexes,
                                     const QSet<Graphic*>* set = nullptr);
    static void updateNode(KMOutlineNode* node, KMOutlineNode* styleNode, bool force);
    static void updateGraphic(Graphic* graphic, Graphic* prototype, Graphic* oldPrototype);
    static void forceUpdateLine(Graphic* line, KMOutlineNode* headNode, KMOutlineNode* styleRoot);
    static Graphic* lineBetweenNode(const KMOutlineNode* parent, const KMOutlineNode* child);
    static bool isSimilarBounds(const Graphic* graphic, const Graphic* prototype);
    static TextArea* firstTextAreaWithContents(Graphic* graphic);

    // One step of an animated move toward a target relative to the layout area.
    void moveGraphicCenter(Graphic* graphic, QPointF center, double ratio);
    void moveGraphicFrame(Graphic* graphic, const QRectF& frame, double ratio);
    // The graphics of a retained list, as plain pointers.
    static QList<Graphic*> rawGraphics(const QList<Ref<Graphic>>& graphics);
    template <typename T>
    static void reverseArray(QList<T>& array)
    {
        for (qsizetype i = 0; i < array.size() / 2; ++i)
            array.swapItemsAt(i, array.size() - 1 - i);
    }

protected:
    LayoutManager() = default;
    // The graphic order the engines write and sort by, front to back as the caller's ordering
    // reversed; unset unless a caller gave an ordering.
    const std::optional<QList<Ref<Graphic>>>& backToFrontGraphics() const { return m_backToFrontGraphics; }
    void setBackToFrontGraphics(const QList<Ref<Graphic>>& graphics);
    void setGraphBoundsOrigin(QPointF origin) { m_graphBounds.moveTopLeft(origin); }
    void setLastError(const KMError& error) { m_lastError = error; }
    void recordUndoForResults();
    // Each graphic of the run registers the undo of its position (unless the run stores none).
    void saveUndoPositionStates();
    QPointF snappedPoint(QPointF point) const;

private:
    Ref<KMModel> m_model;
    QList<Ref<Graphic>> m_graphics;
    std::optional<QList<Ref<Graphic>>> m_backToFrontGraphics;
    QRectF m_graphBounds;
    bool m_usingGraphicBounds = false;
    bool m_dontStoreUndoInfo = false;
    std::optional<double> m_layoutStartTime;
    KMError m_lastError;
};
