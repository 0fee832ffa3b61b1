/*
 * Shows and edits the geometry of the selected graphics: position, size, rotation, flips, and the
 * placement of line labels. A refresh walks the unlocked graphics, takes the first one's values
 * and marks those that others contradict, then fills the controls with m_updating raised. User
 * input runs the other way: an action reads its control, computes a value and applies it to the
 * selection through changeInBatch() under an undo name. Positions are shown relative to the canvas
 * origin and converted back on entry. The controls must be built by loadNib() before
 * awakeFromNib() sets them up.
 */
#include "inspectors/PositionInspector.h"

#include "inspectors/InspectorBatch.h"
#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"

#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/SolidGraphic.h"
#include "lines/KMLabelConnection.h"

#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kGeometryFullTurn = 360; // degrees
// Written into a field whose graphics differ; dimensionTextFieldAction() recognises it, so
// committing such a field untouched changes nothing.
const QString kGeometryMixedMarker = QStringLiteral("--");

QString positionLocalized(const char* text) { return QCoreApplication::translate("PositionInspector", text); }

// Falls back to (0, 0) for a graphic that belongs to no canvas, the same fallback update() uses
// when it shows positions.
QPointF canvasOriginOf(const Graphic* graphic)
{
    const KMModel* model = graphic->model();
    return model ? model->canvasOrigin() : QPointF();
}

bool isFiniteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

PositionInspector::PositionInspector() = default;

PositionInspector::~PositionInspector() = default;

void PositionInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("PositionInspector"), [] { return Ref<KIInspector>(makeRef<PositionInspector>()); });
}

// A canvas is accepted although it is no graphic. The background graphic has to be refused before
// the base class is asked, since it is a Graphic like the others.
bool PositionInspector::mayInspectObject(const KIInspectedObject& object) const
{
    if (object.as<KMModel>())
        return true;
    if (isCanvasBackgroundGraphic(dynamic_cast<const Graphic*>(object.object.get())))
        return false;
    return InspectorPanel::mayInspectObject(object);
}

// Background graphics are taken out before the base class gets the list, in keeping with
// mayInspectObject().
void PositionInspector::inspectObjects(const KIInspectedObjects& objects)
{
    InspectorPanel::inspectObjects(withoutCanvasBackgroundGraphics(objects));
}

// One unlocked graphic that accepts bounds is enough to keep the pane lit. An empty list, or one
// holding only canvases, dims it.
std::optional<bool> PositionInspector::shouldBeDimmedForObjects(const KIInspectedObjects& objects) const
{
    for (const KIInspectedObject& object : objects)
        if (const auto* graphic = dynamic_cast<const Graphic*>(object.object.get()); graphic && !graphic->isLocked() && graphic->canSetBounds())
            return false;
    return true;
}

// Computes new absolute bounds from one entry. Positions are handled relative to origin: with x
// 120 and origin 100, an entry of 10 gives 110, and so does 0.5 as percent, because 20 is halved
// to 10 before the origin is added back. percent is a fraction and takes precedence over value.
// Width and height are independent of the origin, and changing them leaves the top left corner in
// place.
std::optional<QRectF> PositionInspector::boundsForEntry(const QRectF& bounds, QPointF origin, Dimension dimension, double value,
                                                        std::optional<double> percent, bool lockAspect)
{
    QRectF b = bounds;
    qreal rx = b.x() - origin.x();
    qreal ry = b.y() - origin.y();
    double v = value;
    switch (dimension) {
    case Dimension::Height:
        if (percent)
            v = *percent * b.height();
        // A line lying flat has no height to scale from: its width stays.
        if (lockAspect && b.height() != 0)
            b.setWidth(v / b.height() * b.width());
        // Has to follow the width, which is scaled by the old height: 200 by 100 with a height of
        // 50 gives 50 / 100 * 200 = 100 first, then the height becomes 50.
        b.setHeight(v);
        break;
    case Dimension::Width:
        if (percent)
            v = *percent * b.width();
        // An upright line has no width to scale from, so its height stays and the division by zero
        // is avoided.
        if (lockAspect && b.width() != 0)
            b.setHeight(v / b.width() * b.height());
        b.setWidth(v);
        break;
    case Dimension::X:
        rx = percent ? *percent * rx : v;
        break;
    case Dimension::Y:
        ry = percent ? *percent * ry : v;
        break;
    }
    const QRectF result(rx + origin.x(), ry + origin.y(), b.width(), b.height());
    // Catches NaN and infinity whether they came from the entry or from the scaling; the caller
    // then leaves that graphic as it was.
    if (!isFiniteRect(result))
        return std::nullopt;
    return result;
}

// Brings an angle into one turn: 450 becomes 90, -90 becomes 270, and 360 becomes 0. An entry that
// is not finite counts as 0.
double PositionInspector::rotationForEntry(double degrees, bool snap)
{
    if (!std::isfinite(degrees))
        return 0;
    // fmod keeps the sign of its first argument, so -450 leaves -90 here and needs the full turn
    // added below.
    double a = std::fmod(degrees, kGeometryFullTurn);
    if (a < 0)
        a += kGeometryFullTurn;
    // A tiny negative angle such as -1e-20 rounds to exactly 360 when the turn is added, and is
    // folded to 0 here.
    if (a >= kGeometryFullTurn)
        a = 0;
    // Rounds to the nearest multiple of kRotationSnap, so the angle may move up as well as down.
    if (snap)
        a = kRotationSnap * std::round(a / kRotationSnap);
    return a;
}

QList<KMModel*> PositionInspector::modelsOf(const QList<Graphic*>& graphics)
{
    return canvasesOfGraphics(graphics);
}

// ---- The view -------------------------------------------------------------------------------

void PositionInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Position"));
    auto field = [view](const QString& tip) {
        auto* made = new UnitTextField(view);
        made->setMaximumWidth(90);
        made->setToolTip(tip);
        return made;
    };
    m_xTextField = field(positionLocalized("Horizontal position"));
    m_yTextField = field(positionLocalized("Vertical position"));
    m_widthTextField = field(positionLocalized("Width, or a percentage of it"));
    m_heightTextField = field(positionLocalized("Height, or a percentage of it"));
    m_xTextFieldLabel = new QLabel(positionLocalized("X:"), view);
    m_yTextFieldLabel = new QLabel(positionLocalized("Y:"), view);
    m_widthTextFieldLabel = new QLabel(positionLocalized("Width:"), view);
    m_heightTextFieldLabel = new QLabel(positionLocalized("Height:"), view);
    m_aspectRatioSwitch = new QCheckBox(positionLocalized("Keep proportions"), view);
    m_rotationSlider = new KMSnappingSliderCell(Qt::Horizontal, view);
    // Whole degrees only: a rotation of 12.4 puts the slider at 12 while the text field carries
    // the fraction. The right end, 360, is applied as 0 by rotationForEntry().
    m_rotationSlider->setRange(0, int(kGeometryFullTurn));
    m_rotationSlider->setTickInterval(int(kRotationSnap));
    m_rotationSlider->setToolTip(positionLocalized("Rotation"));
    m_rotationTextField = new KMTextField(view);
    m_rotationTextField->setMaximumWidth(56);
    m_rotationTextField->setToolTip(positionLocalized("Rotation"));
    m_flipHorizontallyButton = new QPushButton(positionLocalized("Flip Horizontally"), view);
    m_flipVerticallyButton = new QPushButton(positionLocalized("Flip Vertically"), view);
    // Checkable so that update() can show a flipped selection as a pressed button. The checked
    // state is for display; flip() does not read it.
    for (QPushButton* button : {m_flipHorizontallyButton.data(), m_flipVerticallyButton.data()})
        button->setCheckable(true);
    m_labelPositionTitleTextField = new QLabel(positionLocalized("Label position:"), view);
    m_labelOffsetTitleTextField = new QLabel(positionLocalized("Label offset:"), view);
    m_labelPositionSlider = new QSlider(Qt::Horizontal, view);
    // The steps stand for a label position from 0 to 1: update() multiplies by kLabelPositionSteps
    // and labelPositionSliderAction() divides by it, so both must use the same constant.
    m_labelPositionSlider->setRange(0, kLabelPositionSteps);
    m_labelOffsetSlider = new QSlider(Qt::Horizontal, view);
    // Offsets are used unscaled and can lie on either side of zero.
    m_labelOffsetSlider->setRange(-kLabelOffsetRange, kLabelOffsetRange);
    m_orientationPopUp = new QComboBox(view);
    // The item indexes are the labels' rotation types.
    for (const char* title : {"Horizontal", "Vertical", "Parallel", "Perpendicular", "As Rotated"})
        m_orientationPopUp->addItem(positionLocalized(title));

    auto* layout = new QVBoxLayout(view);
    auto* bounds = new QGridLayout;
    bounds->addWidget(m_xTextFieldLabel, 0, 0);
    bounds->addWidget(m_xTextField, 0, 1);
    bounds->addWidget(m_yTextFieldLabel, 0, 2);
    bounds->addWidget(m_yTextField, 0, 3);
    bounds->addWidget(m_widthTextFieldLabel, 1, 0);
    bounds->addWidget(m_widthTextField, 1, 1);
    bounds->addWidget(m_heightTextFieldLabel, 1, 2);
    bounds->addWidget(m_heightTextField, 1, 3);
    layout->addLayout(bounds);
    layout->addWidget(m_aspectRatioSwitch);
    auto* rotation = new QHBoxLayout;
    rotation->addWidget(new QLabel(positionLocalized("Rotation:"), view));
    rotation->addWidget(m_rotationSlider, 1);
    rotation->addWidget(m_rotationTextField);
    layout->addLayout(rotation);
    auto* flips = new QHBoxLayout;
    flips->addWidget(m_flipHorizontallyButton);
    flips->addWidget(m_flipVerticallyButton);
    layout->addLayout(flips);
    auto* labels = new QGridLayout;
    labels->addWidget(m_labelPositionTitleTextField, 0, 0);
    labels->addWidget(m_labelPositionSlider, 0, 1);
    labels->addWidget(m_labelOffsetTitleTextField, 1, 0);
    labels->addWidget(m_labelOffsetSlider, 1, 1);
    labels->addWidget(m_orientationPopUp, 2, 1);
    layout->addLayout(labels);
    layout->addStretch();
    setInspectionView(view);
}

// The name is ignored, since the view is built in code. The connections come after buildView()
// because they need its controls.
bool PositionInspector::loadNib(const QString&)
{
    buildView();
    // Serves as the context object of the connections, so Qt drops them when the view is
    // destroyed.
    QObject* context = inspectionView();
    for (UnitTextField* field : {m_xTextField.data(), m_yTextField.data(), m_widthTextField.data(), m_heightTextField.data()})
        QObject::connect(field, &UnitTextField::action, context, unlessUpdating(m_updating, [this, field] { dimensionTextFieldAction(field); }));
    QObject::connect(m_flipHorizontallyButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { flipHorizontally(); }));
    QObject::connect(m_flipVerticallyButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { flipVertically(); }));
    // QSlider sends valueChanged for setValue() calls as well as for drags. Without the m_updating
    // guard a mere refresh would write the rounded slider values back into the graphics.
    QObject::connect(m_rotationSlider, &QSlider::valueChanged, context, unlessUpdating(m_updating, [this] { rotationAction(m_rotationSlider); }));
    QObject::connect(m_rotationTextField, &KMTextField::action, context, unlessUpdating(m_updating, [this] { rotationAction(m_rotationTextField); }));
    QObject::connect(m_labelPositionSlider, &QSlider::valueChanged, context, unlessUpdating(m_updating, [this] { labelPositionSliderAction(); }));
    QObject::connect(m_labelOffsetSlider, &QSlider::valueChanged, context, unlessUpdating(m_updating, [this] { labelOffsetSliderAction(); }));
    // activated is sent only when the user picks an item, unlike currentIndexChanged, which would
    // also follow the setCurrentIndex() call in update().
    QObject::connect(m_orientationPopUp, &QComboBox::activated, context, unlessUpdating(m_updating, [this] { orientationPopUpAction(); }));
    return true;
}

void PositionInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    // Sizes must be positive and may be typed as percentages. The X and Y fields are left at their
    // defaults, since a position may well be zero or negative.
    for (UnitTextField* field : {m_widthTextField.data(), m_heightTextField.data()}) {
        field->allowNegativeNumbers(false);
        field->allowZero(false);
        field->allowPercentages(true);
    }
}

// ---- Refresh --------------------------------------------------------------------------------

void PositionInspector::update()
{
    // Before loadNib() there are no controls to fill.
    if (!m_xTextField)
        return;
    // Raised for the whole refresh and restored on every way out, so that values set below are not
    // taken for user input.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QList<Graphic*> graphics = selectedGraphics();

    // The scale of the inspected canvas comes first; failing that, the loop takes it from the
    // first unlocked graphic whose canvas supplies one.
    KMScale* scale = nullptr;
    if (KMModel* model = graphModel())
        scale = model->displayScale();

    float labelPosition = 0.5f, labelOffset = 0.5f;
    qint32 labelRotationType = 0;
    int labelCount = 0, boundsCount = 0, rotationCount = 0;
    QRectF first;
    bool xMixed = false, yMixed = false, widthMixed = false, heightMixed = false;
    bool flippedH = false, flippedV = false, flipHMixed = false, flipVMixed = false;
    float rotation = 0;
    bool rotationMixed = false;
    // The first graphic that counts supplies the values shown, and later ones can only raise the
    // mixed flags. Locked graphics are left out because the edits skip them too, so a locked
    // graphic with another width does not make the width mixed.
    for (Graphic* graphic : graphics) {
        if (graphic->isLocked())
            continue;
        KMModel* model = graphic->model();
        if (!scale && model)
            scale = model->displayScale();
        // Stands before the canSetBounds() test, so a label whose bounds cannot be set still
        // enables the label controls. With several labels the first one's values are shown,
        // without any mixed marker.
        if (graphic->isLineLabel()) {
            if (const auto* solid = dynamic_cast<const SolidGraphic*>(graphic); solid && solid->labelConnection()) {
                const KMLabelConnection* label = solid->labelConnection();
                if (labelCount == 0) {
                    labelPosition = label->position();
                    labelOffset = label->offset();
                    labelRotationType = label->rotationType();
                }
                ++labelCount;
            }
        }
        if (!graphic->canSetBounds())
            continue;
        const QPointF origin = model ? model->canvasOrigin() : QPointF();
        // Bounds at x 120 on a canvas with origin 100 are shown as 20; boundsForEntry() adds the
        // origin again on entry.
        const QRectF b = graphic->bounds().translated(-origin);
        const auto* magnetic = dynamic_cast<const KMMagneticGraphic*>(graphic);
        if (boundsCount == 0) {
            first = b;
            flippedH = magnetic && magnetic->isFlippedHorizontally();
            flippedV = magnetic && magnetic->isFlippedVertically();
        } else {
            xMixed |= b.x() != first.x();
            yMixed |= b.y() != first.y();
            widthMixed |= b.width() != first.width();
            heightMixed |= b.height() != first.height();
            if (magnetic) {
                flipHMixed |= magnetic->isFlippedHorizontally() != flippedH;
                flipVMixed |= magnetic->isFlippedVertically() != flippedV;
            } else {
                // A graphic that is not magnetic has no flip state to compare, so both buttons end
                // up unpressed.
                flipHMixed = flipVMixed = true;
            }
        }
        ++boundsCount;
        // Counted apart from the bounds: the first graphic that can rotate sets the angle to
        // compare with, even if graphics that cannot rotate came before it.
        if (graphic->canRotate()) {
            if (rotationCount == 0)
                rotation = graphic->rotation();
            else
                rotationMixed |= graphic->rotation() != rotation;
            ++rotationCount;
        }
    }

    const bool labels = labelCount > 0;
    for (QWidget* control : {static_cast<QWidget*>(m_labelPositionSlider.data()), static_cast<QWidget*>(m_labelOffsetSlider.data()),
                             static_cast<QWidget*>(m_orientationPopUp.data())})
        control->setEnabled(labels);
    changeColorAsIfEnabledStateWas(m_labelPositionTitleTextField, labels);
    changeColorAsIfEnabledStateWas(m_labelOffsetTitleTextField, labels);
    // Rounded, not cut off: a position stored as a float can come back slightly below its step,
    // and truncation would then move the slider one step down.
    m_labelPositionSlider->setValue(int(std::lround(double(labelPosition) * kLabelPositionSteps)));
    m_labelOffsetSlider->setValue(int(std::lround(labelOffset)));
    // A rotation type without an item selects nothing (-1), which orientationPopUpAction()
    // ignores.
    m_orientationPopUp->setCurrentIndex(labelRotationType >= 0 && labelRotationType < m_orientationPopUp->count() ? labelRotationType : -1);

    // Two labels give 2 bounds and 2 labels, so X and Y go blank and disabled while width and
    // height stay editable. Adding an ordinary shape makes it 3 against 2 and the position fields
    // come back. A selection without settable bounds lands here too.
    const bool onlyLabels = boundsCount == 0 || boundsCount == labelCount;
    if (onlyLabels) {
        changeColorAsIfEnabledStateWas(m_xTextFieldLabel, false);
        changeColorAsIfEnabledStateWas(m_yTextFieldLabel, false);
        for (UnitTextField* field : {m_xTextField.data(), m_yTextField.data()}) {
            field->setStringValue(QString());
            field->setEnabled(false);
        }
    }
    if (rotationCount == 0) {
        m_rotationTextField->setStringValue(QString());
        m_rotationTextField->setEnabled(false);
        m_rotationSlider->setValue(0);
        m_rotationSlider->setEnabled(false);
    }
    // Fills one dimension field: widths of 10 and 10 show 10, while 10 and 12 show the marker. The
    // field stays enabled when mixed, so that one entry can give all of them the same value.
    auto show = [scale](UnitTextField* field, QLabel* label, bool mixed, qreal value) {
        changeColorAsIfEnabledStateWas(label, true);
        field->setEnabled(true);
        field->setScale(scale);
        if (mixed)
            field->setStringValue(kGeometryMixedMarker);
        else
            field->setFloatValue(float(value));
    };
    if (boundsCount > 0) {
        m_aspectRatioSwitch->setEnabled(true);
        if (!onlyLabels) {
            show(m_xTextField, m_xTextFieldLabel, xMixed, first.x());
            show(m_yTextField, m_yTextFieldLabel, yMixed, first.y());
        }
        show(m_widthTextField, m_widthTextFieldLabel, widthMixed, first.width());
        show(m_heightTextField, m_heightTextFieldLabel, heightMixed, first.height());
        if (rotationCount > 0) {
            m_rotationTextField->setEnabled(true);
            // Mixed rotations leave the field blank but enabled: a typed angle then applies to
            // all, while the blank itself is ignored by rotationAction(). The slider is disabled
            // and rests at the first angle found.
            if (rotationMixed) {
                m_rotationSlider->setEnabled(false);
                m_rotationTextField->setStringValue(QString());
            } else {
                m_rotationSlider->setEnabled(true);
                m_rotationTextField->setDoubleValue(rotation);
            }
            m_rotationSlider->setValue(int(std::lround(rotation)));
        }
        m_flipHorizontallyButton->setEnabled(true);
        m_flipVerticallyButton->setEnabled(true);
        // Pressed only when the graphics agree on being flipped; a mixed selection looks the same
        // as an unflipped one.
        m_flipHorizontallyButton->setChecked(!flipHMixed && flippedH);
        m_flipVerticallyButton->setChecked(!flipVMixed && flippedV);
    } else {
        // Nothing selected can take bounds, so sizes, proportions and flips are all switched off.
        // X, Y and the rotation were already cleared above.
        m_aspectRatioSwitch->setEnabled(false);
        changeColorAsIfEnabledStateWas(m_widthTextFieldLabel, false);
        changeColorAsIfEnabledStateWas(m_heightTextFieldLabel, false);
        for (UnitTextField* field : {m_widthTextField.data(), m_heightTextField.data()}) {
            field->setStringValue(QString());
            field->setEnabled(false);
        }
        for (QPushButton* button : {m_flipHorizontallyButton.data(), m_flipVerticallyButton.data()}) {
            button->setEnabled(false);
            button->setChecked(false);
        }
    }
}

// ---- Write-back -----------------------------------------------------------------------------

void PositionInspector::dimensionTextFieldAction(UnitTextField* sender)
{
    if (!sender)
        return;
    const QString text = sender->text().trimmed();
    // The marker means the field was committed without a new entry.
    if (text == kGeometryMixedMarker)
        return;
    std::optional<double> percent;
    double value = 0;
    // The text before the percent sign is read in the user's locale first and in the C locale if
    // that fails, so 12,5% can be read where the comma is the decimal sign and 12.5% still has a
    // chance there. Either way it becomes the fraction 0.125. Zero and unreadable percentages
    // leave percent empty, and the field's own number is used instead.
    if (const qsizetype mark = text.indexOf(QLatin1Char('%')); mark >= 0) {
        bool ok = false;
        const double p = QLocale().toDouble(text.left(mark).trimmed(), &ok) / 100;
        const double plain = ok ? p : text.left(mark).trimmed().toDouble(&ok) / 100;
        if (ok && plain != 0 && std::isfinite(plain))
            percent = plain;
    }
    if (!percent)
        value = sender->floatValue();
    const bool lockAspect = m_aspectRatioSwitch->checkState() == Qt::Checked;
    const Dimension dimension = sender == m_heightTextField ? Dimension::Height
                                : sender == m_widthTextField ? Dimension::Width
                                : sender == m_xTextField     ? Dimension::X
                                                             : Dimension::Y;
    // Fetched once, so that the canvases handed to the batch belong to the same graphics the loop
    // changes.
    const QList<Graphic*> graphics = selectedGraphics();
    changeInBatch(modelsOf(graphics), QStringLiteral("Set Bounds"), [&] {
        for (Graphic* graphic : graphics) {
            if (graphic->isLocked() || !graphic->canSetBounds())
                continue;
            const QRectF old = graphic->bounds();
            // Worked out per graphic from its own bounds: 50% turns widths of 200 and 80 into 100
            // and 40, whereas a typed 50 makes both 50.
            const std::optional<QRectF> bounds = boundsForEntry(old, canvasOriginOf(graphic), dimension, value, percent, lockAspect);
            // A size that is no number would reach the file as one.
            if (!bounds)
                continue;
            // Stays null for ordinary shapes; only labels and shapes that size to their text need
            // the extra steps around setBounds().
            auto* solid = graphic->isLineLabel() || graphic->sizesToFitText() ? dynamic_cast<SolidGraphic*>(graphic) : nullptr;
            if (solid && solid->sizesToFitText()) {
                // A width given by hand makes the text wrap within it; a height given by hand
                // keeps the shape at that height rather than the text's.
                if (!solid->autoWrap() && bounds->width() != old.width())
                    solid->setAutoWrap(true);
                if (bounds->height() != old.height())
                    solid->setAutosizing(0);
            }
            graphic->setBounds(*bounds);
            // Comes after setBounds(), so the label's location is computed with its new size in
            // place.
            if (solid && solid->isLineLabel())
                solid->computeLabelLocation();
        }
        return true;
    });
    // Reads the graphics again, which replaces a typed percentage by the resulting size and puts
    // the old value back where an entry was refused.
    update();
}

void PositionInspector::flipHorizontally()
{
    updateKeyWindowAndFirstResponder(m_flipHorizontallyButton);
    flip(false);
}

void PositionInspector::flipVertically()
{
    updateKeyWindowAndFirstResponder(m_flipVerticallyButton);
    flip(true);
}

// Tells each graphic to flip by itself instead of setting a common state, so the result depends on
// how each one stood before. Returns false from the batch when no graphic could be flipped.
void PositionInspector::flip(bool vertical)
{
    const QList<Graphic*> graphics = selectedGraphics();
    changeInBatch(modelsOf(graphics), QStringLiteral("Flip"), [&] {
        bool flipped = false;
        for (Graphic* graphic : graphics) {
            if (graphic->isLocked() || !graphic->canSetBounds())
                continue;
            if (vertical)
                graphic->flipVertically();
            else
                graphic->flipHorizontally();
            flipped = true;
        }
        return flipped;
    });
}

void PositionInspector::rotationAction(QWidget* sender)
{
    const bool fromSlider = sender == m_rotationSlider;
    // While the rotation field has the focus, the slider does not take it away.
    if (fromSlider && !m_rotationTextField->hasFocus())
        updateKeyWindowAndFirstResponder(sender);
    const QList<Graphic*> graphics = selectedGraphics();
    if (graphics.isEmpty())
        return;
    double value = 0;
    if (fromSlider) {
        value = m_rotationSlider->value();
    } else if (sender == m_rotationTextField) {
        // An empty field (mixed rotations) sends nothing.
        if (m_rotationTextField->text().trimmed().isEmpty())
            return;
        value = m_rotationTextField->doubleValue();
    } else {
        return;
    }
    // Shift counts whether the slider's own event or the application reports it. Snapping is tied
    // to the slider, so a typed angle is kept as entered.
    const Qt::KeyboardModifiers modifiers = m_rotationSlider->currentEventModifiers() | QGuiApplication::keyboardModifiers();
    const float angle = float(rotationForEntry(value, fromSlider && modifiers.testFlag(Qt::ShiftModifier)));
    {
        // Shows the angle in the other control with the guard raised. Otherwise typing 12.4 would
        // set the slider to 12, and its valueChanged would rotate the graphics to 12 instead.
        QScopedValueRollback<bool> showing(m_updating, true);
        if (fromSlider)
            m_rotationTextField->setDoubleValue(angle);
        else
            m_rotationSlider->setValue(int(std::lround(angle)));
    }
    changeInBatch(modelsOf(graphics), QStringLiteral("Rotation"), [&] {
        bool rotated = false;
        for (Graphic* graphic : graphics) {
            if (graphic->isLocked() || !graphic->canSetBounds() || !graphic->canRotate())
                continue;
            // The angle is absolute: graphics at 10 and 50 both end at the entered value rather
            // than turning by the same amount.
            graphic->setRotation(angle);
            // A label turned by hand keeps the rotation it was given.
            if (graphic->isLineLabel())
                if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->labelConnection())
                    solid->labelConnection()->setRotationType(KMLabelConnection::KeepsOwnRotation);
            rotated = true;
        }
        return rotated;
    });
}

// Each graphic returned has a label connection, which changeLabels() relies on when it passes it
// on without a check. Locked labels are still included and are skipped there.
QList<SolidGraphic*> PositionInspector::selectedLabels() const
{
    QList<SolidGraphic*> labels;
    for (Graphic* graphic : selectedGraphics())
        if (graphic->isLineLabel())
            if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->labelConnection())
                labels.append(solid);
    return labels;
}

namespace {

// Applies change to the connection of each unlocked label within one batch. The labels must come
// from selectedLabels(); an empty list starts no batch at all.
template <typename Change>
void changeLabels(const QList<SolidGraphic*>& labels, const QString& undoKey, Change change)
{
    if (labels.isEmpty())
        return;
    // Collects each canvas once, so two labels on the same canvas give one entry. Labels without a
    // canvas add none.
    QList<KMModel*> models;
    for (SolidGraphic* label : labels)
        if (KMModel* model = label->model(); model && !models.contains(model))
            models.append(model);
    changeInBatch(models, undoKey, [&] {
        for (SolidGraphic* label : labels)
            if (!label->isLocked())
                change(label->labelConnection());
        return true;
    });
}

} // namespace

void PositionInspector::labelPositionSliderAction()
{
    updateKeyWindowAndFirstResponder(m_labelPositionSlider);
    // Undoes the scaling in update(): the left end gives 0, the right end 1. The cast to float
    // comes before the division, which would otherwise cut nearly every position down to 0.
    const float position = float(m_labelPositionSlider->value()) / kLabelPositionSteps;
    changeLabels(selectedLabels(), QStringLiteral("Set Label Position"), [position](KMLabelConnection* label) { label->setPosition(position); });
}

void PositionInspector::labelOffsetSliderAction()
{
    updateKeyWindowAndFirstResponder(m_labelOffsetSlider);
    // Taken over as it stands, so a label offset set here is a whole number.
    const float offset = float(m_labelOffsetSlider->value());
    changeLabels(selectedLabels(), QStringLiteral("Set Label Offset"), [offset](KMLabelConnection* label) { label->setOffset(offset); });
}

void PositionInspector::orientationPopUpAction()
{
    updateKeyWindowAndFirstResponder(m_orientationPopUp);
    // The index is itself the rotation type, so the items must keep their order; -1 means that no
    // item is selected.
    const qint32 type = m_orientationPopUp->currentIndex();
    if (type < 0)
        return;
    changeLabels(selectedLabels(), QStringLiteral("Orientation"), [type](KMLabelConnection* label) { label->setRotationType(type); });
}
