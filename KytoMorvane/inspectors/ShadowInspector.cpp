/*
 * Builds a pane that shows and edits the shadows of the inspected graphics. loadNib builds the
 * controls and connects their signals to the action methods, update fills the controls from the
 * shadows, and the actions send new values back. Offset, blur and placement go through
 * changeShadows, which makes one batch of the edit; on/off and colour go through setState and
 * setColor. The flag m_updating is shared by both directions: while it is set, a control moved by
 * code writes nothing back. The first shadow supplies the values shown, and the others are
 * compared with it to find mixed settings.
 */
#include "inspectors/ShadowInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/UnitTextField.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "AppKit/ColorWell.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Looks the text up under one translation context shared by the whole pane; Qt returns the text
// itself when no translation is installed.
QString shadowLocalized(const char* text) { return QCoreApplication::translate("ShadowInspector", text); }

} // namespace

ShadowInspector::ShadowInspector() = default;

ShadowInspector::~ShadowInspector() = default;

void ShadowInspector::registerInspectorClass()
{
    // The registry is given a factory, not an instance, so each call of it makes a fresh
    // inspector.
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("ShadowInspector"), [] { return Ref<KIInspector>(makeRef<ShadowInspector>()); });
}

QString ShadowInspector::label() const { return shadowLocalized("Shadow"); }

QString ShadowInspector::styleElementName() const { return ShadowElementName; }

bool ShadowInspector::mayInspectObject(const KIInspectedObject& object) const
{
    // A canvas's background casts no shadow the user could see.
    if (isCanvasBackgroundGraphic(dynamic_cast<const Graphic*>(object.object.get())))
        return false;
    // Everything but a canvas background is left to the base class to judge.
    return StylishInspectorPanel::mayInspectObject(object);
}

void ShadowInspector::inspectObjects(const KIInspectedObjects& objects)
{
    // Backgrounds are taken out before the base class sees the list, in step with
    // mayInspectObject. With a canvas and a shape inspected together, the base class is handed the
    // shape without the background.
    StylishInspectorPanel::inspectObjects(withoutCanvasBackgroundGraphics(objects));
}

float ShadowInspector::blurRadiusForSliderValue(double value)
{
    // The minimum stands for no blur and does not follow the curve: -2 gives 0, not 2^-2 = 0.25.
    // Above it each unit doubles the radius, so 3 gives 8 points and 6 gives 64.
    return value > kSliderMinimum ? float(std::exp2(value)) : 0.0f;
}

double ShadowInspector::sliderValueForBlurRadius(float radius)
{
    // The inverse of blurRadiusForSliderValue; zero has no logarithm and so maps to the minimum.
    // The result is not limited here: a radius of 100 gives about 6.64, which QSlider then holds
    // at its own maximum when update sets it.
    return radius > 0 ? std::log2(double(radius)) : double(kSliderMinimum);
}

double ShadowInspector::sliderValue() const
{
    // The slider holds whole steps, so 250 reads as 2.5 units. Without a slider the answer is the
    // minimum, which means no blur.
    return m_shadowRadiusSlider ? double(m_shadowRadiusSlider->value()) / kSliderStepsPerUnit : kSliderMinimum;
}

// ---- The view -------------------------------------------------------------------------------

void ShadowInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Shadow"));
    m_shadowCheckbox = new QCheckBox(shadowLocalized("Shadow"), view);
    m_shadowColorWell = new ColorWell(view);
    m_shadowColorWell->setToolTip(shadowLocalized("Shadow Color"));
    m_shadowVectorView = new KMShadowVectorView(view);
    m_shadowVectorView->setToolTip(shadowLocalized("Drag to place the shadow"));
    // The pad reports a new offset by calling setShadowVector on its target, which is why loadNib
    // makes no connection for it.
    m_shadowVectorView->setTarget(this);
    auto* xLabel = new QLabel(QStringLiteral("x:"), view);
    auto* yLabel = new QLabel(QStringLiteral("y:"), view);
    auto* comma = new QLabel(QStringLiteral(","), view);
    auto* xField = new UnitTextField(view);
    auto* yField = new UnitTextField(view);
    for (UnitTextField* field : {xField, yField})
        field->setMaximumWidth(64);
    // The two fields and their labels are handed to the pad, so they must exist before this call;
    // loadNib connects neither field itself.
    m_shadowVectorView->setFields(xField, yField, xLabel, yLabel, comma);
    m_fuzzyTextField = new QLabel(shadowLocalized("Blur:"), view);
    m_shadowRadiusSlider = new QSlider(Qt::Horizontal, view);
    // In steps the range is -200 to 600.
    m_shadowRadiusSlider->setRange(kSliderMinimum * kSliderStepsPerUnit, kSliderMaximum * kSliderStepsPerUnit);
    // A single step is 25, a quarter of a unit, and multiplies the radius by about 1.19; a page
    // step is a whole unit and doubles it.
    m_shadowRadiusSlider->setSingleStep(kSliderStepsPerUnit / 4);
    m_shadowRadiusSlider->setPageStep(kSliderStepsPerUnit);
    m_sharpShadow = new QPushButton(shadowLocalized("Sharper"), view);
    m_fuzzyShadow = new QPushButton(shadowLocalized("Blurrier"), view);
    // Tag and column agree here: update selects by tag, while shadowMatrixAction reads the column.
    // Reordering the two cells would swap what a click writes.
    m_shadowMatrix = new KMTagMatrix(1, 2, {{shadowLocalized("Beneath Its Graphic"), 0}, {shadowLocalized("Beneath All"), 1}}, view);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_shadowCheckbox);
    top->addStretch();
    top->addWidget(m_shadowColorWell);
    layout->addLayout(top);
    auto* offset = new QHBoxLayout;
    offset->addWidget(m_shadowVectorView);
    auto* fields = new QGridLayout;
    fields->addWidget(xLabel, 0, 0);
    fields->addWidget(xField, 0, 1);
    fields->addWidget(comma, 0, 2);
    fields->addWidget(yLabel, 1, 0);
    fields->addWidget(yField, 1, 1);
    offset->addLayout(fields);
    offset->addStretch();
    layout->addLayout(offset);
    auto* blur = new QHBoxLayout;
    blur->addWidget(m_fuzzyTextField);
    blur->addWidget(m_sharpShadow);
    blur->addWidget(m_shadowRadiusSlider, 1);
    blur->addWidget(m_fuzzyShadow);
    layout->addLayout(blur);
    layout->addWidget(m_shadowMatrix);
    layout->addStretch();
    // Must come before loadNib makes its connections, since they use the inspection view as their
    // context.
    setInspectionView(view);
}

bool ShadowInspector::loadNib(const QString&)
{
    buildView();
    // With the view as context, Qt drops these connections when the view is destroyed.
    QObject* context = inspectionView();
    QObject::connect(m_shadowCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { shadowCheckboxAction(); }));
    QObject::connect(m_shadowColorWell, &ColorWell::colorChosen, context, unlessUpdating(m_updating, [this] { shadowColorWellAction(); }));
    // QSlider sends valueChanged for changes made by code as well as by the user, so the
    // m_updating guard is essential here: without it, a refresh would write a blur back into the
    // document.
    QObject::connect(m_shadowRadiusSlider, &QSlider::valueChanged, context,
                     unlessUpdating(m_updating, [this] { shadowRadiusSliderAction(m_shadowRadiusSlider); }));
    QObject::connect(m_sharpShadow, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { shadowRadiusSliderAction(m_sharpShadow); }));
    QObject::connect(m_fuzzyShadow, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { shadowRadiusSliderAction(m_fuzzyShadow); }));
    QObject::connect(m_shadowMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { shadowMatrixAction(); }));
    return true;
}

void ShadowInspector::awakeFromNib()
{
    StylishInspectorPanel::awakeFromNib();
    // The pad's offsets are canvas points, shown as points whatever the canvas's units.
    Ref<KMScale> points = makeRef<KMScale>();
    points->setScaleString(QStringLiteral("1pt=1pt"), false);
    m_shadowVectorView->setScale(points.get());
}

// ---- Refresh --------------------------------------------------------------------------------

QList<ShadowStyleElement*> ShadowInspector::shadowElements() const
{
    QList<ShadowStyleElement*> shadows;
    const QList<StyleElement*> elements = styleElements();
    shadows.reserve(elements.size());
    // Elements that are not shadows are left out, so the callers need no null checks.
    for (StyleElement* element : elements)
        if (auto* shadow = dynamic_cast<ShadowStyleElement*>(element))
            shadows.append(shadow);
    return shadows;
}

void ShadowInspector::update()
{
    // Before loadNib has run there are no controls to fill.
    if (!m_shadowCheckbox)
        return;
    // The rollback restores the former value on every way out, including the early return for an
    // empty list.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QList<ShadowStyleElement*> shadows = shadowElements();
    // With no shadow to show, every control is cleared or disabled, and the method must stop here
    // because the code below takes the first shadow.
    if (shadows.isEmpty()) {
        m_shadowMatrix->deselectAllCells();
        m_shadowMatrix->setEnabled(false);
        morvaneSetState(m_shadowCheckbox, 0);
        m_shadowCheckbox->setEnabled(false);
        m_shadowColorWell->setEnabled(false);
        m_shadowColorWell->deactivate();
        m_shadowColorWell->setColor(Color::colorWithCalibratedWhite(kEmptyGrey));
        for (QWidget* control : {static_cast<QWidget*>(m_shadowRadiusSlider.data()), static_cast<QWidget*>(m_sharpShadow.data()),
                                 static_cast<QWidget*>(m_fuzzyShadow.data())})
            control->setEnabled(false);
        m_shadowVectorView->setEnabledPad(false);
        changeColorAsIfEnabledStateWas(m_fuzzyTextField, false);
        return;
    }

    const ShadowStyleElement* first = shadows.first();
    const bool draws = first->draws();
    const Color color = first->color();
    const QPointF vector = first->shadowVector();
    const float fuzziness = first->fuzziness();
    const bool beneath = first->drawImmediatelyBeneath();
    bool drawsMixed = false, colorMixed = false, vectorMixed = false, beneathMixed = false;
    // Starts at the second shadow, so a single one never counts as mixed. Blur is not compared:
    // the slider shows the radius of the first shadow.
    for (qsizetype i = 1; i < shadows.size(); ++i) {
        const ShadowStyleElement* shadow = shadows[i];
        drawsMixed |= shadow->draws() != draws;
        colorMixed |= !(shadow->color() == color);
        vectorMixed |= shadow->shadowVector() != vector;
        beneathMixed |= shadow->drawImmediatelyBeneath() != beneath;
    }
    // If the first shadow is off but a later one is on, drawsMixed is set and the controls stay
    // usable.
    const bool someOn = draws || drawsMixed;

    if (someOn) {
        m_shadowMatrix->setEnabled(true);
        // Neither cell has the tag -1, which stands for mixed placement.
        m_shadowMatrix->selectCellWithTag(beneathMixed ? -1 : beneath ? 0 : 1);
    } else {
        m_shadowMatrix->deselectAllCells();
        m_shadowMatrix->setEnabled(false);
    }
    morvaneSetState(m_shadowCheckbox, drawsMixed ? -1 : draws ? 1 : 0);
    m_shadowVectorView->setIsMultiple(vectorMixed);
    setColorForWell(colorMixed ? Color::whiteColor() : color, m_shadowColorWell);
    // A radius of 8 points gives 3 units and so 300 steps; rounding picks the nearest step, and
    // the guard keeps that rounded value out of the document.
    m_shadowRadiusSlider->setValue(int(std::lround(sliderValueForBlurRadius(fuzziness) * kSliderStepsPerUnit)));
    m_shadowVectorView->setShadowVector(vector);

    m_shadowVectorView->setEnabledPad(someOn);
    for (QWidget* control : {static_cast<QWidget*>(m_shadowColorWell.data()), static_cast<QWidget*>(m_shadowRadiusSlider.data()),
                             static_cast<QWidget*>(m_sharpShadow.data()), static_cast<QWidget*>(m_fuzzyShadow.data())})
        control->setEnabled(someOn);
    changeColorAsIfEnabledStateWas(m_fuzzyTextField, someOn);
    m_shadowCheckbox->setEnabled(true);
}

// ---- Write-back -----------------------------------------------------------------------------

template <typename Change>
bool ShadowInspector::changeShadows(QWidget* committing, const QString& undoKey, Change change)
{
    // Runs before the shadows are gathered, so that a pending edit is dealt with first and the
    // list is read afterwards.
    if (committing)
        updateKeyWindowAndFirstResponder(committing);
    const QList<ShadowStyleElement*> shadows = shadowElements();
    if (shadows.isEmpty())
        return false;
    QList<KMModel*> models;
    // A shadow without a canvas adds nothing, and neighbouring shadows of the same canvas add it
    // once.
    for (ShadowStyleElement* shadow : shadows)
        if (KMModel* model = shadow->graphModel(); model && (models.isEmpty() || models.last() != model))
            models.append(model);
    // All shadows change inside one batch under the same undo key.
    return changeInBatch(models, undoKey, [&] {
        for (ShadowStyleElement* shadow : shadows)
            change(shadow);
        return true;
    });
}

void ShadowInspector::shadowCheckboxAction()
{
    updateKeyWindowAndFirstResponder(m_shadowCheckbox);
    // A click leaves the box on or off; the mixed state is the pane's to show only.
    setState(m_shadowCheckbox->checkState() == Qt::Checked ? 1 : 0, MorvaneUndoActionName(QStringLiteral("Set Shadow Color")));
}

void ShadowInspector::shadowColorWellAction()
{
    updateKeyWindowAndFirstResponder(m_shadowColorWell);
    setColor(m_shadowColorWell->color(), MorvaneUndoActionName(QStringLiteral("Set Shadow Color")));
    setNeedsUpdate();
}

void ShadowInspector::setShadowVector(QPointF vector)
{
    changeShadows(nullptr, QStringLiteral("Shadow Vector"), [vector](ShadowStyleElement* shadow) { shadow->setShadowVector(vector); });
}

void ShadowInspector::shadowRadiusSliderAction(QWidget* sender)
{
    updateKeyWindowAndFirstResponder(sender);
    {
        // The step moves the slider without sending its own action.
        QScopedValueRollback<bool> stepping(m_updating, true);
        // One press moves a full unit, halving or doubling the radius: from 8 points to 4 or 16.
        // Near an end the move is cut short, so sharpening from -150 steps stops at -200 and
        // removes the blur.
        if (sender == m_sharpShadow)
            m_shadowRadiusSlider->setValue(std::max(m_shadowRadiusSlider->value() - kSliderStepsPerUnit, m_shadowRadiusSlider->minimum()));
        else if (sender == m_fuzzyShadow)
            m_shadowRadiusSlider->setValue(std::min(m_shadowRadiusSlider->value() + kSliderStepsPerUnit, m_shadowRadiusSlider->maximum()));
    }
    // The slider and both buttons meet here, and the radius is written once. Had the step sent its
    // own action, the same edit would be made twice.
    const float radius = blurRadiusForSliderValue(sliderValue());
    changeShadows(nullptr, QStringLiteral("Shadow Fuzziness"), [radius](ShadowStyleElement* shadow) { shadow->setFuzziness(radius); });
}

void ShadowInspector::shadowMatrixAction()
{
    updateKeyWindowAndFirstResponder(m_shadowMatrix);
    const int column = m_shadowMatrix->selectedColumn();
    // No column is selected when the placement is mixed or nothing draws, and then there is no
    // choice to write.
    if (column < 0)
        return;
    const bool beneath = column == 0;
    changeShadows(nullptr, QStringLiteral("Shadow"), [beneath](ShadowStyleElement* shadow) { shadow->setDrawImmediatelyBeneath(beneath); });
}

void ShadowInspector::immediatelyBelowCheckboxAction(bool beneath)
{
    // Sets the same property as shadowMatrixAction, but under its own undo key and with the choice
    // passed in instead of read from the cells.
    changeShadows(nullptr, QStringLiteral("Shadow Below"), [beneath](ShadowStyleElement* shadow) { shadow->setDrawImmediatelyBeneath(beneath); });
}
