// The stroke pane's page for lines: routing type, line ends and their scales, hops, reverse and
// remove points, acting on the lines of the selection itself (not on lines inside groups).
#include "inspectors/StrokeLineInspector.h"

#include "inspectors/KMStepper.h"
#include "inspectors/KMTextField.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

// The drawing code works in points, and the pixel size is this times kLineImageScale: 24 x 16
// points become 48 x 32 pixels.
constexpr QSize kLineTypeImageSize{24, 16}; // points
constexpr QSize kLineEndImageSize{36, 16};  // points
constexpr int kLineImageScale = 2;          // pixels per point
constexpr double kScaleStepperIncrement = 0.1;
// Lines store a scale as a factor and the fields show it times this: 1.5 in the style reads 150 in
// the field.
constexpr double kPercent = 100;

QString lineLocalized(const char* text) { return QCoreApplication::translate("StrokeLineInspector", text); }

// One entry of the hop pop-up. The tag travels as the item's user data, so an item's position in
// the menu has no meaning of its own.
struct HopItem {
    int tag; // the hop type it sets; negative for a heading that cannot be chosen
    const char* title;
};
// The order here is the order of the menu and does not follow the tags: tag 101 sits at index 10.
// Entries can be moved freely as long as each keeps its tag.
constexpr HopItem kHopItems[] = {
    {0, "No Hops"},          {1, "Round"},           {2, "Square"},        {3, "Triangle"},
    {4, "Trapezoid"},        {-1, "Under Crossings"}, {103, "Round Under"}, {104, "Square Under"},
    {105, "Triangle Under"}, {106, "Trapezoid Under"}, {101, "Gap"},         {102, "Gap with Bars"},
    {100, "Not Hopping Nor Hopped"},
};

// The pictures of the four line types: the same two points joined each type's way.
QImage lineTypeImage(int type)
{
    // The pixel ratio has to be set before the painter is opened, so that the coordinates below
    // can be given in points (0 to 24 across, 0 to 16 down) on an image twice that size.
    QImage image(kLineTypeImageSize * kLineImageScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kLineImageScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    const QPointF from(3, 13), to(21, 3);
    QPainterPath path(from);
    switch (type) {
    case LineStyleElement::CurvedLine:
        path.quadTo(QPointF(4, 2), to);
        break;
    case LineStyleElement::OrthogonalLine:
        path.lineTo(12, 13);
        path.lineTo(12, 3);
        path.lineTo(to);
        break;
    case LineStyleElement::BezierLine:
        // The control points lie outside the 16-point height on purpose of the bend; the curve
        // itself only swings between about 1.7 and 14.3, so nothing is cut off.
        path.cubicTo(QPointF(12, 20), QPointF(10, -4), to);
        break;
    default:
        path.lineTo(to);
        break;
    }
    painter.drawPath(path);
    return image;
}

// Gives an empty icon when there is no valid picture, so the pop-up still gets its item and the
// indexes stay in step. A null lineEnd stands for "None" and is passed on to imageForArrowType
// like the others.
QIcon lineEndIcon(const LineEnd* lineEnd, bool reversed)
{
    const Ref<Image> picture = LineEnd::imageForArrowType(lineEnd, reversed);
    if (!picture || !picture->isValid())
        return QIcon();
    return QIcon(QPixmap::fromImage(picture->renderedBitmap(kLineEndImageSize * kLineImageScale)));
}

} // namespace

// Creates the controls as children of the page, which therefore deletes them, and lays them out.
// The hop items, the line end items and the line type pictures are not filled in here;
// setUpHopPopUp(), _reloadLineEndMatricies() and setLinePopUpImages() do that and need these
// widgets to exist.
void StrokeLineInspector::buildLineTab(QWidget* page)
{
    m_linePopUp = new QComboBox(page);
    m_linePopUp->setToolTip(lineLocalized("Line Type"));
    // The position of a title is the line type it stands for: linePopUpAction() passes the index
    // straight to setLineType(), and lineUpdate() uses the type as index. Reordering the titles
    // would change what they set.
    for (const char* title : {"Straight", "Curved", "Orthogonal", "Bézier"})
        m_linePopUp->addItem(lineLocalized(title));
    m_tailPopUp = new QComboBox(page);
    m_tailPopUp->setToolTip(lineLocalized("Tail"));
    m_headPopUp = new QComboBox(page);
    m_headPopUp->setToolTip(lineLocalized("Head"));
    for (QComboBox* ends : {m_tailPopUp.data(), m_headPopUp.data()})
        ends->setIconSize(kLineEndImageSize);
    m_tailScaleField = new KMTextField(page);
    m_headScaleField = new KMTextField(page);
    m_tailScaleStepper = new KMStepper(page);
    m_headScaleStepper = new KMStepper(page);
    // The steppers hold the factor, not the percentage, so 1 means full size and one step of 0.1
    // is ten percent. The limits set here are what keeps scaleStepperAction() in range, as it does
    // no clamping itself.
    for (KMStepper* stepper : {m_tailScaleStepper.data(), m_headScaleStepper.data()}) {
        stepper->setMinValue(kMinLineEndScale);
        stepper->setMaxValue(kMaxLineEndScale);
        stepper->setIncrement(kScaleStepperIncrement);
        stepper->setDoubleValue(1);
        stepper->setToolTip(lineLocalized("Line End Scale (Ctrl: both ends)"));
    }
    for (KMTextField* field : {m_tailScaleField.data(), m_headScaleField.data()}) {
        field->setMaximumWidth(56);
        field->setToolTip(lineLocalized("Line End Scale in Percent"));
    }
    m_hopLinesTitle = new QLabel(lineLocalized("Line Hops"), page);
    m_hopTypePopUp = new QComboBox(page);
    m_reverseButton = new QPushButton(lineLocalized("Reverse"), page);
    m_removeMidpointsButton = new QPushButton(lineLocalized("Remove Points"), page);

    auto* layout = new QGridLayout(page);
    layout->addWidget(m_linePopUp, 0, 0, 1, 3);
    layout->addWidget(m_tailPopUp, 1, 0);
    layout->addWidget(m_tailScaleField, 1, 1);
    layout->addWidget(m_tailScaleStepper, 1, 2);
    layout->addWidget(m_headPopUp, 2, 0);
    layout->addWidget(m_headScaleField, 2, 1);
    layout->addWidget(m_headScaleStepper, 2, 2);
    layout->addWidget(m_hopLinesTitle, 3, 0, 1, 3);
    layout->addWidget(m_hopTypePopUp, 4, 0, 1, 3);
    layout->addWidget(m_reverseButton, 5, 0);
    layout->addWidget(m_removeMidpointsButton, 5, 1, 1, 2);
    layout->setContentsMargins(0, 4, 0, 0);
    // Column 3 holds no widget; it takes up the spare width so that the controls stay together at
    // the left.
    layout->setColumnStretch(3, 1);
}

void StrokeLineInspector::setLinePopUpImages()
{
    m_linePopUp->setIconSize(kLineTypeImageSize);
    // The index doubles as the line type to draw. The bound keeps the loop inside the pop-up if it
    // has fewer than four items.
    for (int type = 0; type < std::min(m_linePopUp->count(), 4); ++type)
        m_linePopUp->setItemIcon(type, QIcon(QPixmap::fromImage(lineTypeImage(type))));
}

void StrokeLineInspector::setUpHopPopUp()
{
    m_hopTypePopUp->clear();
    for (const HopItem& item : kHopItems)
        m_hopTypePopUp->addItem(lineLocalized(item.title), item.tag);
    // Headings carry negative tags: they can never be chosen.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_hopTypePopUp->model()))
        for (int i = 0; i < m_hopTypePopUp->count(); ++i)
            if (m_hopTypePopUp->itemData(i).toInt() < 0)
                model->item(i)->setEnabled(false);
}

// Rebuilds both pop-ups with the same layout: index 0 is "None" and index i is the line end of
// type i. _indexForLineEnd() and setArrowType() count on that offset of one. Clearing loses the
// current choice, so the caller has to select again, as lineUpdate() does.
void StrokeLineInspector::_reloadLineEndMatricies()
{
    m_headPopUp->clear();
    m_tailPopUp->clear();
    const qsizetype count = LineEnd::allLineEnds().size();
    // The loop runs to count inclusive because "None" takes index 0: with 5 registered line ends,
    // i goes from 0 to 5 and makes 6 items.
    for (qsizetype i = 0; i <= count; ++i) {
        const Ref<LineEnd> lineEnd = i == 0 ? Ref<LineEnd>() : LineEnd::lineEndForType(qint32(i));
        const QString title = lineEnd ? lineEnd->lineEndName() : lineLocalized("None");
        // Only the pictures show; the names stay as tool tips.
        m_headPopUp->addItem(lineEndIcon(lineEnd.get(), true), QStringLiteral(" "));
        m_tailPopUp->addItem(lineEndIcon(lineEnd.get(), false), QStringLiteral(" "));
        m_headPopUp->setItemData(int(i), title, Qt::ToolTipRole);
        m_tailPopUp->setItemData(int(i), title, Qt::ToolTipRole);
    }
}

// Finds the pop-up index by name, not by pointer, since a line holds a copy of the line end and
// not the registered object. A name found at position 2 of the list gives index 3. Both a missing
// line end and an unknown name give 0, the "None" item.
int StrokeLineInspector::_indexForLineEnd(const LineEnd* lineEnd)
{
    if (!lineEnd)
        return 0;
    const QString name = lineEnd->lineEndName();
    const QList<Ref<LineEnd>>& all = LineEnd::allLineEnds();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i]->lineEndName() == name)
            return int(i + 1);
    return 0;
}

// Locked lines are included; lineUpdate() and changeLines() leave them out themselves.
QList<LineGraphic*> StrokeLineInspector::selectedLines() const
{
    QList<LineGraphic*> lines;
    for (Graphic* graphic : selectedGraphics())
        if (auto* line = dynamic_cast<LineGraphic*>(graphic))
            lines.append(line);
    return lines;
}

namespace {

bool lineEndsDiffer(const LineEnd* a, const LineEnd* b)
{
    // The same object, or null on both sides, is no difference. One null against a line end is.
    // Two separate copies are compared by name.
    if (a == b)
        return false;
    if (!a || !b)
        return true;
    return a->lineEndName() != b->lineEndName();
}

} // namespace

// Shows the state of the selected lines. The first unlocked line with a line style supplies the
// reference values, and each later one is compared with them; a property that differs anywhere is
// shown as mixed. Without a reference line the controls are disabled and emptied.
void StrokeLineInspector::lineUpdate()
{
    const QList<LineGraphic*> lines = selectedLines();
    bool found = false, canRemove = false;
    qint32 type = 0, hop = 0;
    const LineEnd* head = nullptr;
    const LineEnd* tail = nullptr;
    float headScale = 1, tailScale = 1;
    bool typeMixed = false, headMixed = false, tailMixed = false, headScaleMixed = false, tailScaleMixed = false, hopMixed = false;
    for (LineGraphic* line : lines) {
        if (line->isLocked())
            continue;
        // Asked before the style is looked at, so this button depends on the points alone. One
        // line with removable points is enough, and after that the question is not put again.
        if (!canRemove)
            canRemove = line->canRemoveExtraPoints(false);
        const LineStyleElement* style = line->style()->lineStyle();
        if (!style)
            continue;
        if (!found) {
            found = true;
            type = style->lineType();
            head = style->headArrow();
            tail = style->tailArrow();
            headScale = style->headScale();
            tailScale = style->tailScale();
            hop = style->hopType();
            continue;
        }
        // The flags only ever go from false to true, so a later line that matches the reference
        // again cannot hide an earlier difference.
        typeMixed |= style->lineType() != type;
        headMixed |= lineEndsDiffer(style->headArrow(), head);
        tailMixed |= lineEndsDiffer(style->tailArrow(), tail);
        headScaleMixed |= style->headScale() != headScale;
        tailScaleMixed |= style->tailScale() != tailScale;
        hopMixed |= style->hopType() != hop;
    }

    for (QWidget* control : std::initializer_list<QWidget*>{m_headScaleStepper, m_tailScaleStepper, m_headScaleField, m_tailScaleField,
                                                            m_linePopUp, m_headPopUp, m_tailPopUp, m_reverseButton, m_hopTypePopUp})
        control->setEnabled(found);
    m_removeMidpointsButton->setEnabled(canRemove);
    changeColorAsIfEnabledStateWas(m_hopLinesTitle, found);
    // Index -1 leaves a pop-up without a current item; the action methods take a negative index as
    // nothing chosen and return.
    if (!found) {
        for (QComboBox* popUp : {m_linePopUp.data(), m_tailPopUp.data(), m_headPopUp.data(), m_hopTypePopUp.data()})
            popUp->setCurrentIndex(-1);
        m_headScaleField->setStringValue(QString());
        m_tailScaleField->setStringValue(QString());
        return;
    }
    // Line ends registered since the last refresh (a shape file loaded) get their items.
    if (m_headPopUp->count() != LineEnd::allLineEnds().size() + 1)
        _reloadLineEndMatricies();
    // A mixed property is shown as no choice at all, so that the pop-up does not present the first
    // line's value as everyone's.
    m_linePopUp->setCurrentIndex(typeMixed ? -1 : int(type));
    m_headPopUp->setCurrentIndex(headMixed ? -1 : _indexForLineEnd(head));
    m_tailPopUp->setCurrentIndex(tailMixed ? -1 : _indexForLineEnd(tail));
    // The steppers cannot show "mixed". They take the first line's scale, and a step from a mixed
    // selection starts from there and gives all the lines the same result.
    m_headScaleStepper->setDoubleValue(headScale);
    m_tailScaleStepper->setDoubleValue(tailScale);
    // scaleFieldAction() recognises this "--" and ignores it, so leaving the field untouched does
    // not overwrite the differing scales.
    if (headScaleMixed)
        m_headScaleField->setStringValue(QStringLiteral("--"));
    else
        m_headScaleField->setStringValue(QString::number(double(headScale) * kPercent));
    if (tailScaleMixed)
        m_tailScaleField->setStringValue(QStringLiteral("--"));
    else
        m_tailScaleField->setStringValue(QString::number(double(tailScale) * kPercent));
    // The item is looked up by its tag, as the menu order differs from the hop numbers: hop 103 is
    // found at index 6. A hop type without an item gives -1, the same display as mixed.
    m_hopTypePopUp->setCurrentIndex(hopMixed ? -1 : m_hopTypePopUp->findData(int(hop)));
}

// ---- Write-back -----------------------------------------------------------------------------

template <typename Change>
int StrokeLineInspector::changeLines(const QString& undoKey, bool nameWhenNone, Change change)
{
    // Shared path of the line actions: applies change to each unlocked selected line inside
    // changeInBatches(), under the given undo name. The models are gathered from all selected
    // lines, so a model whose lines are all locked is still in the list.
    const QList<LineGraphic*> lines = selectedLines();
    const QList<KMModel*> models = setByPerformingSelector(lines, [](LineGraphic* line) { return line->model(); });
    return changeInBatches(models, undoKey, nameWhenNone, [&] {
        int handled = 0;
        // A locked line is never changed by the pane, whichever action it is.
        for (LineGraphic* line : lines)
            if (!line->isLocked()) {
                change(line);
                // Counts the lines that were visited, even where the new value equals the old one.
                ++handled;
            }
        return handled;
    });
}

// The index is the line type itself; -1, which lineUpdate() sets for a mixed or empty display,
// must not reach setLineType().
void StrokeLineInspector::linePopUpAction()
{
    updateKeyWindowAndFirstResponder(m_linePopUp);
    const int type = m_linePopUp->currentIndex();
    if (selectedGraphics().isEmpty() || type < 0)
        return;
    changeLines(QStringLiteral("Set Line"), true, [type](LineGraphic* line) { line->style()->lineStyle()->setLineType(type); });
}

void StrokeLineInspector::headPopUpAction() { setArrowType(m_headPopUp, false); }

void StrokeLineInspector::tailPopUpAction() { setArrowType(m_tailPopUp, true); }

// Gives the selected lines the chosen head or tail. Only the name is carried into the change, and
// each line looks the line end up again by it.
void StrokeLineInspector::setArrowType(QComboBox* popUp, bool isTail)
{
    const int index = popUp->currentIndex();
    if (selectedGraphics().isEmpty() || index < 0)
        return;
    const QList<Ref<LineEnd>>& all = LineEnd::allLineEnds();
    // Index 0 is "None" and leaves the name null, which the change below turns into a null line
    // end that removes the arrow. Index 3 reads all[2].
    const QString name = index > 0 && index <= all.size() ? all[index - 1]->lineEndName() : QString();
    changeLines(QStringLiteral("Set Line End"), false, [&name, isTail](LineGraphic* line) {
        // Each line places a copy of its own.
        const Ref<LineEnd> lineEnd = name.isNull() ? Ref<LineEnd>() : LineEnd::lineEndWithName(name);
        LineStyleElement* style = line->style()->lineStyle();
        if (isTail)
            style->setTailArrow(lineEnd);
        else
            style->setHeadArrow(lineEnd);
    });
}

void StrokeLineInspector::reverseAction()
{
    changeLines(QStringLiteral("Reverse Line"), false, [](LineGraphic* line) { line->reverseLine(); });
}

void StrokeLineInspector::removeMidpointsAction()
{
    // The false matches the argument lineUpdate() gives canRemoveExtraPoints() when it decides
    // whether the button is enabled; the two must stay the same.
    changeLines(QStringLiteral("Remove Points"), false, [](LineGraphic* line) { line->removeExtraPoints(false); });
}

// Takes a percentage typed into one field. Empty text and the "--" of a mixed selection are no
// input and change nothing.
void StrokeLineInspector::scaleFieldAction(bool tail)
{
    KMTextField* field = tail ? m_tailScaleField : m_headScaleField;
    const QString text = field->text().trimmed();
    if (text == QLatin1String("--") || text.isEmpty())
        return;
    // With 150 typed, 150 / 100 gives 1.5. Values beyond the limits are moved to the nearest one
    // and not refused, which is why the field is refreshed afterwards.
    const float scale = float(std::clamp(field->doubleValue() / kPercent, kMinLineEndScale, kMaxLineEndScale));
    changeLines(QStringLiteral("Line End Scale"), false, [scale, tail](LineGraphic* line) {
        LineStyleElement* style = line->style()->lineStyle();
        if (tail)
            style->setTailScale(scale);
        else
            style->setHeadScale(scale);
    });
    setNeedsUpdate(); // the field shows the kept scale in percent
}

void StrokeLineInspector::headScaleFieldAction() { scaleFieldAction(false); }

void StrokeLineInspector::tailScaleFieldAction() { scaleFieldAction(true); }

// Applies a stepper's value to its own end of the lines, or to both ends. The modifier counts if
// either the stepper's event or the current keyboard state has it.
void StrokeLineInspector::scaleStepperAction(bool tail)
{
    KMStepper* stepper = tail ? m_tailScaleStepper : m_headScaleStepper;
    KMStepper* otherStepper = tail ? m_headScaleStepper : m_tailScaleStepper;
    // The text is formatted with six significant digits, which hides the rounding of the float:
    // 1.1 becomes about 110.000002 and reads 110.
    const float scale = float(stepper->doubleValue());
    (tail ? m_tailScaleField : m_headScaleField)->setStringValue(QString::number(double(scale) * kPercent));
    // Command (the Ctrl key here) sets both ends.
    const bool both = (stepper->currentEventModifiers() | QGuiApplication::keyboardModifiers()).testFlag(Qt::ControlModifier);
    if (both) {
        // The other stepper has to follow, or its next step would start from its old value and not
        // from the one just set.
        otherStepper->setDoubleValue(scale);
        (tail ? m_headScaleField : m_tailScaleField)->setStringValue(QString::number(double(scale) * kPercent));
    }
    changeLines(QStringLiteral("Line End Scale"), false, [scale, tail, both](LineGraphic* line) {
        LineStyleElement* style = line->style()->lineStyle();
        // Without the modifier exactly one of the two tests holds; with it both do.
        if (tail || both)
            style->setTailScale(scale);
        if (!tail || both)
            style->setHeadScale(scale);
    });
}

void StrokeLineInspector::headScaleStepperAction() { scaleStepperAction(false); }

void StrokeLineInspector::tailScaleStepperAction() { scaleStepperAction(true); }

// Reads the hop type from the item's tag, not from its index.
void StrokeLineInspector::hopTypeAction()
{
    const int index = m_hopTypePopUp->currentIndex();
    if (index < 0)
        return;
    const int hop = m_hopTypePopUp->itemData(index).toInt();
    // Headings are disabled in the menu, but a negative tag is refused here too, so it can never
    // be written to a line as a hop type.
    if (hop < 0)
        return;
    changeLines(QStringLiteral("Line Hop Type"), false, [hop](LineGraphic* line) { line->style()->lineStyle()->setHopType(hop); });
}
