#pragma once
// The automatic layout pane: the inspected canvas's layout settings (automatic layout, the
// Graphviz engine and its parameters, the hierarchical direction, the distance model), the rank
// constraints of the selected shapes and the preferred length and weight of the selected lines,
// and the Layout button. Shows a busy indicator while a layout of its canvas runs long.
#include "inspectors/InspectorPanel.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/UnitTextField.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <functional>

class LayoutInfo;
class KMLayer;

class LayoutInspector : public InspectorPanel {
public:
    // Stored lengths are inches; the controls show points.
    static constexpr double kPointsPerInch = 72;
    static constexpr int kMinimumDistanceRange = 108; // points, the circular engine's slider
    // The separation sliders step a hundredth of the separation.
    static constexpr int kSeparationSteps = 100;
    static constexpr int kNoEngineTab = 6;

    LayoutInspector();
    ~LayoutInspector() override;

    // Makes the pane's class known to the inspector registry under "LayoutInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("GraphvizLayout"); }
    QString label() const override { return QStringLiteral("Layout"); }
    bool mayInspectObject(const KIInspectedObject& object) const override;
    std::optional<bool> shouldBeDimmed() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // "dot" 0, "neato" 1, "circo" 2, "fdp" 3, "twopi" 4, anything else -1.
    static int tagForEngine(const QString& engine);
    // The inspected canvas's settings; null without an editable canvas.
    LayoutInfo* layoutInfo() const;
    // The first inspected layer, else the canvas's active one.
    KMLayer* activeLayer() const;
    // Lays out every graphic of the canvas within the canvas area (cancelling a running layout).
    void layoutModel();
    void updateProgressButton();

    // YES while an editable canvas is inspected; observers hear only of changes.
    bool enableControls() const { return m_enableControls; }
    void setEnableControls(bool enable);
    void observeEnableControls(std::function<void(bool)> observer) { m_enableControlsObservers.append(std::move(observer)); }

    // ---- Actions ----
    void autoLayoutButtonAction();
    void layoutGraph();
    void rankMatrixAction();
    void graphvizEngineMatrixAction(int tag);
    void graphvizOrientationMatrixAction();
    void neatoModelMatrixAction();
    void neatoLineLengthAction();
    void dotRankSepAction();
    void dotNodeSepAction();
    void twopiRankSepAction();
    void circoMinDistSliderAction();
    void overlapCheckboxAction(QCheckBox* sender);
    void separationSliderAction(QSlider* sender);
    void neatoDefaultLineLengthCheckboxAction();
    void neatoIndividualLineLengthAction();
    void neatoLineWeightSliderAction();

    // ---- The pane's controls (made with the view) ----
    QCheckBox* autoLayoutButton() const { return m_autoLayoutButton; }
    KMTagMatrix* rankMatrix() const { return m_rankMatrix; }
    QLabel* rankMatrixLabel() const { return m_rankMatrixLabel; }
    KMTagMatrix* graphvizEngineMatrix() const { return m_graphvizEngineMatrix; }
    QTabWidget* graphvizTabView() const { return m_graphvizTabView; }
    // The identifier of the engine page shown ("1" … "6").
    QString selectedTabIdentifier() const;
    KMTagMatrix* graphvizOrientationMatrix() const { return m_graphvizOrientationMatrix; }
    KMTagMatrix* neatoModelMatrix() const { return m_neatoModelMatrix; }
    QSlider* neatoLineLength() const { return m_neatoLineLength; }
    QCheckBox* neatoOverlapCheckbox() const { return m_neatoOverlapCheckbox; }
    QSlider* neatoSeparationSlider() const { return m_neatoSeparationSlider; }
    QSlider* circoMinDistSlider() const { return m_circoMinDistSlider; }
    QCheckBox* circoOverlapCheckbox() const { return m_circoOverlapCheckbox; }
    QSlider* circoSeparationSlider() const { return m_circoSeparationSlider; }
    QSlider* twopiRankSep() const { return m_twopiRankSep; }
    QCheckBox* twopiOverlapCheckbox() const { return m_twopiOverlapCheckbox; }
    QSlider* twopiSeparationSlider() const { return m_twopiSeparationSlider; }
    UnitTextField* dotRankSep() const { return m_dotRankSep; }
    UnitTextField* dotNodeSep() const { return m_dotNodeSep; }
    QCheckBox* neatoDefaultLineLengthCheckbox() const { return m_neatoDefaultLineLengthCheckbox; }
    QSlider* neatoIndividualLineLength() const { return m_neatoIndividualLineLength; }
    QSlider* neatoLineWeightSlider() const { return m_neatoLineWeightSlider; }
    QPushButton* layoutButton() const { return m_layoutButton; }
    QProgressBar* progressIndicator() const { return m_progressIndicator; }

private:
    void buildView();
    // The canvas the pane may change: none while its document is read-only.
    KMModel* editableModel() const;
    void relayoutWhenAutomatic();
    // The unlocked graphics of the inspection that count as lines, in order.
    QList<Graphic*> selectedLines() const;
    void setEngineValue(const QVariant& value, const char* key);
    // Connects a slider so that one drag is one change: while the knob is held nothing is sent.
    void connectSlider(QSlider* slider, std::function<void()> action);
    void layoutStatusNotification(const Notification& notification);

    QPointer<QCheckBox> m_autoLayoutButton;
    QPointer<KMTagMatrix> m_rankMatrix;
    QPointer<QLabel> m_rankMatrixLabel;
    QPointer<KMTagMatrix> m_graphvizEngineMatrix;
    QPointer<QTabWidget> m_graphvizTabView;
    QPointer<KMTagMatrix> m_graphvizOrientationMatrix;
    QPointer<KMTagMatrix> m_neatoModelMatrix;
    QPointer<QSlider> m_neatoLineLength;
    QPointer<QCheckBox> m_neatoOverlapCheckbox;
    QPointer<QSlider> m_neatoSeparationSlider;
    QPointer<QSlider> m_circoMinDistSlider;
    QPointer<QCheckBox> m_circoOverlapCheckbox;
    QPointer<QSlider> m_circoSeparationSlider;
    QPointer<QSlider> m_twopiRankSep;
    QPointer<QCheckBox> m_twopiOverlapCheckbox;
    QPointer<QSlider> m_twopiSeparationSlider;
    QPointer<UnitTextField> m_dotRankSep;
    QPointer<UnitTextField> m_dotNodeSep;
    QPointer<QCheckBox> m_neatoDefaultLineLengthCheckbox;
    QPointer<QLabel> m_neatoDefaultLineLengthLabel;
    QPointer<QSlider> m_neatoIndividualLineLength;
    QPointer<QSlider> m_neatoLineWeightSlider;
    QPointer<QPushButton> m_layoutButton;
    QPointer<QProgressBar> m_progressIndicator;
    bool m_enableControls = false;
    QList<std::function<void(bool)>> m_enableControlsObservers;
    char m_layoutStatusObserver = 0;
    bool m_updating = false; // controls set by update send no actions
};
