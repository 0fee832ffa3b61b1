#pragma once
// The text position pane: how text sits in the selected shapes. Shape-level settings (vertical
// placement, flow, wrap, the text rectangle in percent of the shape, text rotation and whether it
// turns with the shape) go to the inspected solid graphics; text-level settings (alignment,
// padding, kerning, character and line spacing) to their text areas, or only to the text being
// edited in place. Every change is one batch per canvas with one named undo step.
#include "inspectors/InspectorPanel.h"

#include "KytoFoundation/Ref.h"

#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "AppKit/ColorWell.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>

class Color;
class SolidGraphic;
class TextArea;

class TextPositionInspector : public InspectorPanel {
public:
    static constexpr int kMaxPadding = 50;               // points
    static constexpr float kMinCharacterSpacing = -10;   // points
    static constexpr float kMaxCharacterSpacing = 30;    // points
    static constexpr double kMinLineSpacing = 0;         // points
    static constexpr double kMaxLineSpacing = 100;       // points
    static constexpr double kMinTextOffset = -1;         // fraction of the shape
    static constexpr double kMaxTextOffset = 1;
    static constexpr double kMinTextSize = 0.2;          // fraction of the shape
    static constexpr double kMaxTextSize = 2;
    static constexpr double kRotationSnap = 15;          // degrees, with Shift on the slider
    // The placement and flow codes the pane shows and writes.
    enum Placement : int { Top = 0, Middle = 1, Bottom = 2 };
    enum Flow : int { Overflow = 0, Clip = 1, ResizeToFit = 2 };

    TextPositionInspector();
    ~TextPositionInspector() override;

    // Makes the pane's class known to the inspector registry under "TextPositionInspector".
    static void registerInspectorClass();
    // The pane made last; the font manager tells it the text colour.
    static TextPositionInspector* sharedInstance();
    // Shows the text colour in the shared pane's well; none leaves it.
    static void updateFontColor(const std::optional<Color>& color);

    QString nibName() const override { return QStringLiteral("TextPosition"); }
    QString label() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    std::optional<bool> shouldBeDimmed() const override { return m_inspectingSolidGraphics.isEmpty(); }
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // Whether the graphics hold a solid graphic at any depth (locks not considered).
    static bool containsTastyBrains(const QList<Graphic*>& graphics);
    // The unlocked solid graphics of the graphics, groups flattened; a locked group hides its members.
    static void extractTastyBrains(QList<SolidGraphic*>& destination, const QList<Graphic*>& graphics);
    const QList<Ref<SolidGraphic>>& inspectingSolidGraphics() const { return m_inspectingSolidGraphics; }
    // The text being edited in place, else the editable texts of every inspected graphic.
    QList<TextArea*> _selectedTextAreas() const;
    // Whether a text of the canvas is being edited in place now.
    static bool isEditingText();

    // ---- Font manager and text observers ----
    void updateAlignment();
    void updateInterLineSpacing();
    void updateKerning();
    void textAreaDidChange(const TextArea* text);

    // ---- Actions (sender: the control, or the stepper beside a field) ----
    void setTextAlignmentAction();
    void setTextPlacementAction();
    void horizontalPaddingAction(QWidget* sender);
    void verticalPaddingAction(QWidget* sender);
    void characterKerningAction();
    void characterSpacingAction(QWidget* sender);
    void interLineSpacingAction(QWidget* sender);
    void autosizingAction();
    void wrapAction();
    void xTextFieldAction(QWidget* sender);
    void yTextFieldAction(QWidget* sender);
    void widthTextFieldAction(QWidget* sender);
    void heightTextFieldAction(QWidget* sender);
    // mixedBefore: the button showed the mixed state before the click.
    void useDefaultsButtonAction(bool mixedBefore);
    void rotationAction(QWidget* sender);
    void rotationTypeMatrixAction();
    void fontColorWellAction();
    // Brings up the application's font panel (the platform has no way to ask whether it shows).
    void toggleFontPanel();

    // ---- The pane's controls (made with the view) ----
    KMTagMatrix* textAlignmentMatrix() const { return m_textAlignmentMatrix; }
    KMTagMatrix* textPlacementMatrix() const { return m_textPlacementMatrix; }
    KMTagMatrix* textFlowMatrix() const { return m_textFlowMatrix; }
    KMTagMatrix* rotationTypeMatrix() const { return m_rotationTypeMatrix; }
    KMTextField* horizontalPaddingTextField() const { return m_horizontalPaddingTextField; }
    KMTextField* verticalPaddingTextField() const { return m_verticalPaddingTextField; }
    KMStepper* verticalPaddingStepper() const { return m_verticalPaddingStepper; }
    QLabel* verticalPaddingTitle() const { return m_verticalPaddingTitle; }
    QCheckBox* characterKerningCheckbox() const { return m_characterKerningCheckbox; }
    KMTextField* characterSpacingTextField() const { return m_characterSpacingTextField; }
    KMTextField* interLineSpacingTextField() const { return m_interLineSpacingTextField; }
    KMStepper* interLineSpacingStepper() const { return m_interLineSpacingStepper; }
    QCheckBox* textWrapButton() const { return m_textWrapButton; }
    KMTextField* xTextField() const { return m_xTextField; }
    KMTextField* yTextField() const { return m_yTextField; }
    KMTextField* widthTextField() const { return m_widthTextField; }
    KMTextField* heightTextField() const { return m_heightTextField; }
    QCheckBox* useDefaultsButton() const { return m_useDefaultsButton; }
    KMTextField* rotationTextField() const { return m_rotationTextField; }
    KMSnappingSliderCell* rotationSlider() const { return m_rotationSlider; }
    ColorWell* fontColorWell() const { return m_fontColorWell; }

private:
    enum class RectPart { X, Y, Width, Height };
    void buildView();
    void connectControls();
    void textRectangleAction(QWidget* sender, RectPart part);
    // The value a field or its stepper sends; none for a field left at the mixed marker.
    static std::optional<double> senderValue(QWidget* sender);
    // Commit (when asked), then change every target in one batch per canvas; the canvases are
    // those of the graphics given.
    bool changeSolids(QWidget* committing, const QString& undoKey, const std::function<void(SolidGraphic*)>& change);
    bool changeTexts(QWidget* committing, const QString& undoKey, const std::function<bool(TextArea*)>& change);
    bool someTextHoldsText() const;

    QList<Ref<SolidGraphic>> m_inspectingSolidGraphics;
    QPointer<KMTagMatrix> m_textAlignmentMatrix;
    QPointer<QLabel> m_textAlignmentLabelTextField;
    QPointer<KMTagMatrix> m_textPlacementMatrix;
    QPointer<QLabel> m_textPlacementLabelTextField;
    QPointer<KMTextField> m_horizontalPaddingTextField;
    QPointer<KMStepper> m_horizontalPaddingStepper;
    QPointer<QLabel> m_horizontalPaddingTitle;
    QPointer<KMTextField> m_verticalPaddingTextField;
    QPointer<KMStepper> m_verticalPaddingStepper;
    QPointer<QLabel> m_verticalPaddingTitle;
    QPointer<QCheckBox> m_characterKerningCheckbox;
    QPointer<QLabel> m_characterKerningTextField;
    QPointer<KMTextField> m_characterSpacingTextField;
    QPointer<KMStepper> m_characterSpacingStepper;
    QPointer<QLabel> m_characterSpacingTitle;
    QPointer<KMTextField> m_interLineSpacingTextField;
    QPointer<KMStepper> m_interLineSpacingStepper;
    QPointer<QLabel> m_interLineSpacingTitle;
    QPointer<KMTagMatrix> m_textFlowMatrix;
    QPointer<QLabel> m_autosizingLabelTextField;
    QPointer<QCheckBox> m_textWrapButton;
    QPointer<KMTextField> m_xTextField;
    QPointer<KMTextField> m_yTextField;
    QPointer<KMTextField> m_widthTextField;
    QPointer<KMTextField> m_heightTextField;
    QPointer<KMStepper> m_xStepper;
    QPointer<KMStepper> m_yStepper;
    QPointer<KMStepper> m_widthStepper;
    QPointer<KMStepper> m_heightStepper;
    QPointer<QLabel> m_xTitleTextField;
    QPointer<QLabel> m_yTitleTextField;
    QPointer<QLabel> m_widthTitleTextField;
    QPointer<QLabel> m_heightTitleTextField;
    QPointer<QLabel> m_relativePositionTextField;
    QPointer<QCheckBox> m_useDefaultsButton;
    QPointer<KMTextField> m_rotationTextField;
    QPointer<KMSnappingSliderCell> m_rotationSlider;
    QPointer<KMTagMatrix> m_rotationTypeMatrix;
    QPointer<QLabel> m_rotationTitleTextField;
    QPointer<ColorWell> m_fontColorWell;
    QPointer<QPushButton> m_fontButton;
    Qt::CheckState m_useDefaultsShown = Qt::Unchecked; // as the last refresh showed it
    bool m_updating = false;                          // controls set by update send no actions
};
