#pragma once
// The fill pane: whether the selected graphics are filled, and whether with a solid colour or a
// linear, radial, double linear or double radial blend, with the blend's colours, angle, centre
// and middle position. Every edit reaches all inspected fills as one undo step; mixed values
// show as such; small previews of each kind in the selection's colours label the kind button.
#include "inspectors/KMCenterPointView.h"
#include "inspectors/KMFillStyleButton.h"
#include "inspectors/RotationView.h"
#include "inspectors/StylishInspectorPanel.h"

#include "AppKit/Color.h"

#include <QImage>
#include <QPointer>

#include <array>

class ColorWell;
class FillStyleElement;
class KMSnappingSliderCell;
class KMTextField;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class ShapedGraphic;

class FillInspector : public StylishInspectorPanel,
                      public RotationViewTarget,
                      public KMCenterPointViewTarget,
                      public KMFillStyleButton::MenuSource {
public:
    // Fill kind codes: what the kind button's items and the check box stand for.
    enum FillKind : int { NoFill = 0, Solid = 1, LinearBlend = 2, RadialBlend = 3, DoubleLinearBlend = 4, DoubleRadialBlend = 5 };
    // The previews, in the order they are first made.
    enum Preview : int { SolidPreview, BlendedPreview, RadialPreview, DoubleRadialPreview, DoubleBlendPreview, PreviewCount };
    static constexpr int kPreviewSide = 22;        // points
    static constexpr double kAngleTolerance = 1e-3; // degrees: closer angles are the same angle
    static constexpr double kAngleSnap = 15;       // degrees, with Shift on the slider
    static constexpr qreal kEmptyGrey = 0.9;       // calibrated white shown for no value

    FillInspector();
    ~FillInspector() override;

    // Makes the pane's class known to the inspector registry under "FillInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Fill"); }
    QString label() const override;
    QString styleElementName() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // The code of an element's kind, and an element set to a kind (0 only turns it off).
    static int fillTypeForStyle(const FillStyleElement* fill);
    static void setFillTypeOfStyle(FillStyleElement* fill, int code);
    // An angle brought into [0, 360).
    static float wrappedAngle(double degrees);

    // ---- Actions ----
    void fillColorWellAction();
    void fillCheckboxAction();
    // The kind of the sender's tag (the kind button's, or a kind given directly).
    void fillTypeMatrixAction(int tag, QWidget* sender = nullptr);
    void middleColorWellAction();
    void fractionSliderAction();
    void gradientColorWellAction();
    void swapColorsButtonAction();
    // The angle slider or the angle field.
    void rotationAction(QWidget* sender);
    void setCenterPoint(QPointF center) override;
    void rotateToDegrees(float degrees) override;
    void menuForControl(QMenu* menu, QWidget* control) override;

    // ---- The pane's controls (made with the view) ----
    QLabel* fillTitle() const;
    ColorWell* fillColorWell() const;
    ColorWell* gradientColorWell() const;
    ColorWell* middleColorWell() const;
    QPushButton* swapColorsButton() const;
    KMCenterPointView* centerPointView() const;
    RotationView* rotationView() const;
    KMSnappingSliderCell* rotationSlider() const;
    KMTextField* rotationTextField() const;
    QSlider* fractionSlider() const;
    KMFillStyleButton* fillTypePopUp() const;
    QCheckBox* fillCheckbox() const;
    // Whether a control that comes and goes with the kind is in the pane's view now.
    static bool isInView(const QWidget* control);

    int lastFillType() const { return m_lastFillType; }
    const QImage& previewImage(Preview which) const { return m_previews[which]; }
    // How many times each preview was drawn since the pane was made.
    int previewRenderCount(Preview which) const { return m_previewRenders[which]; }
    // The shape every pane draws its previews with.
    static ShapedGraphic* protoShape();

private:
    // Commit, change every element in one batch per canvas, name the undo step. False when
    // there is nothing to change.
    template <typename Change>
    bool changeFills(QWidget* committing, const QString& undoKey, Change change);
    QList<FillStyleElement*> fillElements() const;
    const QImage& previewForKind(int code) const;
    void redrawPreview(Preview which);
    void showKind(int code);
    void setInView(QWidget* control, bool in);
    void buildView();
    void connectControls();

    QPointer<QLabel> m_fillTitle;
    QPointer<ColorWell> m_fillColorWell;
    QPointer<ColorWell> m_gradientColorWell;
    QPointer<ColorWell> m_middleColorWell;
    QPointer<QPushButton> m_swapColorsButton;
    QPointer<KMCenterPointView> m_centerPointView;
    QPointer<RotationView> m_rotationView;
    QPointer<KMSnappingSliderCell> m_rotationSlider;
    QPointer<KMTextField> m_rotationTextField;
    QPointer<QSlider> m_fractionSlider;
    QPointer<KMFillStyleButton> m_fillTypePopUp;
    QPointer<QCheckBox> m_fillCheckbox;
    std::array<QImage, PreviewCount> m_previews;
    std::array<int, PreviewCount> m_previewRenders{};
    int m_lastFillType = 0;
    bool m_updating = false; // controls set by update send no actions
};
