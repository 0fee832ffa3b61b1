#pragma once
// The geometry pane: where the selected graphics are and how large (their bounds, in the canvas's
// display units from its origin, sizes also in percent and with an aspect lock), their rotation
// and flips, and for line labels their place along the line, offset from it and orientation.
// Every edit is one change batch per canvas with one named undo step.
#include "inspectors/InspectorPanel.h"

#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QPointer>

class SolidGraphic;

class PositionInspector : public InspectorPanel {
public:
    static constexpr double kRotationSnap = 15;     // degrees, with Shift on the slider
    static constexpr int kLabelPositionSteps = 1000; // the position slider's steps over the line
    static constexpr int kLabelOffsetRange = 100;    // points either side of the line

    PositionInspector();
    ~PositionInspector() override;

    // Makes the pane's class known to the inspector registry under "PositionInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Position"); }
    QString label() const override { return QStringLiteral("Position"); }
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    std::optional<bool> shouldBeDimmedForObjects(const KIInspectedObjects& objects) const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // A new bounds rectangle for one graphic from a value entered in one of the four fields:
    // origin is its canvas's origin; percent (when set) scales the old value; with the aspect
    // lock the other dimension follows in proportion, unless the old one was zero (a horizontal
    // or vertical line), which leaves it unchanged. None when the result is not finite.
    enum class Dimension { X, Y, Width, Height };
    static std::optional<QRectF> boundsForEntry(const QRectF& bounds, QPointF origin, Dimension dimension, double value,
                                                std::optional<double> percent, bool lockAspect);
    // An angle brought into [0, 360); with snap, to the nearest multiple of 15 (so 360 can result).
    static double rotationForEntry(double degrees, bool snap);

    // ---- Actions ----
    void dimensionTextFieldAction(UnitTextField* sender);
    void flipHorizontally();
    void flipVertically();
    void flip(bool vertical);
    void rotationAction(QWidget* sender);
    void labelPositionSliderAction();
    void labelOffsetSliderAction();
    void orientationPopUpAction();
    // The inspected graphics that are line labels, in order.
    QList<SolidGraphic*> selectedLabels() const;

    // ---- The pane's controls (made with the view) ----
    UnitTextField* xTextField() const { return m_xTextField; }
    UnitTextField* yTextField() const { return m_yTextField; }
    UnitTextField* widthTextField() const { return m_widthTextField; }
    UnitTextField* heightTextField() const { return m_heightTextField; }
    QLabel* xTextFieldLabel() const { return m_xTextFieldLabel; }
    QLabel* yTextFieldLabel() const { return m_yTextFieldLabel; }
    QCheckBox* aspectRatioSwitch() const { return m_aspectRatioSwitch; }
    KMSnappingSliderCell* rotationSlider() const { return m_rotationSlider; }
    KMTextField* rotationTextField() const { return m_rotationTextField; }
    QPushButton* flipHorizontallyButton() const { return m_flipHorizontallyButton; }
    QPushButton* flipVerticallyButton() const { return m_flipVerticallyButton; }
    QSlider* labelPositionSlider() const { return m_labelPositionSlider; }
    QSlider* labelOffsetSlider() const { return m_labelOffsetSlider; }
    QComboBox* orientationPopUp() const { return m_orientationPopUp; }

private:
    void buildView();
    // The canvases of the graphics, each once, in the order met.
    static QList<KMModel*> modelsOf(const QList<Graphic*>& graphics);

    QPointer<UnitTextField> m_xTextField;
    QPointer<UnitTextField> m_yTextField;
    QPointer<UnitTextField> m_widthTextField;
    QPointer<UnitTextField> m_heightTextField;
    QPointer<QLabel> m_xTextFieldLabel;
    QPointer<QLabel> m_yTextFieldLabel;
    QPointer<QLabel> m_widthTextFieldLabel;
    QPointer<QLabel> m_heightTextFieldLabel;
    QPointer<QCheckBox> m_aspectRatioSwitch;
    QPointer<KMSnappingSliderCell> m_rotationSlider;
    QPointer<KMTextField> m_rotationTextField;
    QPointer<QPushButton> m_flipHorizontallyButton;
    QPointer<QPushButton> m_flipVerticallyButton;
    QPointer<QSlider> m_labelPositionSlider;
    QPointer<QSlider> m_labelOffsetSlider;
    QPointer<QComboBox> m_orientationPopUp;
    QPointer<QLabel> m_labelPositionTitleTextField;
    QPointer<QLabel> m_labelOffsetTitleTextField;
    bool m_updating = false; // controls set by update send no actions
};
