#pragma once
// The shadow pane: whether the selected graphics cast a shadow, its colour, its offset (dragged on
// a pad or typed), its blur on a base-2 scale with one-step sharper and blurrier buttons, and
// whether it lies right beneath its own graphic or beneath all the layer's graphics. Every edit
// reaches all inspected shadows as one named undo step.
#include "inspectors/KMShadowVectorView.h"
#include "inspectors/StylishInspectorPanel.h"

#include "inspectors/KMTagMatrix.h"
#include "AppKit/ColorWell.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QPointer>

class ShadowStyleElement;

class ShadowInspector : public StylishInspectorPanel, public KMShadowVectorViewTarget {
public:
    // The slider holds the base-2 logarithm of the blur radius in steps of this many per unit.
    static constexpr int kSliderStepsPerUnit = 100;
    static constexpr int kSliderMinimum = -2; // means no blur
    static constexpr int kSliderMaximum = 6;  // 64 points
    static constexpr qreal kEmptyGrey = 0.9;  // calibrated white shown for no value

    ShadowInspector();
    ~ShadowInspector() override;

    // Makes the pane's class known to the inspector registry under "ShadowInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Shadow"); }
    QString label() const override;
    QString styleElementName() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // The blur radius of a slider value (in units, not steps): 2^v above the minimum, else 0.
    static float blurRadiusForSliderValue(double value);
    // The slider value (in units) that shows a blur radius.
    static double sliderValueForBlurRadius(float radius);

    // ---- Actions ----
    void shadowCheckboxAction();
    void shadowColorWellAction();
    void setShadowVector(QPointF vector) override;
    // sender: the slider, or one of the sharp and fuzzy buttons.
    void shadowRadiusSliderAction(QWidget* sender);
    void shadowMatrixAction();
    void immediatelyBelowCheckboxAction(bool beneath);

    // ---- The pane's controls (made with the view) ----
    QCheckBox* shadowCheckbox() const { return m_shadowCheckbox; }
    ColorWell* shadowColorWell() const { return m_shadowColorWell; }
    KMShadowVectorView* shadowVectorView() const { return m_shadowVectorView; }
    QSlider* shadowRadiusSlider() const { return m_shadowRadiusSlider; }
    QLabel* fuzzyTextField() const { return m_fuzzyTextField; }
    KMTagMatrix* shadowMatrix() const { return m_shadowMatrix; }
    QPushButton* sharpShadow() const { return m_sharpShadow; }
    QPushButton* fuzzyShadow() const { return m_fuzzyShadow; }
    // The slider's value in units.
    double sliderValue() const;

private:
    QList<ShadowStyleElement*> shadowElements() const;
    // Commits (when committing is given), then sets every shadow in one batch per canvas.
    template <typename Change>
    bool changeShadows(QWidget* committing, const QString& undoKey, Change change);
    void buildView();

    QPointer<QCheckBox> m_shadowCheckbox;
    QPointer<ColorWell> m_shadowColorWell;
    QPointer<KMShadowVectorView> m_shadowVectorView;
    QPointer<QSlider> m_shadowRadiusSlider;
    QPointer<QLabel> m_fuzzyTextField;
    QPointer<KMTagMatrix> m_shadowMatrix;
    QPointer<QPushButton> m_sharpShadow;
    QPointer<QPushButton> m_fuzzyShadow;
    bool m_updating = false; // controls set by update send no actions
};
