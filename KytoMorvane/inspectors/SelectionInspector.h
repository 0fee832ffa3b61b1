#pragma once
// The selection pane: every graphic of the canvases shown in the front document window, grouped
// into kinds of graphics that look alike (the filter says which style attributes count). A kind
// is clicked to select all of its graphics, shows how many of them are selected, and takes a
// dropped style; the search field selects the graphics whose text, notes or user data hold a
// word. Changes of graphics, layers and selections update only the kinds they touch.
#include "inspectors/InspectorPanel.h"

#include "KytoFoundation/KFWeakRef.h"

#include "inspectors/GraphicMatrix.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>

class GraphicCell;
class KFPreference;
class KMSelection;
class MorvaneWindowController;

class SelectionInspector : public InspectorPanel {
public:
    static const QString SelectionFilterKey; // "SelectionFilter"
    // Fill, stroke, shape, line type and line ends: kinds look alike when they are drawn alike.
    static constexpr qint64 kDefaultSelectionFilter = 0xE3;
    enum Section { ShapesSection = 0, LinesSection = 1, OthersSection = 2 };

    SelectionInspector();
    ~SelectionInspector() override;

    // Makes the pane's class known to the inspector registry under "SelectionInspector".
    static void registerInspectorClass();

    bool initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier) override;
    QString nibName() const override { return QStringLiteral("Selection"); }
    QString label() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    KFPredicate inspectsClass() const override;
    bool shouldResetFirstResponderDuringUpdate() const override { return false; }
    void update() override;

    // The canvases listed for a window: those chosen in its canvas sidebar, else its current one.
    static QList<KMModel*> selectedModels(MorvaneWindowController* controller);
    // The representatives of the kinds with a selected graphic, in cell order.
    QList<Graphic*> selectedUniqueGraphics() const;
    void rebuildSelectionMatrix();
    void updateSelectionMatrixSize();
    // Brings a listed canvas with selected graphics to the front when the current one has none.
    void switchModelsIfNeeded();

    // ---- Actions ----
    // tag -1: every filter bit; 0: none; any other toggles its bits.
    void filterButtonAction(int tag);
    // Selects on every listed canvas the top-level graphics whose text, notes or user data hold
    // text in any letter case; an empty text deselects everything.
    void startSearch(const QString& text);
    // Whether the filter item of tag shows a check mark.
    bool filterItemIsChecked(int tag) const;
    qint64 filterStyles() const;

    // ---- The cells ----
    bool insertGraphic(Graphic* graphic, GraphicCell* hole);
    unsigned uniqueShapes() const { return m_counts[ShapesSection]; }
    unsigned uniqueLines() const { return m_counts[LinesSection]; }
    unsigned uniqueGroups() const { return m_counts[OthersSection]; }
    int numberOfKinds() const { return int(m_counts[0] + m_counts[1] + m_counts[2]); }
    GraphicMatrix* selectionMatrix() const { return m_selectionMatrix; }
    QScrollArea* scrollView() const { return m_scrollView; }
    QToolButton* selectionPulldown() const { return m_selectionPulldown; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* emptySelectionTitle() const { return m_emptySelectionTitle; }
    // How many full rebuilds the pane has made (the incremental paths make none).
    int fullRebuildCount() const { return m_fullRebuilds; }

    // ---- Change notifications ----
    void selectionDidChange(const Notification& notification);
    void graphicsDidChange(const Notification& notification);
    void graphicDidDelete(const Notification& notification);
    void _layerInModelChanged(const Notification& notification);

private:
    using GraphicSet = QSet<Graphic*>;
    static Section sectionForGraphic(const Graphic* graphic);
    int sectionStart(Section section) const;
    Section sectionOfCellIndex(int index) const;
    bool isShownInWindow() const;
    bool isListed(const Graphic* graphic) const { return m_lastGraphics.contains(graphic); }
    bool isListedCanvas(const KMModel* canvas) const;
    void addChanged(Graphic* graphic);
    void fullRebuild(MorvaneWindowController* controller, const QList<KMModel*>& models, const QList<KMSelection*>& selections);
    void incrementalUpdate();
    // insertGraphic, passing over the first skipped kinds of the graphic's section (known to be
    // unlike it); landed is where it went within its section, left alone when it is not listed.
    bool insertGraphicFrom(Graphic* graphic, GraphicCell* hole, int skipped, int* landed);
    GraphicCell* updatableCellForGraphic(Graphic* graphic) const;
    bool updateGraphicsInCell(const QList<Graphic*>& changed, GraphicCell* cell, GraphicSet& homeless, GraphicSet& deleted);
    bool checkCellForMerger(GraphicCell* cell);
    void removeCell(GraphicCell* cell);
    void showEmptyTitleIfNeeded();
    void buildView();

    unsigned m_counts[3] = {0, 0, 0};
    QPointer<GraphicMatrix> m_selectionMatrix;
    QPointer<QScrollArea> m_scrollView;
    QPointer<MorvaneWindowController> m_lastController;
    QList<KFWeakRef<KMSelection>> m_lastSelections;
    QList<KFWeakRef<KMModel>> m_lastModels;
    QHash<const Graphic*, Ref<Graphic>> m_lastGraphics;
    bool m_selectionDidChange = false;
    QList<Ref<Graphic>> m_changedGraphics;
    QSet<const Graphic*> m_changedSet;
    QList<GraphicCell*> m_possibleCellMergers;
    QPointer<QToolButton> m_selectionPulldown;
    QPointer<QMenu> m_filterMenu;
    QPointer<QLabel> m_emptySelectionTitle;
    QPointer<QLineEdit> m_searchField;
    KFPreference* m_filterStylesPreference = nullptr; // owned by the preference wrapper
    int m_fullRebuilds = 0;
};
