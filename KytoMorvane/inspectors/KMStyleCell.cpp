/*
 * Turns the style of one graphic into a small picture, a title and a property list, and builds a
 * sample graphic back from such a list. setCellStyle stores the kinds and the graphic and marks
 * the picture stale; chitImage then redraws it on demand as a named icon, a letter, or a prototype
 * graphic that takes on the copied style, is adjusted for the kind and is drawn by a shared view.
 * Titles are read from the graphic at each call. setPropertyListRepresentation checks a dictionary
 * before building from it and ends in setCellStyle.
 */
#include "inspectors/KMStyleCell.h"

#include "inspectors/KMStyleChitIcons.h"

#include "graphics/RenderingView.h"
#include "graphics/TableGroup.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageFill.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

// Every kind but the text position: what "all styles" copies onto the shape prototype.
constexpr quint32 kAllButTextPosition = 0xFFFEFF;
// These limits are in the prototype's own coordinates, before drawStyleChit scales it: a shape
// stroke of 6 comes out 1.5 wide at the scale of 0.25.
constexpr float kLineChitMaxStroke = 10;
constexpr float kShapeChitMaxStroke = 6;
constexpr float kShapeChitMaxCornerRadius = 16;
constexpr double kLetterSize = 24;
constexpr double kLetterSquare = 22;
constexpr double kTitleFontSize = 11;   // points
constexpr int kChitMargin = 4;          // points between the frame, the swatch and the title
// A swatch of a table shows its look, not its size: larger grids in a dropped style are refused.
constexpr qint64 kMaxSwatchTableSide = 100;
// Applies on top of the side limit: 100 by 10 passes, 100 by 11 is refused although both sides are
// within bounds.
constexpr qint64 kMaxSwatchTableCells = 1000;
const QString kStyleEntryKey = QStringLiteral("Style");
const QString kTableStyleKey = QStringLiteral("TableStyle");
const QString kRowCountKey = QStringLiteral("RowCount");
const QString kColumnCountKey = QStringLiteral("ColumnCount");
const QString kTableStylesKey = QStringLiteral("Styles");

QString cellLocalized(const char* text) { return QCoreApplication::translate("KMStyleCell", text); }

// Goes by the stored type, so a double or a numeric string is refused even though QVariant could
// convert it.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A missing key passes, but a present one must hold exactly this type; no conversion is tried.
bool isAbsentOr(const QVariantMap& dictionary, const QString& key, QMetaType::Type type)
{
    const auto it = dictionary.constFind(key);
    return it == dictionary.cend() || it->typeId() == type;
}

Ref<LineGraphic> lineThrough(std::initializer_list<QPointF> points, qint32 lineType = LineStyleElement::StraightLine)
{
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    for (QPointF point : points)
        line->addPoint(point);
    line->lineElement()->setLineType(lineType);
    return line;
}

Ref<ShapedGraphic> rectangle(const QRectF& bounds)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    shape->setBounds(bounds);
    shape->setTextContents(AttributedString());
    return shape;
}

// A missing element counts as not drawing, so callers can pass null straight on.
bool elementDraws(const ColorStyleElement* element)
{
    return element && element->draws();
}

// Only ever lowers the width: with a cap of 10, a stroke of 12 becomes 10 and one of 3 stays 3.
void capStrokeWidth(Graphic* proto, float most)
{
    StrokeStyleElement* stroke = proto->style() ? proto->style()->strokeStyle() : nullptr;
    if (stroke && stroke->lineWidth() > most)
        stroke->setLineWidth(most);
}

// Stroke on, solid, black, at a width.
void plainStroke(StrokeStyleElement* stroke, float width)
{
    if (!stroke)
        return;
    stroke->setDraws(true);
    stroke->setLinePattern(0);
    stroke->setColor(Color::blackColor());
    stroke->setLineWidth(width);
}

void setDraws(ColorStyleElement* element, bool draws)
{
    if (element)
        element->setDraws(draws);
}

// The adjustments that make one kind stand out on its prototype.
void adjustForKind(Graphic* proto, quint32 kind)
{
    MorvaneStyle* style = proto->style();
    if (!style)
        return;
    FillStyleElement* fill = style->fillStyle();
    StrokeStyleElement* stroke = style->strokeStyle();
    ShadowStyleElement* shadow = style->shadowStyle();
    LineStyleElement* line = style->lineStyle();
    const bool isLine = dynamic_cast<LineGraphic*>(proto);
    switch (kind) {
    case KMStyleCell::FillStyle:
        setDraws(stroke, false);
        setDraws(shadow, false);
        break;
    case KMStyleCell::StrokeStyle:
        setDraws(fill, false);
        setDraws(shadow, false);
        break;
    case KMStyleCell::ShadowStyle:
        // A line gets a solid black stroke to cast the shadow from, whatever its own stroke was;
        // other graphics lose theirs.
        if (isLine)
            plainStroke(stroke, 4);
        else
            setDraws(stroke, false);
        // Without an offset the shadow lies centred on the prototype, so a far-thrown one cannot
        // leave the chit.
        if (shadow)
            shadow->setShadowVector(QPointF(0, 0));
        break;
    case KMStyleCell::FontStyle:
    case KMStyleCell::ImageStyle:
        setDraws(stroke, false);
        setDraws(shadow, false);
        setDraws(fill, false);
        break;
    case KMStyleCell::ShapeStyle:
        setDraws(shadow, false);
        setDraws(fill, false);
        // The outline alone carries the shape, so the graphic's own color, width and corner
        // rounding are replaced by a plain black stroke with square corners.
        plainStroke(stroke, 4);
        if (stroke)
            stroke->setCornerRadius(0);
        break;
    case KMStyleCell::LineTypeStyle:
        setDraws(shadow, false);
        plainStroke(stroke, 4);
        if (line) {
            // Arrowheads would hide part of the short sample, and here only the course of the line
            // matters.
            line->setHeadArrow({});
            line->setTailArrow({});
        }
        break;
    case KMStyleCell::LineEndsStyle:
        // The reverse of the line type case: the arrowheads stay and the line is made straight.
        // Its stroke of 2 ends up 1 wide at drawStyleChit's scale of 0.5.
        setDraws(shadow, false);
        plainStroke(stroke, 2);
        if (line)
            line->setLineType(LineStyleElement::StraightLine);
        break;
    default:
        break;
    }
}

// Joins place and side into an icon name: placement 0 with alignment 2 gives Text_TopRight. A
// graphic that is not solid gets the centered icon.
QString textPositionIconName(const Graphic* graphic)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    if (!solid)
        return QStringLiteral("Text_MiddleMiddle");
    const qint32 alignment = solid->horizontalAlignment();
    // Justified text, alignment 3, shares the Middle icons with centered text.
    const QString side = alignment == 0 ? QStringLiteral("Left") : alignment == 2 ? QStringLiteral("Right") : QStringLiteral("Middle");
    // Autosizing is looked at before placement: fitting one line names neither place nor side, and
    // fitting vertically names the side only, as in Text_AutoLeft.
    switch (solid->autosizing()) {
    case SolidGraphic::AutosizingFitOneLine:
        return QStringLiteral("Text_AutoFull");
    case SolidGraphic::AutosizingFitVertically:
        return QStringLiteral("Text_Auto") + side;
    default:
        break;
    }
    const qint32 placement = solid->textPlacement();
    const QString place = placement == 0 ? QStringLiteral("Top") : placement == 1 ? QStringLiteral("Middle") : QStringLiteral("Bottom");
    return QStringLiteral("Text_") + place + side;
}

// A view kept for the process: chits are drawn again and again on the main thread.
RenderingView* newChitView(double thinnestLine)
{
    auto* view = new RenderingView;
    view->setThinnestPossibleLine(thinnestLine);
    view->setUseChitImages(true);
    view->setDrawBackground(false);
    view->setAllowCaching(false);
    return view;
}

// A non-null result has at least one character, which is what lets styledPrototype read the
// attributes at index 0.
TextArea* nonEmptyText(const Graphic* graphic)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    TextArea* text = solid ? solid->textArea() : nullptr;
    return text && text->contentsLength() > 0 ? text : nullptr;
}

} // namespace

// The picture is marked stale even when the same graphic is passed again, so calling this after a
// change inside the graphic makes the next chitImage redraw it.
void KMStyleCell::setCellStyle(quint32 kinds, const Ref<Graphic>& graphic)
{
    m_cellStyle = kinds;
    m_graphic = graphic;
    m_styleChitIsDirty = true;
}

// The prototype coordinates belong with the scales in drawStyleChit: this line is drawn at full
// size, the arrow line at half size, and the larger lines and the shape at a quarter. Changing one
// side alone moves the sample off the chit's middle.
Ref<LineGraphic> KMStyleCell::strokeProto() { return lineThrough({{0, 9}, {18, 9}}); }
Ref<LineGraphic> KMStyleCell::arrowProto() { return lineThrough({{0, 18}, {36, 18}}); }
Ref<LineGraphic> KMStyleCell::protoLine() { return lineThrough({{8, 8}, {64, 64}}); }
Ref<LineGraphic> KMStyleCell::orthoProtoLine() { return lineThrough({{8, 8}, {64, 8}, {64, 64}}); }
Ref<LineGraphic> KMStyleCell::multiPointProtoLine()
{
    // The middle point lies above the two ends, so the curve has a visible bend.
    return lineThrough({{8, 36}, {36, 22}, {64, 36}}, LineStyleElement::CurvedLine);
}
Ref<ShapedGraphic> KMStyleCell::protoShape() { return rectangle(QRectF(12, 12, 52, 52)); }
// Has the same bounds as the gray outline drawStyleChit puts around a fill, so the two must change
// together.
Ref<ShapedGraphic> KMStyleCell::fillProto() { return rectangle(QRectF(2, 2, 14, 14)); }

RenderingView& KMStyleCell::renderingView()
{
    // Made on first use and shared by all cells. This view serves the prototypes drawn at quarter
    // size, fillRenderingView those at full or half size; the two differ only in the thinnest line
    // they are given.
    static RenderingView* const view = newChitView(2);
    return *view;
}

RenderingView& KMStyleCell::fillRenderingView()
{
    static RenderingView* const view = newChitView(0.25);
    return *view;
}

// An empty name tells drawStyleChit that there is something to draw from the graphic itself. The
// text position has a name in every case, so on its own it never gets as far as a prototype.
QString KMStyleCell::iconNameForStyle(const Graphic* graphic, quint32 kind)
{
    const MorvaneStyle* style = graphic ? graphic->style() : nullptr;
    switch (kind) {
    case TextPositionStyle:
        return textPositionIconName(graphic);
    case ImageStyle: {
        const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
        return solid && solid->imageFill() && solid->imageFill()->imageReference() ? QString() : QStringLiteral("NoImage");
    }
    case StrokeStyle:
        return elementDraws(style ? style->strokeStyle() : nullptr) ? QString() : QStringLiteral("NoStroke");
    case FillStyle:
        return elementDraws(style ? style->fillStyle() : nullptr) ? QString() : QStringLiteral("NoFill");
    case ShadowStyle:
        return elementDraws(style ? style->shadowStyle() : nullptr) ? QString() : QStringLiteral("NoShadow");
    default:
        return {};
    }
}

void KMStyleCell::drawImageOntoChit(const QString& name, QImage& chit)
{
    chit.fill(Qt::transparent);
    QPainter painter(&chit);
    // A painter on an image already works in points, so the pixel width is divided by the device
    // pixel ratio. For chitImage's picture that gives kChitSide and a scale of 1; an image of
    // another size has the drawing stretched to its width.
    const double side = chit.width() / chit.devicePixelRatio();
    painter.scale(side / kChitSide, side / kChitSide);
    KMStyleChitIcons::drawIcon(name, painter);
}

// Makes a new graphic on each call: the style travels from the cell's graphic as a dictionary, and
// the caps and adjustments are then made on the prototype. Returns null when the graphic is
// neither a line nor solid, and the chit then stays clear.
Ref<Graphic> KMStyleCell::styledPrototype() const
{
    const quint32 kind = m_cellStyle;
    const bool allStyles = kind == AllStyles;
    Ref<Graphic> proto;
    Ref<ShapedGraphic> shape; // the shape prototype, when that is the one drawn
    quint32 copied = kind;
    if (auto* line = dynamic_cast<LineGraphic*>(m_graphic.get())) {
        // Curved, bezier and orthogonal lines get a prototype with a third point, since their
        // bends need one to show; a missing line element counts as straight. This matters for all
        // styles and the line type only: the shadow of a curved line is shown on the straight
        // prototype.
        const qint32 lineType = line->lineElement() ? line->lineElement()->lineType() : LineStyleElement::StraightLine;
        if (kind == StrokeStyle)
            proto = strokeProto();
        else if (kind == LineEndsStyle)
            proto = arrowProto();
        else if ((allStyles || kind == LineTypeStyle)
                 && (lineType == LineStyleElement::CurvedLine || lineType == LineStyleElement::BezierLine))
            proto = multiPointProtoLine();
        else if ((allStyles || kind == LineTypeStyle) && lineType == LineStyleElement::OrthogonalLine)
            proto = orthoProtoLine();
        else
            proto = protoLine();
    } else if (dynamic_cast<SolidGraphic*>(m_graphic.get())) {
        // The stroke of a shape is shown on the same plain line as that of a line graphic, so the
        // two samples can be compared.
        if (kind == StrokeStyle) {
            proto = strokeProto();
        } else if (kind == FillStyle) {
            proto = fillProto();
        } else {
            shape = protoShape();
            // Leaving out the text position keeps the sample letter where the prototype has it,
            // not where the graphic has its text.
            if (allStyles)
                copied = kAllButTextPosition;
            proto = shape;
        }
    } else {
        return {};
    }
    QVariantMap style;
    m_graphic->addStyleToDictionary(copied, style);
    proto->applyStyle(style);

    if (shape) {
        // shape is set only in the branch that found the graphic to be a SolidGraphic, so the cast
        // needs no check of its own.
        auto* solid = static_cast<SolidGraphic*>(m_graphic.get());
        if (kind == ImageStyle || allStyles) {
            ImageFill* fill = solid->imageFill();
            // The image is handed over apart from the style dictionary; a graphic without an image
            // fill passes a null reference.
            shape->setImageReference(Ref<ImageReference>(fill ? fill->imageReference() : nullptr));
        }
        // The caps must follow applyStyle, which brings in the graphic's own width and corner
        // radius.
        capStrokeWidth(shape.get(), kShapeChitMaxStroke);
        StrokeStyleElement* stroke = shape->style() ? shape->style()->strokeStyle() : nullptr;
        if (stroke && stroke->cornerRadius() > kShapeChitMaxCornerRadius)
            stroke->setCornerRadius(kShapeChitMaxCornerRadius);
        TextArea* text = nonEmptyText(solid);
        if ((kind == FontStyle || allStyles) && text) {
            // Only the font name of the first character is kept, at the fixed letter size: text of
            // 9 and of 72 points in one font gives the same sample. Helvetica stands in when that
            // character carries no font.
            const QVariant font = text->contents()->attributesAtIndex(0).value(NSFontAttributeName);
            const QString name = font.canConvert<Font>() && !font.value<Font>().isNull() ? font.value<Font>().fontName()
                                                                                           : QStringLiteral("Helvetica");
            shape->setTextContents(AttributedString(
                QStringLiteral("A"), TextAttributes{{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(name, kLetterSize))}}));
        } else {
            shape->setTextContents(AttributedString());
        }
    } else {
        capStrokeWidth(proto.get(), kLineChitMaxStroke);
    }
    // Comes last because it overrides what was just copied, turning off the elements that would
    // distract from the kind.
    adjustForKind(proto.get(), kind);
    return proto;
}

// Looks for a font at the start of the text, then in the graphic's default font info, and falls
// back on the system font, each only if the one before gave none.
void KMStyleCell::drawLetter(QPainter& painter) const
{
    TextAttributes attributes;
    if (TextArea* text = nonEmptyText(m_graphic.get()))
        attributes = text->startingFontAttributes();
    Font font;
    if (const QVariant value = attributes.value(NSFontAttributeName); value.canConvert<Font>())
        font = value.value<Font>();
    const QVariantMap& info = m_graphic->defaultFontInfo();
    if (font.isNull() && info.contains(QStringLiteral("Font")))
        font = Font::fontWithName(info.value(QStringLiteral("Font")).toString(), info.value(QStringLiteral("Size")).toDouble());
    const QString letter = QStringLiteral("A");
    if (font.isNull()) {
        const Font plain = Font::systemFontOfSize(Font::systemFontSize());
        painter.setFont(plain.qFont());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(6, 3 + QFontMetricsF(plain.qFont()).ascent()), letter);
        return;
    }
    // Only shrinks: a font of 48 points is drawn at 24, one of 9 stays at 9.
    if (font.pointSize() > kLetterSize)
        font = font.fontWithSize(kLetterSize);
    const std::optional<Color> color = colorAttribute(attributes.value(NSForegroundColorAttributeName));
    const QFontMetricsF metrics(font.qFont());
    const QRectF box = metrics.boundingRect(letter);
    const double x = std::floor((kLetterSquare - box.width()) / 2);
    // Centres the box and raises it by 2: a height of 14 gives (22 - 14) / 2 - 2 = 2. A box taller
    // than the square starts at 0 and runs over the bottom only.
    const double y = box.height() <= kLetterSquare ? (kLetterSquare - box.height()) / 2 - 2 : 0;
    painter.setFont(font.qFont());
    painter.setPen(color ? color->toQColor() : QColor(Qt::black));
    // drawText wants the baseline, while x and y are the corner of the letter's box. The box is
    // measured from the baseline, so its top is negative: with a top of -16 and y at 1, the
    // baseline lands at 17.
    painter.drawText(QPointF(x - box.left(), y - box.top()), letter);
}

void KMStyleCell::drawStyleChit(QImage& chit) const
{
    // The image is reused between drawings, so the old picture must go first; it also leaves a
    // clear chit when the cell has no graphic or no prototype.
    chit.fill(Qt::transparent);
    if (!m_graphic)
        return;
    const quint32 kind = m_cellStyle;
    // Has to come before the painter below is opened: drawImageOntoChit opens its own on the same
    // image, and Qt allows one active painter per device.
    if (const QString icon = iconNameForStyle(m_graphic.get(), kind); !icon.isEmpty()) {
        drawImageOntoChit(icon, chit);
        return;
    }
    QPainter painter(&chit);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = chit.width() / chit.devicePixelRatio();
    painter.scale(side / kChitSide, side / kChitSide);
    if (kind == FontStyle) {
        drawLetter(painter);
        return;
    }
    const Ref<Graphic> proto = styledPrototype();
    if (!proto)
        return;
    const bool fillView = kind == StrokeStyle || kind == FillStyle || kind == LineEndsStyle;
    painter.save();
    if (kind == StrokeStyle) {
        const StrokeStyleElement* stroke = proto->style() ? proto->style()->strokeStyle() : nullptr;
        // An odd whole width sits on whole pixels half a point lower.
        if (stroke && int(stroke->lineWidth()) % 2 == 1)
            painter.translate(0, 0.5);
    } else if (kind == LineEndsStyle) {
        // A point p lands at (p + 1) * 0.5, so the arrow line at height 18 comes out at 9.5 and
        // its stroke, now 1 wide, fills exactly the row from 9 to 10.
        painter.scale(0.5, 0.5);
        painter.translate(1, 1);
    } else if (kind != FillStyle) {
        // The shape's edges at 12 and 64 land at (12 + 2) * 0.25 = 3.5 and (64 + 2) * 0.25 = 16.5.
        painter.scale(0.25, 0.25);
        painter.translate(2, 2);
    }
    (fillView ? fillRenderingView() : renderingView())
        .drawSingleGraphic(painter, proto.get(), kind == ShadowStyle || kind == AllStyles, kind != ShadowStyle);
    // Drops the shift and scale of the kind, along with painter changes made while drawing the
    // prototype, before the outline is drawn.
    painter.restore();
    if (kind == FillStyle) {
        // The outline keeps the edge of a white or very pale fill visible.
        painter.setPen(QPen(Color::lightGrayColor().toQColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(2, 2, 14, 14));
    }
}

const QString KMStyleCell::GraphicTypeKey = QStringLiteral("GraphicType");
const QString KMStyleCell::StyleTypeKey = QStringLiteral("StyleType");

// Merges into what the dictionary already holds, so several cells can write to one.
void KMStyleCell::addPropertyListRepresentation(QVariantMap& dictionary) const
{
    if (!m_graphic)
        return;
    m_graphic->addStyleToDictionary(m_cellStyle, dictionary);
    // The first graphic type written stays, while the kinds below are combined: 1 already there
    // and 2 from this cell give 3, and a missing entry counts as 0.
    if (!dictionary.contains(GraphicTypeKey))
        dictionary.insert(GraphicTypeKey, m_graphic->graphicType());
    const quint32 kinds = quint32(dictionary.value(StyleTypeKey).toLongLong()) | m_cellStyle;
    dictionary.insert(StyleTypeKey, qint64(kinds));
}

bool KMStyleCell::isReadableStyleDictionary(const QVariantMap& dictionary)
{
    // Types are checked up front because QVariant's conversions yield an empty or zero value on a
    // mismatch instead of failing.
    if (!isAbsentOr(dictionary, GraphicTypeKey, QMetaType::QString) || !isAbsentOr(dictionary, kStyleEntryKey, QMetaType::QVariantMap))
        return false;
    if (const auto kinds = dictionary.constFind(StyleTypeKey); kinds != dictionary.cend()) {
        // Compared in 64 bits, before setPropertyListRepresentation narrows the number to quint32,
        // where -1 would become a value with all bits set.
        if (!isInteger(*kinds) || kinds->toLongLong() < 0 || kinds->toLongLong() > qint64(kUnassignedStyle))
            return false;
    }
    // Other type names need no further checks; a table's counts decide how many graphics get
    // built, so they are tested below.
    if (dictionary.value(GraphicTypeKey).toString() != QLatin1String("TableGroup"))
        return true;
    const QVariant table = dictionary.value(kTableStyleKey);
    if (table.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap grid = table.toMap();
    const QVariant rows = grid.value(kRowCountKey);
    const QVariant columns = grid.value(kColumnCountKey);
    if (!isInteger(rows) || !isInteger(columns) || !isAbsentOr(grid, kTableStylesKey, QMetaType::QVariantList))
        return false;
    const qint64 r = rows.toLongLong();
    const qint64 c = columns.toLongLong();
    // The sides are tested before the product, so r * c is at most 100 * 100 when it is computed
    // and cannot overflow.
    return r >= 1 && c >= 1 && r <= kMaxSwatchTableSide && c <= kMaxSwatchTableSide && r * c <= kMaxSwatchTableCells;
}

// A refused dictionary returns false before anything is changed, so the cell keeps its present
// graphic and kinds.
bool KMStyleCell::setPropertyListRepresentation(const QVariantMap& dictionary)
{
    if (!isReadableStyleDictionary(dictionary))
        return false;
    // A missing type means a shape, as does a name not handled below, and missing kinds mean all
    // styles.
    const QString type = dictionary.value(GraphicTypeKey, QStringLiteral("ShapedGraphic")).toString();
    const quint32 kinds = dictionary.contains(StyleTypeKey) ? quint32(dictionary.value(StyleTypeKey).toLongLong()) : AllStyles;
    Ref<Graphic> graphic;
    if (type == QLatin1String("TableGroup")) {
        const QVariantMap grid = dictionary.value(kTableStyleKey).toMap();
        const qint32 rows = qint32(grid.value(kRowCountKey).toLongLong());
        const qint32 columns = qint32(grid.value(kColumnCountKey).toLongLong());
        // members owns the shapes while plain lists them as bare pointers for tableWithGraphics.
        // Without it, each shape would be released at the end of its turn of the loop and plain
        // would point at freed objects.
        QList<Ref<ShapedGraphic>> members;
        QList<Graphic*> plain;
        for (qint32 i = 0; i < rows * columns; ++i) {
            members.append(protoShape());
            plain.append(members.last().get());
        }
        graphic = TableGroup::tableWithGraphics(plain, rows, columns);
    } else if (type == QLatin1String("LineGraphic")) {
        graphic = protoLine();
    } else {
        graphic = protoShape();
    }
    // Turned off before the style is applied, so that styling the sample does not send change
    // notifications.
    graphic->disallowNotifications();
    graphic->applyStyle(dictionary);
    setCellStyle(kinds, graphic);
    return true;
}

QString KMStyleCell::shortHumanReadableTextDescription(const Graphic* graphic)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    if (!solid)
        return {};
    QString text;
    const qint32 placement = solid->textPlacement();
    const qint32 alignment = solid->horizontalAlignment();
    // Autosizing outranks an offset, and both outrank the named positions, since placement and
    // alignment are then not mentioned at all.
    if (solid->textFlow() == 2) {
        text = cellLocalized("Autosizing");
    } else if (!solid->textUseDefaultScale()) {
        text = cellLocalized("Offset");
    } else if (placement == 1 && alignment == 1) {
        text = cellLocalized("Centered");
    } else {
        if (placement == 0)
            text += cellLocalized("Top");
        else if (placement == 2)
            text += cellLocalized("Bottom");
        // The hyphen goes in only when both a place and a side are named: placement 0 with
        // alignment 2 reads Top-Right, placement 1 with alignment 0 just Left.
        if (placement != 1 && alignment != 1)
            text += QStringLiteral("-");
        if (alignment == 0)
            text += cellLocalized("Left");
        else if (alignment == 2)
            text += cellLocalized("Right");
        else if (alignment == 3)
            text += cellLocalized("Justified");
    }
    // Added to whichever description was chosen, as in "Autosizing, Rotated".
    if (solid->textRotation() != 0)
        text += cellLocalized(", Rotated");
    return text;
}

QString KMStyleCell::titleForStyle(quint32 kind) const
{
    const Graphic* graphic = m_graphic.get();
    if (!graphic)
        return {};
    if (dynamic_cast<const TableGroup*>(graphic))
        return cellLocalized("Table style");
    const MorvaneStyle* style = graphic->style();
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    const auto described = [&](const StyleElement* element) { return element ? element->shortHumanReadableDescription(kind) : QString(); };
    switch (kind) {
    case FillStyle:
        return described(style ? style->fillStyle() : nullptr);
    case StrokeStyle:
    case LineTypeStyle:
    case LineEndsStyle:
        // All three kinds ask the stroke element; the kind that described passes along tells it
        // which description is wanted.
        return described(style ? style->strokeStyle() : nullptr);
    case ShadowStyle:
        return described(style ? style->shadowStyle() : nullptr);
    case FontStyle: {
        Font font;
        if (TextArea* text = nonEmptyText(graphic))
            if (const QVariant value = text->startingFontAttributes().value(NSFontAttributeName); value.canConvert<Font>())
                font = value.value<Font>();
        const QVariantMap& info = const_cast<Graphic*>(graphic)->defaultFontInfo();
        // Uses the same order as drawLetter but stops short of the system font: with no font found
        // the title is empty, although the chit still shows a letter.
        if (font.isNull() && info.value(QStringLiteral("Font")).typeId() == QMetaType::QString)
            font = Font::fontWithName(info.value(QStringLiteral("Font")).toString(), info.value(QStringLiteral("Size")).toDouble());
        if (font.isNull())
            return {};
        // The size is cut to a whole number, so 12.5 points reads as 12.
        return cellLocalized("%1 pt. %2").arg(int(font.pointSize())).arg(font.displayName());
    }
    case ImageStyle:
        if (!solid)
            return {};
        return solid->imageFill() && solid->imageFill()->imageReference() ? cellLocalized("Image") : cellLocalized("No Image");
    case ShapeStyle: {
        const auto* shaped = dynamic_cast<const ShapedGraphic*>(graphic);
        // toolTipString trims titles before testing them, so this single space adds no line there.
        if (!shaped || !shaped->shape())
            return QStringLiteral(" ");
        return cellLocalized("Shape:%1").arg(shaped->shape()->shortHumanReadableDescription());
    }
    case TextPositionStyle:
        return solid ? cellLocalized("Text:") + shortHumanReadableTextDescription(solid) : QString();
    default:
        return cellLocalized("All Styles");
    }
}

QString KMStyleCell::toolTipString() const
{
    QStringList titles;
    // Relies on the kinds being single bits with TextPositionStyle the highest; a kind added above
    // it would be left out of tooltips and titles.
    for (quint32 kind = FillStyle; kind <= TextPositionStyle; kind <<= 1)
        if (m_cellStyle & kind)
            // A table names every kind alike: one line says it.
            if (const QString title = titleForStyle(kind); !title.trimmed().isEmpty() && !titles.contains(title))
                titles.append(title);
    return titles.isEmpty() ? QString() : titles.join(QLatin1Char('\n'));
}

QString KMStyleCell::title() const
{
    // All styles together get one short name instead of a comma-separated list of each kind.
    if (m_cellStyle == AllStyles)
        return titleForStyle(AllStyles);
    return toolTipString().replace(QLatin1Char('\n'), QStringLiteral(", "));
}

const QImage& KMStyleCell::chitImage()
{
    if (m_chit.isNull()) {
        // Twice as many pixels as points keeps the picture sharp on high-resolution screens. A new
        // QImage holds undefined pixels, so the flag is set to force a drawing that clears them.
        m_chit = QImage(kChitSide * 2, kChitSide * 2, QImage::Format_ARGB32_Premultiplied);
        m_chit.setDevicePixelRatio(2);
        m_styleChitIsDirty = true;
    }
    if (m_styleChitIsDirty) {
        drawStyleChit(m_chit);
        m_styleChitIsDirty = false;
    }
    return m_chit;
}

void KMStyleCell::drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    // A transparent cell skips the highlight as well as the picture and title.
    if (m_transparent)
        return;
    // The highlight goes down before the interior, so that the chit's clear areas show it.
    if (m_state)
        painter.fillRect(frame, palette.color(QPalette::Inactive, QPalette::Highlight));
    drawInteriorWithFrame(painter, frame, palette);
}

void KMStyleCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    const QImage& chit = chitImage();
    // Centres the chit in the height, rounded down the page to a whole point so its rows stay
    // sharp: with 7 points to spare, 4 go above and 3 below.
    const double top = frame.y() + std::ceil(frame.height() / 2.0 + kChitSide / 2.0) - kChitSide;
    const double left = m_titleAsTooltip ? frame.x() + (frame.width() - kChitSide) / 2.0 : frame.x() + kChitMargin;
    painter.drawImage(QRectF(left, top, kChitSide, kChitSide), chit);
    if (m_titleAsTooltip)
        return;
    QFont font = painter.font();
    font.setPointSizeF(kTitleFontSize);
    painter.save();
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    // The chit and both margins come off the width, so the title ends exactly at the frame's right
    // edge.
    const QRectF titleRect(frame.x() + kChitMargin + kChitSide + kChitMargin, frame.y() + frame.height() / 2.0 - 6 - 2,
                           frame.width() - 2 * kChitMargin - kChitSide, QFontMetricsF(font).height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title());
    painter.restore();
}
