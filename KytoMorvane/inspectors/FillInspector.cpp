/*
 * Shows the fills of the selected graphics in a pane and writes the user's changes back to them.
 * loadNib builds and wires the controls, awakeFromNib draws a picture for each fill kind, and
 * update reads the selection's fills and sets the controls to match. In the other direction the
 * actions go through changeFills, except the start colour's, which uses setColor. While update
 * runs, m_updating keeps the values it puts into the controls from being taken for user edits. The
 * pictures are drawn from one shared shape, whose fill also remembers the colours last drawn.
 */
#include "inspectors/FillInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/FillPreviewShape.h"
#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/ColorWell.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAColor.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <typeinfo>

namespace {

constexpr int kFillPreviewScale = 2; // pixels per point of the previews, for dense screens
constexpr int kFillDialSide = 64;    // points
constexpr int kFillBlipCount = 4;
constexpr int kFillMaximumAngle = 360;
constexpr int kFillFractionSteps = 100; // the fraction slider shows 100 × (1 − fraction)
constexpr float kFillDoubleRadialPreviewFraction = 0.2f;
constexpr float kFillPreviewFraction = 0.5f;

struct FillKindItem {
    int code;
    const char* title;
};
// NoFill isn't offered here; the check box is what switches a fill off.
constexpr FillKindItem kFillKindItems[] = {
    {FillInspector::Solid, "Solid"},
    {FillInspector::LinearBlend, "Linear Blend"},
    {FillInspector::RadialBlend, "Radial Blend"},
    {FillInspector::DoubleLinearBlend, "Double Linear Blend"},
    {FillInspector::DoubleRadialBlend, "Double Radial Blend"},
};

Color fillEmptyGrey() { return Color::colorWithCalibratedWhite(FillInspector::kEmptyGrey); }

QString fillLocalized(const char* text) { return QCoreApplication::translate("FillInspector", text); }

// A difference within the tolerance still counts as the same angle, so update doesn't call a
// selection mixed over a rounding error.
bool fillAnglesDiffer(double a, double b) { return std::abs(a - b) > FillInspector::kAngleTolerance; }

} // namespace

FillInspector::FillInspector() = default;

FillInspector::~FillInspector() = default;

void FillInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("FillInspector"), [] { return Ref<KIInspector>(makeRef<FillInspector>()); });
}

QString FillInspector::label() const { return fillLocalized("Fill"); }

QString FillInspector::styleElementName() const { return FillElementName; }

// One shape serves each FillInspector in the process. Its fill is working state: redrawPreview
// draws whatever it holds, and update compares its colours with the selection's to tell which
// pictures are out of date.
ShapedGraphic* FillInspector::protoShape()
{
    static Ref<ShapedGraphic> shape = makeFillPreviewShape(QStringLiteral("Rectangle"), false); // lives as long as the process
    return shape.get();
}

// Asks draws first, so a switched-off fill reads as NoFill whatever kind it still holds. A fill
// that is neither solid nor linear counts as radial. The fill must not be null.
int FillInspector::fillTypeForStyle(const FillStyleElement* fill)
{
    if (!fill->draws())
        return NoFill;
    if (fill->fillType() == FillStyleElement::SolidFill)
        return Solid;
    if (fill->tripleBlend())
        return fill->fillType() == FillStyleElement::LinearFill ? DoubleLinearBlend : DoubleRadialBlend;
    return fill->fillType() == FillStyleElement::LinearFill ? LinearBlend : RadialBlend;
}

// The way back from fillTypeForStyle. Picking a kind also switches the fill on. Colours, angle,
// centre and middle fraction are left alone, so a linear blend turned radial keeps its colours.
void FillInspector::setFillTypeOfStyle(FillStyleElement* fill, int code)
{
    struct Settings {
        qint32 fillType;
        bool tripleBlend;
    };
    Settings settings{FillStyleElement::RadialFill, false}; // any unknown code
    switch (code) {
    case NoFill:
        fill->setDraws(false); // the kind it had stays for when it comes back on
        return;
    case Solid:
        settings = {FillStyleElement::SolidFill, false};
        break;
    case LinearBlend:
        settings = {FillStyleElement::LinearFill, false};
        break;
    case RadialBlend:
        settings = {FillStyleElement::RadialFill, false};
        break;
    case DoubleLinearBlend:
        settings = {FillStyleElement::LinearFill, true};
        break;
    case DoubleRadialBlend:
        settings = {FillStyleElement::RadialFill, true};
        break;
    default:
        break;
    }
    fill->setDraws(true);
    fill->setFillType(settings.fillType);
    fill->setTripleBlend(settings.tripleBlend);
}

// Brings an angle into the range from 0 up to, but not including, 360: 450 gives 90, −90 gives 270
// and 360 gives 0. rotateToDegrees and rotationAction pass their angles through it before storing
// them.
float FillInspector::wrappedAngle(double degrees)
{
    // fmod of an infinity is NaN, which would end up in the fill's angle, so infinities and NaN
    // give 0.
    if (!std::isfinite(degrees))
        return 0;
    // The remainder is exact and keeps the angle's sign; a negative one is brought up by a
    // turn. Adding turns until the angle is positive would never end for a huge negative angle.
    double wrapped = std::fmod(degrees, double(kFillMaximumAngle));
    if (wrapped < 0)
        wrapped += kFillMaximumAngle;
    // Rounding to float can reach the full turn: −1e-9 becomes 359.999999999 above, whose nearest
    // float is 360, and that has to come out as 0.
    return float(wrapped) < float(kFillMaximumAngle) ? float(wrapped) : 0.0f;
}

// ---- The view -------------------------------------------------------------------------------

QLabel* FillInspector::fillTitle() const { return m_fillTitle; }
ColorWell* FillInspector::fillColorWell() const { return m_fillColorWell; }
ColorWell* FillInspector::gradientColorWell() const { return m_gradientColorWell; }
ColorWell* FillInspector::middleColorWell() const { return m_middleColorWell; }
QPushButton* FillInspector::swapColorsButton() const { return m_swapColorsButton; }
KMCenterPointView* FillInspector::centerPointView() const { return m_centerPointView; }
RotationView* FillInspector::rotationView() const { return m_rotationView; }
KMSnappingSliderCell* FillInspector::rotationSlider() const { return m_rotationSlider; }
KMTextField* FillInspector::rotationTextField() const { return m_rotationTextField; }
QSlider* FillInspector::fractionSlider() const { return m_fractionSlider; }
KMFillStyleButton* FillInspector::fillTypePopUp() const { return m_fillTypePopUp; }
QCheckBox* FillInspector::fillCheckbox() const { return m_fillCheckbox; }

// isHidden tells whether the control itself is hidden. isVisible would also be false whenever the
// whole pane is off screen, and update would then misjudge the layout. Null counts as not in view.
bool FillInspector::isInView(const QWidget* control)
{
    return control && !control->isHidden();
}

void FillInspector::setInView(QWidget* control, bool in)
{
    // The two are equal just when the control is in the wrong state, so one that is already right
    // isn't touched.
    if (control && control->isHidden() == in)
        control->setHidden(!in);
}

// Creates and lays out the controls. The rotation and centre views learn of the inspector through
// setTarget alone; connectControls wires nothing for them.
void FillInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Fill"));
    m_fillCheckbox = new QCheckBox(view);
    m_fillCheckbox->setToolTip(fillLocalized("Fill"));
    m_fillTitle = new QLabel(fillLocalized("Fill"), view);
    m_fillTypePopUp = new KMFillStyleButton(view);
    m_fillTypePopUp->setTarget(this);
    m_fillColorWell = new ColorWell(view);
    m_gradientColorWell = new ColorWell(view);
    m_gradientColorWell->setToolTip(fillLocalized("Ending Blend Color"));
    m_middleColorWell = new ColorWell(view);
    m_middleColorWell->setToolTip(fillLocalized("Middle Blend Color"));
    m_swapColorsButton = new QPushButton(QStringLiteral("⇄"), view);
    m_swapColorsButton->setToolTip(fillLocalized("Reverse Blend"));
    m_swapColorsButton->setFixedWidth(m_swapColorsButton->sizeHint().height() + 4);
    m_rotationView = new RotationView(view);
    m_rotationView->setFixedSize(kFillDialSide, kFillDialSide);
    m_rotationView->setTarget(this);
    m_centerPointView = new KMCenterPointView(view);
    m_centerPointView->setFixedSize(kFillDialSide, kFillDialSide);
    m_centerPointView->setTarget(this);
    m_centerPointView->setHasShapeRect(true);
    m_rotationTextField = new KMTextField(view);
    m_rotationTextField->setMaximumWidth(56);
    m_rotationTextField->setToolTip(fillLocalized("Blend Angle"));
    m_rotationSlider = new KMSnappingSliderCell(Qt::Horizontal, view);
    m_rotationSlider->setRange(0, kFillMaximumAngle);
    m_rotationSlider->setToolTip(fillLocalized("Blend Angle"));
    m_fractionSlider = new QSlider(Qt::Horizontal, view);
    m_fractionSlider->setRange(0, kFillFractionSteps);
    m_fractionSlider->setToolTip(fillLocalized("Middle Blend Position"));

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_fillCheckbox);
    top->addWidget(m_fillTitle);
    top->addStretch();
    top->addWidget(m_fillTypePopUp);
    layout->addLayout(top);
    auto* wells = new QHBoxLayout;
    wells->addWidget(m_fillColorWell);
    wells->addWidget(m_swapColorsButton);
    wells->addWidget(m_middleColorWell);
    wells->addWidget(m_gradientColorWell);
    layout->addLayout(wells);
    auto* angle = new QHBoxLayout;
    angle->addWidget(m_rotationView);
    angle->addWidget(m_centerPointView);
    angle->addWidget(m_rotationTextField);
    angle->addStretch();
    layout->addLayout(angle);
    layout->addWidget(m_rotationSlider);
    layout->addWidget(m_fractionSlider);
    layout->addStretch();
    // The middle well takes the swap button's place for double blends only.
    m_middleColorWell->setHidden(true);
    // The centre view and the rotation view take turns in the pane. It starts with the rotation
    // view, the one update also shows for an empty selection.
    m_centerPointView->setHidden(true);
    // connectControls uses this view as the context of its connections, so it must be set before
    // that method runs.
    setInspectionView(view);
}

// With the view as context, the connections end when the view is destroyed, and no signal reaches
// an action through a control of a view that is gone.
void FillInspector::connectControls()
{
    QObject* context = inspectionView();
    // Wraps an action so that it does nothing while update runs. update calls setValue on both
    // sliders, which emits valueChanged when the value differs. Unwrapped, showing 0 for a
    // selection of mixed angles would write 0 into each selected fill.
    auto unlessUpdating = [this](auto action) {
        return [this, action] {
            if (!m_updating)
                action();
        };
    };
    QObject::connect(m_fillColorWell, &ColorWell::colorChosen, context, unlessUpdating([this] { fillColorWellAction(); }));
    QObject::connect(m_gradientColorWell, &ColorWell::colorChosen, context, unlessUpdating([this] { gradientColorWellAction(); }));
    QObject::connect(m_middleColorWell, &ColorWell::colorChosen, context, unlessUpdating([this] { middleColorWellAction(); }));
    QObject::connect(m_fillCheckbox, &QCheckBox::clicked, context, unlessUpdating([this] { fillCheckboxAction(); }));
    QObject::connect(m_swapColorsButton, &QPushButton::clicked, context, unlessUpdating([this] { swapColorsButtonAction(); }));
    // The button's tag carries the code of the chosen kind.
    QObject::connect(m_fillTypePopUp, &KMFillStyleButton::action, context,
                     [this](KMFillStyleButton* sender) { fillTypeMatrixAction(sender->tag(), sender); });
    QObject::connect(m_rotationSlider, &QSlider::valueChanged, context, unlessUpdating([this] { rotationAction(m_rotationSlider); }));
    QObject::connect(m_rotationTextField, &KMTextField::action, context, unlessUpdating([this] { rotationAction(m_rotationTextField); }));
    QObject::connect(m_fractionSlider, &QSlider::valueChanged, context, unlessUpdating([this] { fractionSliderAction(); }));
}

// The nib name is ignored because the view is built in code. The controls must exist before
// connectControls can use them.
bool FillInspector::loadNib(const QString&)
{
    buildView();
    connectControls();
    return true;
}

void FillInspector::awakeFromNib()
{
    StylishInspectorPanel::awakeFromNib();
    // The loop below makes the pictures in one go, so the solid one stands for the whole set.
    // Waking again keeps them.
    if (m_previews[SolidPreview].isNull()) {
        // Each preview is made from the shape's fill as it is now (its defaults the first time);
        // update recolours them.
        struct Step {
            Preview preview;
            qint32 fillType;
            // No value leaves the shape's setting as it is. That is enough for the solid kind,
            // which fillTypeForStyle recognises before it looks at the triple blend.
            std::optional<bool> tripleBlend;
            float middleFraction;
        };
        const Step steps[] = {
            {SolidPreview, FillStyleElement::SolidFill, std::nullopt, kFillPreviewFraction},
            {BlendedPreview, FillStyleElement::LinearFill, false, kFillPreviewFraction},
            {RadialPreview, FillStyleElement::RadialFill, false, kFillPreviewFraction},
            {DoubleRadialPreview, FillStyleElement::RadialFill, true, kFillDoubleRadialPreviewFraction},
            {DoubleBlendPreview, FillStyleElement::LinearFill, true, kFillPreviewFraction},
        };
        FillStyleElement* fill = previewFill(protoShape());
        for (const Step& step : steps) {
            fill->setFillType(step.fillType);
            if (step.tripleBlend)
                fill->setTripleBlend(*step.tripleBlend);
            fill->setMiddleFraction(step.middleFraction);
            redrawPreview(step.preview);
        }
    }
    m_rotationView->setBlipCount(kFillBlipCount);
    // Stays off until update finds a fill that draws.
    m_fillTypePopUp->setEnabled(false);
    m_fillTypePopUp->setImage(m_previews[SolidPreview]);
}

// Draws the shared shape, as it stands, into one cached picture. The caller must first give the
// shape's fill the kind, colours and middle fraction that belong to that picture; nothing here
// checks them.
void FillInspector::redrawPreview(Preview which)
{
    QImage& image = m_previews[which];
    if (image.isNull()) {
        // The size is in pixels, and the device pixel ratio set next lets the painter below work
        // in points.
        image = QImage(kPreviewSide * kFillPreviewScale, kPreviewSide * kFillPreviewScale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kFillPreviewScale);
    }
    // A new QImage has undefined contents and a reused one still holds the last picture, so both
    // are wiped first.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The shape drawn to fit a tool icon: half size, one point in, as tool pictures are.
        const qreal side = kPreviewSide / 2.0;
        // For a preview side of 32, say, side is 16 and inset 8. The adjustment then moves each
        // edge out by 3, so the shape is fitted into a square from 5 to 27, which is 22 points
        // wide.
        const qreal inset = (kPreviewSide - side) / 2;
        drawFillPreview(painter, protoShape(), QRectF(inset, inset, side, side).adjusted(-inset / 2 + 1, -inset / 2 + 1, inset / 2 - 1, inset / 2 - 1));
        // The grey frame around the whole image.
        painter.setPen(QPen(Qt::gray, 1));
        painter.setBrush(Qt::NoBrush);
        // Set in by half a point, a one-point pen covers just the outermost point on each side and
        // isn't clipped by the image's edge.
        painter.drawRect(QRectF(0.5, 0.5, kPreviewSide - 1, kPreviewSide - 1));
    }
    ++m_previewRenders[which];
}

// NoFill, Solid and unknown codes share the solid picture, so callers get a picture for whatever
// code they pass.
const QImage& FillInspector::previewForKind(int code) const
{
    switch (code) {
    case LinearBlend:
        return m_previews[BlendedPreview];
    case RadialBlend:
        return m_previews[RadialPreview];
    case DoubleLinearBlend:
        return m_previews[DoubleBlendPreview];
    case DoubleRadialBlend:
        return m_previews[DoubleRadialPreview];
    default:
        return m_previews[SolidPreview];
    }
}

// Fills the menu with the kinds, each with its current picture and its code as the action's data.
// The pictures are copied into icons here, so a menu shows the colours as of the time it was
// filled.
void FillInspector::menuForControl(QMenu* menu, QWidget*)
{
    for (const FillKindItem& item : kFillKindItems) {
        QAction* action = menu->addAction(QIcon(QPixmap::fromImage(previewForKind(item.code))), fillLocalized(item.title));
        action->setData(item.code);
        action->setCheckable(true);
        // m_lastFillType is 0 for an empty or mixed selection, and then no item is checked. A
        // selection that is switched off checks none either, as no item has its code.
        action->setChecked(m_lastFillType != 0 && m_lastFillType == item.code);
    }
}

// ---- Write-back -----------------------------------------------------------------------------

QList<FillStyleElement*> FillInspector::fillElements() const
{
    // Elements that aren't fills are left out, so the result may be shorter than styleElements or
    // empty. The list must hold no null, since typeid on a dereferenced null pointer throws.
    QList<FillStyleElement*> fills;
    const QList<StyleElement*> elements = styleElements();
    fills.reserve(elements.size());
    for (StyleElement* element : elements) {
        // Fills are nearly always of the class itself, told by its type record without walking
        // the class tree; anything else is cast.
        if (typeid(*element) == typeid(FillStyleElement))
            fills.append(static_cast<FillStyleElement*>(element));
        else if (auto* fill = dynamic_cast<FillStyleElement*>(element))
            fills.append(fill);
    }
    return fills;
}

// The common path for writing to the selection: applies change to each selected fill as one batch
// under undoKey. Returns false, with nothing changed, when there are no fills. A null committing
// control skips the focus step, which the rotation actions use so that typing isn't interrupted.
template <typename Change>
bool FillInspector::changeFills(QWidget* committing, const QString& undoKey, Change change)
{
    if (committing)
        updateKeyWindowAndFirstResponder(committing);
    // Read after the focus step, so that an edit ended by that step has its effect before the
    // fills are gathered.
    const QList<FillStyleElement*> fills = fillElements();
    if (fills.isEmpty())
        return false;
    const QList<KMModel*> models = setByPerformingSelector(selectedGraphics(), [](Graphic* graphic) { return graphic->model(); });
    // The batch body borrows fills and change by reference, and some actions' changes borrow a
    // local colour too. It therefore relies on being run before this method returns. Its result is
    // the number of fills changed.
    changeInBatches(models, undoKey, true, [&] {
        for (FillStyleElement* fill : fills)
            change(fill);
        return int(fills.size());
    });
    return true;
}

void FillInspector::fillColorWellAction()
{
    setColor(m_fillColorWell->color(), MorvaneUndoActionName(QStringLiteral("Set Fill Color")));
}

void FillInspector::fillCheckboxAction()
{
    // A partly checked box counts as on, so only a clear box switches the fills off. The kind is
    // left alone, and checking the box again brings the same kind back.
    const bool draws = m_fillCheckbox->checkState() != Qt::Unchecked;
    changeFills(m_fillCheckbox, QStringLiteral("Set Fill"), [draws](FillStyleElement* fill) { fill->setDraws(draws); });
}

// tag is a fill kind code, as setFillTypeOfStyle takes it. Without a sender, the pop-up counts as
// the committing control.
void FillInspector::fillTypeMatrixAction(int tag, QWidget* sender)
{
    changeFills(sender ? sender : m_fillTypePopUp.data(), QStringLiteral("Set Fill Type"),
                [tag](FillStyleElement* fill) { setFillTypeOfStyle(fill, tag); });
}

void FillInspector::middleColorWellAction()
{
    const Color color = m_middleColorWell->color();
    changeFills(m_middleColorWell, QStringLiteral("Set Middle Blend Color"), [&color](FillStyleElement* fill) {
        // Choosing a blend colour or fraction also switches on selected fills that were off.
        // Without this the change would be stored but not seen.
        fill->setDraws(true);
        fill->setMiddleColor(color);
    });
}

void FillInspector::fractionSliderAction()
{
    // The slider runs against the fraction: 25 stores 0.75, and update turns 0.75 back into 25.
    // The two formulas must stay each other's inverse, or the knob would jump after each change.
    const float fraction = 1.0f - float(m_fractionSlider->value()) / kFillFractionSteps;
    changeFills(m_fractionSlider, QStringLiteral("Set Blend Fraction"), [fraction](FillStyleElement* fill) {
        fill->setDraws(true);
        fill->setMiddleFraction(fraction);
    });
}

void FillInspector::gradientColorWellAction()
{
    const Color color = m_gradientColorWell->color();
    changeFills(m_gradientColorWell, QStringLiteral("Set Blend Color"), [&color](FillStyleElement* fill) {
        fill->setDraws(true);
        fill->setGradientColor(color);
    });
}

void FillInspector::swapColorsButtonAction()
{
    changeFills(m_swapColorsButton, QStringLiteral("Reverse Blend"), [](FillStyleElement* fill) {
        // The start colour is kept aside because the next line overwrites it. Each fill swaps its
        // own pair, so a selection with different colours stays different.
        const Color start = fill->color();
        fill->setColor(fill->gradientColor());
        fill->setGradientColor(start);
    });
}

void FillInspector::setCenterPoint(QPointF center)
{
    changeFills(m_centerPointView, QStringLiteral("Set Blend Center"), [center](FillStyleElement* fill) { fill->setGradientCenter(center); });
}

// Sets the blend angle of the selected fills, with the rotation view as the committing control
// except while the angle field has the focus.
void FillInspector::rotateToDegrees(float degrees)
{
    // While the angle is being typed, the field keeps its editing.
    const QWidget* focus = m_rotationView ? m_rotationView->window()->focusWidget() : nullptr;
    const bool typingAngle = focus && focus == m_rotationTextField.data() && m_rotationTextField->hasFocus();
    const float angle = wrappedAngle(degrees);
    // A null control makes changeFills skip the focus step, which would otherwise end the typing
    // in the angle field.
    changeFills(typingAngle ? nullptr : m_rotationView.data(), QStringLiteral("Set Blend Rotation"),
                [angle](FillStyleElement* fill) { fill->setGradientAngle(angle); });
}

// Handles the angle slider and the angle field; other senders change nothing.
void FillInspector::rotationAction(QWidget* sender)
{
    double value = 0;
    if (sender == m_rotationSlider) {
        value = m_rotationSlider->value();
    } else if (sender == m_rotationTextField) {
        value = m_rotationTextField->doubleValue();
    } else {
        return;
    }
    // The slider's right end, 360, is stored as 0, and a typed −90 as 270.
    float angle = wrappedAngle(value);
    const Qt::KeyboardModifiers modifiers = m_rotationSlider->currentEventModifiers() | QGuiApplication::keyboardModifiers();
    // With Shift held, the slider's angle goes to the nearest multiple of kAngleSnap. The new
    // value is wrapped again because rounding can reach the full turn: with a snap of 15, say, 52
    // becomes 45 but 355 becomes 360 and so 0.
    if (sender == m_rotationSlider && modifiers.testFlag(Qt::ShiftModifier))
        angle = wrappedAngle(kAngleSnap * std::rint(angle / kAngleSnap));
    // The angle shows at once, before the canvas's change comes back.
    if (sender == m_rotationView)
        m_rotationTextField->setDoubleValue(angle);
    else
        m_rotationView->setFloatValue(angle);
    // No committing control is named, so a change made from the field doesn't take the focus from
    // it.
    changeFills(nullptr, QStringLiteral("Set Blend Rotation"), [angle](FillStyleElement* fill) { fill->setGradientAngle(angle); });
}

// ---- Refresh --------------------------------------------------------------------------------

void FillInspector::showKind(int code)
{
    m_fillTypePopUp->setImage(previewForKind(code));
}

// Gathers what the selection's fills have in common, recolours the pictures, then sets each
// control. The first fill supplies the values shown and the others are only compared with it. The
// kind with the highest code decides the layout.
void FillInspector::update()
{
    // The controls don't exist until loadNib has run.
    if (!m_fillCheckbox)
        return;
    // The rollback restores m_updating on the early return for an empty selection too.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QList<FillStyleElement*> fills = fillElements();

    Color start = fillEmptyGrey();
    Color end = fillEmptyGrey();
    Color middle = fillEmptyGrey();
    QPointF center;
    float fraction = 0.5f;
    bool firstDraws = false, drawsMixed = false, kindsMixed = false, angleMixed = false, centerMixed = false;
    bool linearSeen = false, radialSeen = false;
    int firstKind = 0, highestKind = 0;
    float firstAngle = 0;
    int shownAngle = 0;
    for (qsizetype i = 0; i < fills.size(); ++i) {
        const FillStyleElement* fill = fills[i];
        const int kind = fillTypeForStyle(fill);
        if (i == 0) {
            firstDraws = kind != NoFill;
            start = fill->color();
            end = fill->gradientColor();
            middle = fill->middleColor();
            firstAngle = fill->gradientAngle();
            // Shown without its fraction: 45.9 appears as 45. firstAngle keeps the full value for
            // comparing the other fills.
            shownAngle = int(std::trunc(firstAngle));
            center = fill->gradientCenter();
            fraction = fill->middleFraction();
            firstKind = kind;
        } else {
            drawsMixed |= (kind != NoFill) != firstDraws;
            kindsMixed |= kind != firstKind;
            angleMixed |= fillAnglesDiffer(fill->gradientAngle(), firstAngle);
            centerMixed |= fill->gradientCenter() != center;
        }
        linearSeen |= kind == LinearBlend || kind == DoubleLinearBlend;
        radialSeen |= kind == RadialBlend || kind == DoubleRadialBlend;
        // The tests below depend on the order of the codes: NoFill, then Solid, then the plain
        // blends with RadialBlend last, then the double blends. With a solid and a radial fill
        // selected, the pane takes the radial layout.
        highestKind = std::max(highestKind, kind);
    }

    // Previews follow the selection's colours; only those a changed colour shows are redrawn.
    FillStyleElement* preview = previewFill(protoShape());
    // Kept in a variable because the block below stores the new colour, after which the comparison
    // would find no change. The blend pictures need the answer further down.
    const bool colorChanged = !KAColor::isSimilarToColor(preview->color(), start);
    if (colorChanged) {
        preview->setFillType(FillStyleElement::SolidFill);
        preview->setColor(start);
        redrawPreview(SolidPreview);
    }
    auto tellWidgets = [&] {
        m_rotationView->setColor(start);
        m_rotationView->setGradientColor(end);
        m_rotationView->setMiddleColor(middle);
        m_centerPointView->setColor(start);
        m_centerPointView->setGradientColor(end);
        m_centerPointView->setMiddleColor(middle);
    };
    tellWidgets();

    if (fills.isEmpty()) {
        m_fillColorWell->setEnabled(false);
        m_fillColorWell->deactivate();
        m_fillColorWell->setColor(start);
        m_fillColorWell->setToolTip(fillLocalized("Fill Color"));
        showKind(Solid);
        m_fillTypePopUp->setEnabled(false);
        m_fillCheckbox->setEnabled(false);
        morvaneSetState(m_fillCheckbox, 0);
        for (ColorWell* well : {m_middleColorWell.data(), m_gradientColorWell.data()}) {
            well->deactivate();
            well->setEnabled(false);
            well->setColor(fillEmptyGrey());
        }
        m_swapColorsButton->setEnabled(false);
        // The middle well and the swap button share one place, so they are switched together, and
        // only if the pane was left in the double-blend layout.
        if (!isInView(m_swapColorsButton)) {
            setInView(m_middleColorWell, false);
            setInView(m_swapColorsButton, true);
        }
        setInView(m_rotationView, true);
        setInView(m_rotationTextField, true);
        setInView(m_centerPointView, false);
        m_fractionSlider->setEnabled(false);
        m_rotationView->setEnabled(false);
        m_rotationTextField->setEnabled(false);
        m_rotationTextField->setStringValue(QString());
        m_centerPointView->setEnabled(false);
        changeColorAsIfEnabledStateWas(m_fillTitle, false);
        m_lastFillType = 0;
        return;
    }

    // A new start colour redraws the five pictures, a new end colour the four blends, and a new
    // middle colour just the two double blends.
    const bool endChanged = colorChanged || !KAColor::isSimilarToColor(preview->gradientColor(), end);
    if (endChanged) {
        preview->setGradientColor(end);
        preview->setFillType(FillStyleElement::LinearFill);
        // Earlier drawing ends with the triple blend switched on, so it must be off for the two
        // plain blends.
        preview->setTripleBlend(false);
        redrawPreview(BlendedPreview);
        preview->setFillType(FillStyleElement::RadialFill);
        redrawPreview(RadialPreview);
    }
    if (endChanged || !KAColor::isSimilarToColor(preview->middleColor(), middle)) {
        preview->setTripleBlend(true);
        preview->setMiddleColor(middle);
        preview->setFillType(FillStyleElement::RadialFill);
        preview->setMiddleFraction(kFillDoubleRadialPreviewFraction);
        redrawPreview(DoubleRadialPreview);
        preview->setFillType(FillStyleElement::LinearFill);
        // The double radial picture uses its own middle fraction, so the usual one is put back
        // before the double linear picture is drawn.
        preview->setMiddleFraction(kFillPreviewFraction);
        redrawPreview(DoubleBlendPreview);
    }
    tellWidgets();

    changeColorAsIfEnabledStateWas(m_fillTitle, true);
    // A canvas background always fills: its check box cannot turn it off.
    const QList<Graphic*> graphics = selectedGraphics();
    // Only the first selected graphic is asked whether it is the background.
    const Graphic* any = graphics.isEmpty() ? nullptr : graphics.first();
    const bool isBackground = any && any->model() && any->model()->backgroundGraphic() == any;
    m_fillCheckbox->setEnabled(!isBackground);
    morvaneSetState(m_fillCheckbox, drawsMixed ? -1 : firstDraws ? 1 : 0);

    // 0 leaves the menu without a check mark when kinds are mixed, and the button then shows the
    // solid picture.
    m_lastFillType = kindsMixed ? 0 : firstKind;
    showKind(kindsMixed ? Solid : firstKind);
    m_fillTypePopUp->update();
    // A selection in which no fill draws has to be switched on with the check box before a kind
    // can be picked.
    m_fillTypePopUp->setEnabled(highestKind > 0);

    // The centre view takes the place of the rotation view and its field when the highest kind is
    // radial, even if linear fills are selected too.
    const bool radialLayout = highestKind == RadialBlend || highestKind == DoubleRadialBlend;
    setInView(m_centerPointView, radialLayout);
    setInView(m_rotationView, !radialLayout);
    setInView(m_rotationTextField, !radialLayout);
    if (highestKind <= Solid) {
        m_rotationView->setEnabled(false);
        m_rotationTextField->setEnabled(false);
        m_fillColorWell->setToolTip(fillLocalized("Fill Color"));
    } else if (radialLayout) {
        m_centerPointView->setTrippleBlend(highestKind == DoubleRadialBlend);
        m_centerPointView->setMiddleFraction(fraction);
        m_fillColorWell->setToolTip(fillLocalized("Beginning Blend Color"));
    } else {
        m_rotationView->setTrippleBlend(highestKind == DoubleLinearBlend);
        m_rotationView->setMiddleFraction(fraction);
        m_fillColorWell->setToolTip(fillLocalized("Beginning Blend Color"));
    }
    const bool doubleBlend = highestKind > RadialBlend;
    setInView(m_swapColorsButton, !doubleBlend);
    setInView(m_middleColorWell, doubleBlend);
    // Rounded, not cut off: a fraction of 0.2 held as a float gives 79.9999997, which must show as
    // 80 and not 79.
    m_fractionSlider->setValue(int(std::lround(kFillFractionSteps - kFillFractionSteps * double(fraction))));
    if (linearSeen) {
        // Mixed angles show as 0. Without a linear fill the field is emptied instead.
        const int angle = angleMixed ? 0 : shownAngle;
        m_rotationTextField->setDoubleValue(angle);
        m_rotationView->setFloatValue(float(angle));
        m_rotationSlider->setValue(angle);
    } else {
        m_rotationTextField->setStringValue(QString());
    }
    // Differing centres show as the point (0, 0).
    m_centerPointView->setCenterPoint(centerMixed ? QPointF() : center);

    // A well whose colour the selection doesn't use shows the empty grey: the end colour when
    // nothing blends, the start colour when nothing draws.
    setColorForWell(highestKind <= Solid ? fillEmptyGrey() : end, m_gradientColorWell);
    setColorForWell(middle, m_middleColorWell);
    setColorForWell(highestKind == NoFill ? fillEmptyGrey() : start, m_fillColorWell);

    // Can stay enabled for each kind, since the layout above shows this well only for double
    // blends.
    m_middleColorWell->setEnabled(true);
    m_fillColorWell->setEnabled(highestKind > NoFill);
    // Goes by whether a linear fill was seen, not by the highest kind. This overrides the settings
    // made in the layout branches above.
    m_rotationView->setEnabled(linearSeen);
    m_rotationTextField->setEnabled(linearSeen);
    m_centerPointView->setEnabled(radialSeen);
    const bool blend = highestKind > Solid;
    m_fractionSlider->setEnabled(blend);
    m_gradientColorWell->setEnabled(blend);
    m_swapColorsButton->setEnabled(blend);
}
