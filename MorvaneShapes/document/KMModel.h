#pragma once
// One canvas of a document. It owns everything placed on it in one flat, front-to-back graphics
// array cut into one contiguous run per own layer (in the order of the layers, top first), the
// clones through which it shows the shared layers of master canvases, and the combined order of
// both kinds of layer. It turns the changes of its graphics into the canvas notifications, can
// collect the changes of one edit and announce them once, and applies deferred constraints
// members first.
//
// Invariant (layer runs): graphics is the concatenation of the own layers' runs in layer order;
// each graphic's layer is the layer whose run holds it; the counts add up to the array's length.
// Debug builds check it after every mutation.
#include "document/KMCanvas.h"
#include "document/KMGraphicBoundsIndex.h"
#include "document/KMGraphicList.h"
#include "geometry/KMScale.h"
#include "guides/KMManualGuide.h"

#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <utility>

class GraphDocument;
class Graphic;
class KMLayer;
class LayoutInfo;
class KMOutlineStyleReference;
class KMLayerClone;
class GridInfo;
class KAColorProfile;
class KMModelExportContext;
class KMModelImportContext;
class KMScale;
class LineHopIndex;
class PrintInfo;
class UndoManager;

class KMModel : public KMCanvas, public KMScaleDelegate {
public:
    explicit KMModel(bool isMasterModel = false);
    ~KMModel() override;
    // A master canvas: one layer, named as a master layer, which is made active.
    static Ref<KMModel> createMasterModel();

    // Identity and owner.
    GraphDocument* document() const;
    void setDocument(GraphDocument* document); // not retained
    int uniqueID() const { return m_modelUniqueID; }
    void setUniqueID(int uniqueID) { m_modelUniqueID = uniqueID; }
    UndoManager* undoManager() const;
    bool isMasterModel() const { return m_isMasterModel; }
    void setIsMasterModel(bool master) { m_isMasterModel = master; }
    QVariantMap userData() const { return m_userData; }
    void setUserData(const QVariantMap& userData);
    // The title of a master canvas is its shared layer's display name. Titles are unique among
    // the canvases of the same kind (master canvases, or ordinary ones) of the document.
    QString sheetTitle() const { return m_sheetTitle; }
    // Made unique among the other canvases of the same kind ("Plan 3" taken gives "Plan 4");
    // undoable; the document and the canvas announce it.
    void setSheetTitle(const QString& title);
    // Stores the title as given, without undo: for callers that settled uniqueness.
    void internalSetSheetTitle(const QString& title);
    // The title as a file name, unique without regard to case among the canvases of the same
    // kind (earlier canvases keep the plain form); null off the document's lists.
    QString safeTitle();
    QString internalSafeTitle() const { return m_safeTitle; }
    void invalidateSafeTitle() { m_safeTitle = QString(); }
    static constexpr qsizetype kMaxSafeTitleLength = 150; // characters
    // The integer a text starts with (after blanks, with an optional sign), 0 when none: the
    // number that title and name uniquing read from a last word.
    static qint64 integerValueOfText(QStringView text);

    // The graphics array, front to back.
    QList<Ref<Graphic>> graphics() const;
    qsizetype graphicCount() const { return m_graphics.count(); }
    Graphic* graphicAtIndex(qsizetype index) const { return m_graphics.at(index); }
    // f(graphic) for the graphic at each index of [first, last), ascending and each below
    // graphicCount(), in that order; cheaper than graphicAtIndex for each.
    template <typename F>
    void forEachGraphicAt(const qsizetype* first, const qsizetype* last, F&& f) const
    {
        m_graphics.forEachAt(first, last, std::forward<F>(f));
    }
    // f(graphic) for each graphic front to back, without the array that graphics() makes (a
    // reference counted up on each graphic); f must neither add nor remove graphics.
    template <typename F>
    void forEachGraphic(F&& f) const
    {
        m_graphics.forEach(std::forward<F>(f));
    }
    // Index of graphic in the array (by identity), or NSNotFound.
    qsizetype indexOfGraphic(const Graphic* graphic) const;
    // Every graphic the canvas shows: with clones, each combined layer's graphics in order.
    QList<Ref<Graphic>> allGraphics() const;
    // f(graphic) for each graphic allGraphics() lists, in its order, without the array (a
    // reference counted up and down on each graphic) where the canvas has no layer clones; f must
    // neither add nor remove graphics.
    template <typename F>
    void forEachGraphicShown(F&& f) const
    {
        if (!document())
            return;
        if (m_layerClones.isEmpty()) {
            m_graphics.forEach(std::forward<F>(f));
            return;
        }
        for (const Ref<Graphic>& graphic : allGraphics())
            f(graphic.get());
    }
    // The indexes in the array, front to back, of the graphics whose drawing bounds intersect
    // rect; through a spatial index, so a small rectangle costs little on a large canvas.
    std::vector<qsizetype> graphicIndexesInRect(const QRectF& rect);
    // A graphic of this canvas (or a member of one) dropped its drawing bounds.
    void graphicDrawingBoundsInvalidated(Graphic* graphic) { m_boundsIndex.graphicBoundsInvalidated(graphic, m_graphics); }

    // The thumbnail pictures the whole canvas.
    QSizeF iconCanvasSize() const override { return canvasSize(); }
    // A master canvas's thumbnail shows in the canvases that depend on it: theirs go too.
    void discardCachedIcon() override;
    // A picture of all the canvas's graphics fitted into size points (at most full size with
    // capScale), drawn by the application's installed generator; null without one.
    using ImageGenerator = QImage (*)(KMModel& canvas, QSizeF size, bool allowCaching, bool capScale, bool background);
    static void setImageGenerator(ImageGenerator generator);
    QImage generateImageWithSides(QSizeF size, bool allowCaching, bool capScale, bool background);

    void insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index, KMLayer* layer);
    void insertGraphic(const Ref<Graphic>& graphic, qsizetype index, KMLayer* layer);
    void addGraphicsToLayerIndex(const QList<Ref<Graphic>>& graphics, qsizetype layerIndex);
    void addGraphicToLayerIndex(const Ref<Graphic>& graphic, qsizetype layerIndex);
    void addGraphicToFirstVisibleUnlockedLayer(const Ref<Graphic>& graphic);
    void removeGraphicAtIndex(qsizetype index);
    void removeGraphic(Graphic* graphic);
    void replaceGraphic(Graphic* old, const Ref<Graphic>& replacement);
    void moveGraphicToIndexLayer(Graphic* graphic, qsizetype index, KMLayer* layer);
    void moveGraphicToIndex(Graphic* graphic, qsizetype index);
    void moveGraphicsToLayer(const QList<Graphic*>& graphics, KMLayer* layer);
    void sendGraphicRemovalNotification(Graphic* graphic);
    // Copies of the graphics made for this canvas through one duplication context, so that
    // connections among them point at the copies; copy k takes the layer of graphic k but is not
    // inserted. In the given order; a graphic the archive cannot make again is left out.
    QList<Ref<Graphic>> duplicatedGraphics(const QList<Graphic*>& graphics);
    // The same in two steps, for copies of the same graphics made again and again (the rows a
    // drag of a table's edge adds): the archives, written once, and each set of copies read from
    // them through a context of its own. Copy k takes the layer of source k.
    QList<QVariantMap> duplicationArchives(const QList<Graphic*>& graphics);
    QList<Ref<Graphic>> graphicsFromDuplicationArchives(const QList<QVariantMap>& archives,
                                                        const QList<Graphic*>& sources);
    // Runs work once the graphics being put on the canvas (an insertion or a load) are all in
    // place and counted in their layers, at once when none are being put: for graphics that put
    // graphics of their own beside themselves as they arrive (a line its waiting labels).
    void performAfterInsertion(std::function<void()> work);
    // The own layer whose run covers index (the last own layer at or past the end).
    KMLayer* layerAtIndex(qsizetype index) const;

    // Layers.
    const QList<Ref<KMLayer>>& layers() const { return m_layers; }
    const QList<Ref<KMLayerClone>>& layerClones() const { return m_layerClones; }
    const QList<Ref<KMLayer>>& combinedLayers();
    KMLayer* activeLayer();
    void setActiveLayer(KMLayer* layer);
    void insertLayer(const Ref<KMLayer>& layer, qsizetype index);
    void insertLayerAtCombinedIndex(const Ref<KMLayer>& layer, qsizetype combinedIndex);
    Ref<KMLayer> addLayerAtIndex(qsizetype index);
    Ref<KMLayer> addLayerAtCombinedIndex(qsizetype combinedIndex);
    void removeLayer(KMLayer* layer);
    void moveCombinedLayer(KMLayer* layer, qsizetype combinedIndex);
    void mergeLayerDown(KMLayer* layer);
    // The proposed layer name, or its first free numbered form among the other layers. While
    // the canvas reads its layers, names are taken as they stand and made unique once all are in.
    QString uniqueName(const QString& proposed, const KMLayer* layer) const;
    qsizetype layerIndexInCombinedLayers(const KMLayer* layer);

    // Identifiers of graphics.
    qint32 getUniqueIDForGraphic(Graphic* graphic);
    Graphic* getGraphicForUniqueID(qint32 uniqueID) const;
    void removeUniqueIDForGraphic(Graphic* graphic);
    qint32 unusedUniqueID() const { return m_uniqueIDCounter + 1; }
    static qint32 findMaxUIDInArray(const QList<Graphic*>& graphics);
    static void assignMissingUIDs(const QList<Graphic*>& graphics);
    void validateUIDs();

    // Queries.
    static constexpr int kIncludeMasterCanvasLayers = 0x1;
    static constexpr int kFrameInsideRect = 0x20;
    int addGraphicsInRect(const QRectF& rect, int options, QSet<Graphic*>& set);
    QList<Graphic*> relatedGraphics(const QList<Graphic*>& graphics) const;
    QList<Graphic*> ancestorGraphics(const QList<Graphic*>& graphics) const;
    QList<Graphic*> descendentGraphics(const QList<Graphic*>& graphics) const;
    QList<Graphic*> similarGraphics(const QList<Graphic*>& graphics) const;
    void applyFunctionToGraphics(void (*function)(Graphic*, void*, void*), void* context);
    void didChangeAll();
    // Every graphic's colours (back-most first), then the background graphic's (KMModelDocumentSettings.cpp).
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);

    // Settings that a master canvas passes on to the dependents that still follow it.
    float rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(float spacing);
    float columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(float spacing);
    int rowAlignment() const { return m_rowAlignment; }
    void setRowAlignment(int alignment);
    int columnAlignment() const { return m_columnAlignment; }
    void setColumnAlignment(int alignment);
    bool autoAdjustCanvasSize() const { return m_autoAdjustCanvasSize; }
    void setAutoAdjustCanvasSize(bool adjust);
    QColor canvasColor() const { return m_canvasColor; }
    // The graphic that paints the canvas (its fill, stroke and shadow), made with the canvas:
    // a solid graphic the size of the canvas, filled in the canvas colour. It lies on no layer's
    // run; it reaches the canvas through a private background layer that is not among layers().
    Graphic* backgroundGraphic() const { return m_backgroundGraphic.get(); }
    KMLayer* backgroundLayer() const { return m_backgroundLayer.get(); }
    void setBackgroundGraphic(const Ref<Graphic>& graphic);
    // Also paints the background graphic's fill in the colour, without a stroke.
    void setCanvasColor(QColor color);
    QString outlineStyleName() const { return m_outlineStyleName; }
    void setOutlineStyleName(QString name);
    // The diagram style the stored name finds among the library's styles, or empty.
    Ref<KMOutlineStyleReference> outlineStyleReference() const;
    static int defaultRowAlignment() { return 1; }
    static int defaultColumnAlignment() { return 1; }
    static bool defaultAutoAdjustCanvasSize() { return false; }

    // Size, pages and scale. The canvas lies over printed pages of pageSize; its size is kept
    // either in points or (page mode) as whole pages across and down. Invariants: in page mode
    // the size is pages x page size; otherwise the counts are the size over the page size,
    // rounded up, and never below 1.
    QSizeF canvasSize() const { return m_canvasSize; }
    // Each side at least kMinimumCanvasSide; leaves page mode.
    void setCanvasSize(QSizeF size);
    unsigned horizontalPages() const { return m_horizontalPages; }
    unsigned verticalPages() const { return m_verticalPages; }
    // 0 becomes 1; enters page mode.
    void setHorizontalPagesVerticalPages(unsigned horizontal, unsigned vertical);
    bool canvasSizeIsMeasuredInPages() const { return m_canvasSizeIsMeasuredInPages; }
    // The point the rulers show as zero.
    QPointF canvasOrigin() const { return m_canvasOrigin; }
    void setCanvasOrigin(QPointF origin);
    // 0 portrait, 1 landscape, 2 as the print info says.
    int pageOrientation() const { return m_pageOrientation; }
    void setPageOrientation(int orientation);
    // The canvas's own print scale factor.
    float canvasScale() const { return m_canvasScale; }
    void setCanvasScale(float factor);
    // The total scale (print scaling x canvas scale), at least kMinimumScale; the page size
    // follows, and with it the size (page mode) or the page counts.
    void setScale(float total);
    // The same, keeping the printed size: a free size is scaled by old total / new total.
    void setScaleButNotSize(float total);
    static constexpr float kMinimumScale = 1e-11f;
    // The paper, margins or scaling of the document changed: size or pages follow.
    void printInfoChanged();
    // Some combined layer is printable and visible.
    bool hasPrintableLayer();
    // The print info's scaling factor x the canvas scale.
    float scale() const;
    // The document's print settings (the application-wide ones off a document).
    PrintInfo* printInfo() const;
    // One page in canvas points: the printable part of the paper divided by scale, turned when
    // the canvas's orientation differs from the print info's.
    QSizeF pageSize() const;
    bool orientationRotatedFromPrintInfo(const PrintInfo* printInfo) const;
    bool printCanvasOnOnePage() const { return m_printCanvasOnOnePage; }
    void setPrintCanvasOnOnePage(bool onePage);
    // 1 when printed on one page, else pages across x pages down.
    unsigned printingPages() const;
    // The drawing scale: canvas points as real-world lengths. The canvas is its delegate.
    KMScale* displayScale() const { return m_displayScale.get(); }
    bool keepGraphicsToScale() const;
    void setKeepGraphicsToScale(bool keep);
    UndoManager* undoManagerForScale(KMScale* scale) override;
    void scaleFactorChangedByProportion(KMScale* scale, float proportion) override;
    // Every unlocked graphic, from the back, scales its bounds and text by proportion.
    void scaleGraphicsByProportion(float proportion);

    // Grows or shrinks the canvas to its graphics (at least one page) while auto-adjust is on.
    void autoAdjustPageCount();
    // Snaps the unlocked graphics' positions and/or sizes to the grid; YES when any was treated.
    bool adjustGraphicsToGrid(const QList<Graphic*>& graphics, bool position, bool size);

    // Grid: the settings, and points snapped with the canvas origin as the grid's origin.
    GridInfo* gridInfo() const { return m_gridInfo.get(); }
    QPointF gridPoint(QPointF point) const;
    QPointF forceGridPoint(QPointF point) const;
    void gridDidChange() { postModelChangeNotification(); }

    // Bounds of graphic collections. frameForGraphics widens fractional edges to whole points.
    static QRectF boundsForGraphics(const QList<Graphic*>& graphics);
    static QRectF frameForGraphics(const QList<Graphic*>& graphics);
    // The frame of graphics whose bounds are already united: fractional edges widened.
    static QRectF wholePointFrame(QRectF bounds);
    // Union of the drawing bounds of graphics on no layer or a visible one (hidden ones too when
    // asked); the second form made integral outwards.
    static QRectF nonIntegralDrawingBoundsForGraphics(const QList<Graphic*>& graphics, bool includeHidden = false);
    static QRectF drawingBoundsForGraphics(const QList<Graphic*>& graphics, bool includeHidden = false);

    // Ruler guides, each list kept sorted by position. A master canvas passes every edit on to
    // the canvases that show its layer; each edit is undoable.
    const QList<Ref<KMManualGuide>>& horizontalGuides() const { return m_horizontalGuides; }
    const QList<Ref<KMManualGuide>>& verticalGuides() const { return m_verticalGuides; }
    void addHorizontalGuide(KMManualGuide* guide);
    void removeHorizontalGuide(KMManualGuide* guide);
    void addVerticalGuide(KMManualGuide* guide);
    void removeVerticalGuide(KMManualGuide* guide);
    // Called by a guide after it moved from old (its own move registers the undo).
    void horizontalGuideChangedPosition(KMManualGuide* guide, float old);
    void verticalGuideChangedPosition(KMManualGuide* guide, float old);
    // The point with x and y moved onto the nearest ruler guide within kGuidedPointDistance,
    // while the document shows guides.
    static constexpr qreal kGuidedPointDistance = 4; // points
    QPointF guidedPoint(QPointF point) const;
    // The ruler guide nearest x within distance (inclusive), its delta set to reach it; with
    // alignments, the canvas's centre line, edges and ruler origin compete as new guides that
    // must be strictly closer. Null when nothing is in reach.
    Ref<KMManualGuide> verticalGuideNearPosition(qreal x, qreal distance, bool includeAlignments) const;
    Ref<KMManualGuide> horizontalGuideNearPosition(qreal y, qreal distance, bool includeAlignments) const;

    // The automatic layout's settings, made with the canvas and archived under "LayoutInfo".
    LayoutInfo* layoutInfo() const { return m_layoutInfo.get(); }

    // ---- Archive ----------------------------------------------------------------------------
    // The settings alone (sizes, pages, spacing, grid, layout, scale, guides).
    QVariantMap attributesPropertyListRepresentation() const;
    // The whole canvas: attributes, background, identity, layers, masters and graphics.
    QVariantMap propertyListRepresentation(KMModelExportContext* context);
    // Applied through the setters, so with undo and master propagation.
    void loadAttributesPropertyListRepresentation(const QVariantMap& attributes);
    // Replaces the content; merging keeps the canvas's own unique ID.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMModelImportContext* context, bool merging);
    void takeAttributesFromModel(KMModel* other);
    void copyBackgroundGraphicFromModel(KMModel* other);
    // Non-fatal error codes of loading.
    static constexpr int kLayerLoadErrorCode = 1;
    static constexpr int kLayersOutOfOrderErrorCode = 4;
    static constexpr float kMinimumCanvasSide = 10; // points

    // Change batching and notifications.
    void invalidateGraphic(Graphic* graphic);
    void invalidateGraphics(const QList<Graphic*>& graphics);
    void graphicWillChange(Graphic* graphic);
    void graphicsWillChange(const QList<Graphic*>& graphics);
    void graphicDidChange(Graphic* graphic);
    void accumulateGraphicChanges();
    void flushGraphicChanges();
    bool isAccumlatingGraphicChanges() const { return m_isAccumulatingGraphicChanges; }
    void reInvalidateAccumulatedGraphics();
    void graphicNeedsApplyConstraints(Graphic* graphic);
    void applyConstraints();
    void structuralChange(Graphic* graphic);
    void clearStructuralChange() { m_structuralChangeOccurred = false; }
    bool structuralChangeOccurred() const { return m_structuralChangeOccurred; }
    void delayedStructuralChange();
    void postModelChangeNotification();
    // -1, 0 or 1: the graphic nested more deeply in groups first; equal depths compare equal.
    static int objectDepthReverseCompare(const Graphic* p, const Graphic* q);

    // Master canvases and shared layers.
    Ref<KMLayerClone> addCloneForLayer(KMLayer* masterLayer);
    KMLayerClone* addMasterModel(KMModel* master, qsizetype combinedIndex);
    KMLayerClone* addMasterModel(KMModel* master);
    void removeMasterModel(KMModel* master);
    void clearMasterModels();
    QList<KMModel*> masterModels() const;
    QList<KMModel*> dependentModels() const;
    void clearDependentModels();
    void setClonedLayers(const QList<KMLayer*>& masterLayers, const QList<qsizetype>& indices);
    void saveCombinedLayerInfo();
    // Puts the clones in the order the combined list shows them (clones it does not show first),
    // keeping the order of equals; the positions are found once, not once per comparison.
    void sortLayerClonesByCombinedOrder();

    // Counts the changes to what the canvas shows and in what order: graphics put on, taken off,
    // reordered or moved between layers, members of its groups changed, layers shown or hidden,
    // its layers or clones changed; a master canvas's changes count on the canvases showing it.
    // It only grows, so an unchanged count means an unchanged structure.
    quint64 graphicStructureChangeCount() const { return m_graphicStructureChanges; }
    void graphicStructureDidChange();

    // Where the canvas's lines lie, kept for hopping lines; made on first use.
    LineHopIndex& lineHopIndex();
    LineHopIndex* existingLineHopIndex() const { return m_lineHopIndex.get(); }

    // Debug builds: throws when the layer runs do not add up (see the invariant above).
    void checkLayerRuns() const;

private:
    friend class KMLayer;
    // Open while graphics are being put on the canvas. Closing the outermost one runs the work
    // queued by performAfterInsertion; leaving it open by an exception drops that work.
    class InsertionBracket {
    public:
        explicit InsertionBracket(KMModel& canvas) : m_canvas(canvas) { ++m_canvas.m_insertionDepth; }
        ~InsertionBracket()
        {
            if (m_open && --m_canvas.m_insertionDepth == 0)
                m_canvas.m_afterInsertion.clear();
        }
        void close()
        {
            m_open = false;
            if (--m_canvas.m_insertionDepth > 0)
                return;
            const QList<std::function<void()>> work = std::exchange(m_canvas.m_afterInsertion, {});
            for (const std::function<void()>& step : work)
                step();
        }
        InsertionBracket(const InsertionBracket&) = delete;
        InsertionBracket& operator=(const InsertionBracket&) = delete;

    private:
        KMModel& m_canvas;
        bool m_open = true;
    };
    void prepareUndo() const;
    void registerUndo(std::function<void()> inverse) const;
    void registerCanvasSizeUndo();
    bool undoRegistrationEnabled() const;
    void postDocumentChange() const;
    void moveOwnLayer(qsizetype from, qsizetype to);
    void removeDependent(KMModel* dependent);
    void discardGraphicIcons(Graphic* graphic);
    // On a master canvas: change runs for every dependent canvas and the answer is YES.
    // (A template, used in one file: every change of every graphic passes here.)
    template <typename Change>
    bool forwardToDependents(const Change& change);
    // Records graphic in the open batch; NO when it was recorded already.
    bool accumulate(Graphic* graphic);
    // Within a batch: the area (drawing reach) the graphic covered before its change, announced
    // with the other graphics' areas in one invalidation (a changed text is not laid out for it).
    void invalidateGraphicReach(Graphic* graphic);
    // The graphics and where they now draw, in one invalidation.
    void invalidateGraphicSet(const QSet<Graphic*>& graphics);
    // Takes the identifiers registered ahead for the graphics of a canvas being read, each under
    // its own, highest the largest (see GraphicIDsRegisteredAhead); false, taking nothing, where
    // a graphic of this canvas holds one of them already.
    bool adoptUniqueIDsRegisteredAhead(QHash<qint32, KFWeakRef<Graphic>>& table, qint32 highest);
    void assertRuns() const;
    // The pattern of every canvas setting: nothing when unchanged; a master first passes the
    // change to each dependent that still holds its old value; undo; assign; announce.
    template <typename T>
    void changeSetting(T KMModel::*field, T value, void (KMModel::*setter)(T));
    void moveRun(qsizetype from, qsizetype count, qsizetype to);
    void updateCanvasSizePagesForNewPageSize();
    void updateCanvasSizePointsForNewPageSizeOrPageCount();
    void fitBackgroundGraphicToCanvas();
    void startAsOnePage();
    void changeCanvasSizePagesOrPointsDependingOnPrevailingMode();
    void notifyEveryoneThatThePageSizeIsDifferent();
    void generateSafeTitle();
    QList<Ref<KMModel>> modelsOfSameKind() const;
    void addGuide(KMManualGuide* guide, bool vertical);
    void removeGuide(KMManualGuide* guide, bool vertical);
    void guideChangedPosition(KMManualGuide* guide, float old, bool vertical);
    Ref<KMManualGuide> guideNearPosition(qreal at, qreal distance, bool includeAlignments, bool vertical) const;
    void addGraphicsToDictionary(QVariantMap& dictionary, KMModelExportContext* context);
    void loadGraphicsAndLayersFromDocumentDictionary(const QVariantMap& dictionary, KMModelImportContext* context);
    Ref<KMLayer> layerFromDocumentDictionary(const QVariantList& layers, qsizetype index, KMModelImportContext* context);
    void resetBackgroundToCanvasColor();
    void makeBackgroundGraphic();
    void makeLayerNamesUnique();

    KFWeakRef<GraphDocument> m_document;
    int m_modelUniqueID = 0;
    KMGraphicList m_graphics;
    // The graphic being placed whose identifier the table holds already (while a canvas is read).
    const Graphic* m_graphicRegisteredAhead = nullptr;
    KMGraphicBoundsIndex m_boundsIndex;
    QList<Ref<KMLayer>> m_layers;
    bool m_readingLayers = false;
    QList<Ref<KMLayerClone>> m_layerClones;
    QList<Ref<KMLayer>> m_combinedLayers;
    KFWeakRef<KMLayer> m_activeLayer;
    qint32 m_uniqueIDCounter = 1;
    QHash<qint32, KFWeakRef<Graphic>> m_uniqueDictionary;
    int m_rowAlignment = defaultRowAlignment();
    int m_columnAlignment = defaultColumnAlignment();
    float m_rowSpacing = 36;
    float m_columnSpacing = 36;
    bool m_autoAdjustCanvasSize = defaultAutoAdjustCanvasSize();
    QColor m_canvasColor = Qt::white;
    QVariantMap m_userData;
    QString m_sheetTitle;
    QString m_outlineStyleName;
    bool m_isAccumulatingGraphicChanges = false;
    QSet<Graphic*> m_accumulatedGraphics;
    QList<Ref<Graphic>> m_accumulatedHold; // keeps the batch's graphics alive until the flush
    std::optional<QSet<Graphic*>> m_deferredConstraints;
    QList<Ref<Graphic>> m_deferredHold;
    bool m_structuralChangeOccurred = false;
    quint64 m_graphicStructureChanges = 0;
    int m_insertionDepth = 0;
    QList<std::function<void()>> m_afterInsertion;
    QList<KFWeakRef<KMModel>> m_dependentModels;
    bool m_isMasterModel = false;
    Ref<KMLayer> m_backgroundLayer;
    Ref<Graphic> m_backgroundGraphic;
    QSizeF m_canvasSize{0, 0};
    unsigned m_horizontalPages = 0;
    unsigned m_verticalPages = 0;
    bool m_canvasSizeIsMeasuredInPages = false;
    QPointF m_canvasOrigin{0, 0};
    int m_pageOrientation = 2;
    float m_canvasScale = 1;
    bool m_printCanvasOnOnePage = false;
    Ref<KMScale> m_displayScale;
    bool m_ignoreAutoAdjust = false;
    int m_loadingVersion = 6; // the format version of the archive being read, while it is read
    QString m_safeTitle;
    std::unique_ptr<GridInfo> m_gridInfo;
    QList<Ref<KMManualGuide>> m_horizontalGuides;
    QList<Ref<KMManualGuide>> m_verticalGuides;
    Ref<LayoutInfo> m_layoutInfo;
    // Last, so that it lets go of the graphics it holds before the rest of the canvas goes.
    std::unique_ptr<LineHopIndex> m_lineHopIndex;
};
