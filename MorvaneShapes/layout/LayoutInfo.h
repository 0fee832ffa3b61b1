#pragma once
// LayoutInfo: the automatic-layout settings one canvas owns: what a layout moves, which Graphviz
// engine runs with which parameters, the direction of hierarchical layouts, the rank constraints,
// and how diagram styles and automatic layout behave. Every change is undoable; most are
// announced to the canvas's observers.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class Graphic;
class KMModel;

class LayoutInfo : public KFObject {
public:
    // Keeps the canvas without retaining it; every setting takes the archive reader's default.
    explicit LayoutInfo(KMModel* model);
    ~LayoutInfo() override;
    LayoutInfo(const LayoutInfo&) = delete;
    LayoutInfo& operator=(const LayoutInfo&) = delete;

    KMModel* model() const { return m_model; }
    // The canvas lets go of its settings before it goes: the settings then reach no canvas.
    void detachModel() { m_model = nullptr; }

    static int defaultLayoutType() { return 1; }
    static float defaultLineLengthConstant() { return 1.0f; }
    static int defaultAutoLayout() { return 0; }
    static bool defaultAutoStyle() { return true; }
    static bool defaultAutoApplyStyleOnly() { return false; }

    // --- Archive ("LayoutInfo" of the canvas) ---
    QVariantMap propertyListRepresentation() const;
    void loadPropertyListRepresentation(const QVariantMap& dictionary);
    // Turns the pending "RankInfo" into rank groups of the given graphics; no undo, no notice.
    void restoreRankInfoWithGraphics(const QList<Graphic*>& graphics);
    // Whether rank groups read from a file wait for restoreRankInfoWithGraphics.
    bool hasArchivedRankInfo() const { return m_hasArchivedRankInfo; }
    void addLayoutAttributes(QVariantMap& dictionary) const;
    void applyLayoutAttributes(const QVariantMap& dictionary);
    // Copies the other settings' layout attributes through the undoable setters.
    void copyLayoutAttributes(const LayoutInfo* other);
    const QVariantMap& archivedRankInfo() const { return m_archivedRankInfo; }

    // --- Settings ---
    // 0 all graphics, 1 the connected graphics, 2 the selection, 3 the active layer.
    int layoutTarget() const { return m_layoutTarget; }
    void setLayoutTarget(int target);
    // 0 force-directed, 1 hierarchical.
    int layoutType() const { return m_layoutType; }
    void setLayoutType(int type);
    // 0 left to right, 1 top to bottom, 2 right to left, 3 bottom to top.
    int hierarchicalOrientation() const { return m_hierarchicalOrientation; }
    void setHierarchicalOrientation(int orientation);
    bool isVertical() const { return m_hierarchicalOrientation == 1 || m_hierarchicalOrientation == 3; }
    bool isDirected() const { return m_isDirected; }
    void setIsDirected(bool directed);
    float lineLengthConstant() const { return m_lineLengthConstant; }
    void setLineLengthConstant(float constant);
    // 0 off, 2 on; 1 is stored as 0.
    int autoLayout() const { return m_autoLayout; }
    void setAutoLayout(int autoLayout);
    bool autoStyle() const { return m_autoStyle; }
    void setAutoStyle(bool autoStyle);
    // Preserve sizes: diagram styles change the look of shapes but not their size.
    bool autoApplyStyleOnly() const { return m_autoApplyStyleOnly; }
    void setAutoApplyStyleOnly(bool only);
    // The stored engine name, else the layout type's engine ("neato" for 0, "dot" for 1), else
    // an empty string.
    QString layoutEngine() const;
    QString storedLayoutEngine() const { return m_layoutEngine; }
    void setLayoutEngine(const QString& engine);
    // The stored distance model of "neato", "shortpath" when none. Not archived, not undone.
    QString neatoModel() const;
    void setNeatoModel(const QString& model) { m_neatoModel = model; }

    // --- The engine parameters, by key ---
    // The eleven keys, in the order the archive writes them.
    static const QStringList& engineParameterKeys();
    static bool isEngineParameterKey(const QString& key);
    // A boxed number (or boolean for the overlap flags); null for unknown keys.
    QVariant valueForKey(const QString& key) const;
    // Engine keys: undoable and announced. Other keys are ignored.
    void setValue(const QVariant& value, const QString& key);

    // --- Rank constraints ---
    const QList<QList<Ref<Graphic>>>& rankGroups() const { return m_rankGroups; }
    const QList<Ref<Graphic>>& minRankGroup() const { return m_minRankGroup; }
    const QList<Ref<Graphic>>& maxRankGroup() const { return m_maxRankGroup; }
    void makeGraphicsMinRank(const QList<Graphic*>& graphics);
    void makeGraphicsMaxRank(const QList<Graphic*>& graphics);
    void makeGraphicsSameRank(const QList<Graphic*>& graphics);
    void makeGraphicsAnyRank(const QList<Graphic*>& graphics);
    void clearRankForGraphic(Graphic* graphic);
    // The index of the first same-rank group holding the graphic; else -2 first rank, -1 last
    // rank, -3 unconstrained.
    int rankForGraphic(const Graphic* graphic) const;
    static Graphic* graphicWithID(int uniqueID, const QList<Graphic*>& graphics);

private:
    // Adds the graphic to (or removes it from) the first-rank or last-rank list, undoably; nothing
    // when it is already there (or absent).
    void changeRankGraphic(QList<Ref<Graphic>> LayoutInfo::*list, const Ref<Graphic>& graphic, bool add);
    void addMinRankGraphic(const Ref<Graphic>& graphic);
    void removeMinRankGraphic(const Ref<Graphic>& graphic);
    void addMaxRankGraphic(const Ref<Graphic>& graphic);
    void removeMaxRankGraphic(const Ref<Graphic>& graphic);
    void addRankGroup(const QList<Ref<Graphic>>& group);
    void removeRankGroup(const QList<Ref<Graphic>>& group);

    // The common pattern: document preparation (unless skipped), undo of the old value, store,
    // and (when asked) the canvas's change notice.
    template <typename T>
    void change(T LayoutInfo::*field, T value, void (LayoutInfo::*setter)(T), bool announce);
    void prepareUndo() const;
    void registerUndo(std::function<void()> inverse) const;
    void announce() const;
    QVariantMap rankInfoArchive() const;

    KMModel* m_model = nullptr;
    int m_layoutTarget = 0;
    int m_layoutType = defaultLayoutType();
    int m_hierarchicalOrientation = 1;
    float m_lineLengthConstant = defaultLineLengthConstant();
    QList<QList<Ref<Graphic>>> m_rankGroups;
    QList<Ref<Graphic>> m_minRankGroup;
    QList<Ref<Graphic>> m_maxRankGroup;
    QVariantMap m_archivedRankInfo;
    bool m_hasArchivedRankInfo = false;
    bool m_isDirected = false;
    int m_autoLayout = defaultAutoLayout();
    bool m_autoStyle = defaultAutoStyle();
    bool m_autoApplyStyleOnly = defaultAutoApplyStyleOnly();
    QString m_layoutEngine;
    // The engine parameters, by key (booleans stored as 0 or 1).
    QVariantMap m_engineParameters;
    QString m_neatoModel;
};
