/*
 * Keeps a stroke's settings (width, dash pattern, join, cap, gap and corner radius) beside those
 * of its colour base class, and paints the stroke along a path supplied by its graphic. The
 * setters skip a value equal to the current one, register the old value for undo, store the new
 * one and report the change. Loading, key-value access and copying all go through these setters,
 * so their clamping and notices apply there too. The drawing methods only read the settings and
 * ask the graphic for its path each time. A double line is one stroke painted over by a narrower
 * one.
 */
#include "styles/StrokeStyleElement.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h" // KMModel.h uses both inline
#include "document/KMModel.h"
#include "geometry/KMQuickDraw.h"
#include "geometry/RoundedCorners.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/StyleText.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <QPainter>

#include <algorithm>

// Names under which the settings are stored in property lists. The writers and the loader share
// them, so a changed string would leave values already stored under the old one unread.
const QString StrokeWidthKey = QStringLiteral("Width");
const QString StrokeNeverSmallerThanOnePointKey = QStringLiteral("PointAtLeast");
const QString StrokeCornerRadiusKey = QStringLiteral("CornerRadius");
const QString StrokeDashKey = QStringLiteral("Pattern");
const QString StrokeJoinKey = QStringLiteral("Join");
const QString StrokeCapKey = QStringLiteral("Cap");
const QString StrokeGapKey = QStringLiteral("GapRatio");
const QString StrokeGapColorKey = QStringLiteral("GapColor");

// Each row holds how many of its lengths are used, then drawn and blank lengths in turn, in
// multiples of the line width; the zeros are filler. Row 0 has no lengths and means a solid line.
// Settings store the row's index, so reordering rows would change the dashes of existing strokes.
const KMStrokeDash KMStrokeDashes[KMStrokeDashCount] = {
    {0, {0, 0, 0, 0, 0, 0}},      {2, {4, 4, 0, 0, 0, 0}},      {2, {1, 4, 0, 0, 0, 0}},
    {4, {8, 4, 1, 4, 0, 0}},      {2, {8, 5, 0, 0, 0, 0}},      {2, {1, 5, 0, 0, 0, 0}},
    {4, {4, 9, 1, 5, 0, 0}},      {6, {4, 9, 1, 5, 1, 5}},      {6, {8, 5, 8, 5, 1, 5}},
    {4, {20, 5, 4, 5, 0, 0}},     {6, {20, 5, 4, 5, 4, 5}},     {2, {1, 3, 0, 0, 0, 0}},
    {4, {4, 3, 1, 3, 0, 0}},      {6, {4, 3, 1, 3, 1, 3}},      {6, {4, 3, 4, 3, 1, 3}},
    {4, {10, 3, 2, 3, 0, 0}},     {6, {10, 3, 2, 3, 2, 3}},     {2, {16, 9, 0, 0, 0, 0}},
    {2, {1, 9, 0, 0, 0, 0}},      {4, {16, 9, 1, 9, 0, 0}},     {6, {16, 9, 1, 9, 1, 9}},
    {6, {16, 9, 16, 9, 1, 9}},    {4, {40, 9, 8, 9, 0, 0}},     {6, {40, 9, 8, 9, 8, 9}},
    {2, {2, 2, 0, 0, 0, 0}},
};

namespace {
// Names for undo and key-value access, separate from the stored names above: the width is
// "lineWidth" here but "Width" in a property list.
const QString kLineWidthAttribute = QStringLiteral("lineWidth");
const QString kPointAtLeastAttribute = QStringLiteral("neverDrawThinnerThanOnePoint");
const QString kPatternAttribute = QStringLiteral("linePattern");
const QString kJoinAttribute = QStringLiteral("lineJoin");
const QString kCapAttribute = QStringLiteral("lineCap");
const QString kGapWidthAttribute = QStringLiteral("gapWidth");
const QString kGapColorAttribute = QStringLiteral("gapColor");
const QString kCornerRadiusAttribute = QStringLiteral("cornerRadius");
// The last format version whose strokes had miter joins and butt caps when none was stored.
constexpr qint32 kLastSquareStrokeVersion = 2;

float clampedWidth(float width)
{
    return std::clamp(width, 0.0f, StrokeStyleElement::kMaxLineWidth);
}

// The gap is a fraction of the line width: 0 means no gap, and 1 a gap as wide as the stroke
// itself.
float clampedGap(float ratio)
{
    return std::clamp(ratio, 0.0f, 1.0f);
}

// A stored unsigned join or cap; a negative or oversized number from a file is kept as the
// setter would keep it, but only within 32 bits.
std::optional<quint32> storedUnsigned(const KFDictionaryReader& dictionary, const QString& key)
{
    const std::optional<qint64> value = integerForKey(dictionary, key);
    // Checked before the cast, which would turn -1 into 4294967295. An unusable number gives the
    // same empty result as a missing key, so the loader has to tell the two apart itself.
    if (!value || *value < 0 || *value > qint64(UINT32_MAX))
        return std::nullopt;
    return quint32(*value);
}
} // namespace

StrokeStyleElement::StrokeStyleElement()
{
    // In a constructor the call resolves to this class, so the default is worked out once.
    static const Color kDefaultColor = rgbFromWhite(StrokeStyleElement::defaultColor());
    initColorDefaults(kDefaultColor);
}

StrokeStyleElement::~StrokeStyleElement() = default;

void StrokeStyleElement::setDraws(bool draws)
{
    // The qualified call reads the base class's own answer, passing by any override of draws().
    if (draws == ColorStyleElement::draws())
        return;
    // The base stores the flag before the graphic is told, so a graphic that reads it back in
    // lineStyleChanged() gets the new state.
    ColorStyleElement::setDraws(draws);
    if (Graphic* g = graphic())
        g->lineStyleChanged();
}

void StrokeStyleElement::setLineWidth(float width)
{
    // Clamped before the comparison, so a request that ends at the present width, such as -5 on a
    // width of 0, makes no undo step and no notice.
    width = clampedWidth(width);
    if (width == m_lineWidth)
        return;
    // Has to come before the assignment below, because the last argument is the width that undo
    // passes back to this setter.
    prepareUndoableChange(kLineWidthAttribute, QVariant(double(width)), &StrokeStyleElement::setLineWidth, m_lineWidth);
    graphicWillChange();
    m_lineWidth = width;
    if (Graphic* g = graphic())
        g->lineStyleChanged();
    graphicDidChange(0x1);
}

void StrokeStyleElement::setNeverDrawThinnerThanOnePoint(bool flag)
{
    if (flag == m_neverDrawThinnerThanOnePoint)
        return;
    prepareUndoableChange(kPointAtLeastAttribute, QVariant(flag), &StrokeStyleElement::setNeverDrawThinnerThanOnePoint, m_neverDrawThinnerThanOnePoint);
    graphicWillChange();
    m_neverDrawThinnerThanOnePoint = flag;
    graphicDidChange(0x1);
}

// Any number is accepted and kept, even one without a row in the dash table;
// setLinePatternAndCapsAndCornersOnBezierPath then gives such a stroke no dashes.
void StrokeStyleElement::setLinePattern(qint32 pattern)
{
    if (pattern == m_linePattern)
        return;
    prepareUndoableChange(kPatternAttribute, QVariant(qint64(pattern)), &StrokeStyleElement::setLinePattern, m_linePattern);
    m_linePattern = pattern;
    graphicDidChange(0x1);
}

void StrokeStyleElement::setLineJoin(quint32 join)
{
    if (join == m_lineJoin)
        return;
    prepareUndoableChange(kJoinAttribute, QVariant(qint64(join)), &StrokeStyleElement::setLineJoin, m_lineJoin);
    m_lineJoin = join;
    graphicDidChange(0x1);
}

void StrokeStyleElement::setLineCap(quint32 cap)
{
    if (cap == m_lineCap)
        return;
    prepareUndoableChange(kCapAttribute, QVariant(qint64(cap)), &StrokeStyleElement::setLineCap, m_lineCap);
    m_lineCap = cap;
    graphicDidChange(0x1);
}

void StrokeStyleElement::setGapWidth(float ratio)
{
    ratio = clampedGap(ratio);
    if (ratio == m_gapWidth)
        return;
    prepareUndoableChange(kGapWidthAttribute, QVariant(double(ratio)), &StrokeStyleElement::setGapWidth, m_gapWidth);
    graphicWillChange();
    m_gapWidth = ratio;
    graphicDidChange(0x1);
}

void StrokeStyleElement::setGapColor(const std::optional<Color>& newColor)
{
    std::optional<Color> color;
    // The colour is made opaque because the gap is painted on top of the stroke, which would show
    // through a translucent one. This happens before the comparison, so a colour differing from
    // the current one only in alpha changes nothing. No colour at all means that the gap takes the
    // canvas colour.
    if (newColor)
        color = rgbFromWhite(newColor->colorWithAlphaComponent(1.0));
    if (color == m_gapColor)
        return;
    prepareUndoableChange(kGapColorAttribute, color ? QVariant::fromValue(*color) : QVariant(), &StrokeStyleElement::setGapColor, m_gapColor);
    m_gapColor = color;
    graphicDidChange(0x20);
}

void StrokeStyleElement::setCornerRadius(float radius)
{
    if (radius == m_cornerRadius)
        return;
    prepareUndoableChange(kCornerRadiusAttribute, QVariant(double(radius)), &StrokeStyleElement::setCornerRadius, m_cornerRadius);
    graphicWillChange();
    m_cornerRadius = radius;
    if (Graphic* g = graphic()) {
        // The drawing code below rounds no corners itself but strokes the path the graphic hands
        // over, so a new radius needs that path reset, which a new width does not.
        g->resetPath();
        g->lineStyleChanged();
    }
    graphicDidChange(0x1);
}

// Puts every setting but the width and the gap on the path. drawInView sets only widths, so the
// join, cap and dashes it paints with are those already on the path from pathForStroke().
void StrokeStyleElement::setLinePatternAndCapsAndCornersOnBezierPath(BezierPath& path) const
{
    path.setLineJoinStyle(NSLineJoinStyle(m_lineJoin));
    path.setLineCapStyle(NSLineCapStyle(m_lineCap));
    // Pattern 0 and numbers outside the table go to the other branch, which clears any dashes the
    // path still carries from an earlier pattern.
    if (m_linePattern >= 1 && m_linePattern < KMStrokeDashCount) {
        const KMStrokeDash& dash = KMStrokeDashes[m_linePattern];
        // Dashes grow with the line but do not shrink below their size at width 1. Row 1 (4, 4)
        // becomes 10, 10 at width 2.5, and stays 4, 4 at width 0.25 rather than becoming 1, 1.
        const float factor = std::max(m_lineWidth, 1.0f);
        QList<float> lengths;
        for (int i = 0; i < dash.count; ++i)
            lengths.append(dash.lengths[i] * factor);
        path.setLineDash(lengths, 0);
    } else {
        path.setLineDash({}, 0);
    }
}

// The stored width, raised where the view demands it. A positive thinnest line from the view comes
// first and holds in print as well; otherwise the flag ensures one pixel, on screen only. With the
// flag set, a width of 0.25 at 2 pixels per point is drawn as 0.5, while at 8 pixels per point it
// stays 0.25, since a pixel is then 0.125. Without a view the stored width is returned unchanged.
float StrokeStyleElement::drawnLineWidth(KMAbstractDrawingView* view) const
{
    float width = m_lineWidth;
    if (!view)
        return width;
    const double thinnest = view->thinnestPossibleLine();
    if (thinnest > 0)
        width = std::max(width, float(thinnest));
    else if (m_neverDrawThinnerThanOnePoint && !view->isPrinting() && !view->isRenderingVectorGraphics())
        width = std::max(width, float(1.0 / view->pixelsPerPoint()));
    return width;
}

// The gap is paint, not a hole: without a colour of its own it imitates the canvas, and it is
// white where no valid canvas colour is known.
Color StrokeStyleElement::gapPaint(KMAbstractDrawingView* view) const
{
    if (m_gapColor)
        return *m_gapColor;
    if (view && view->canvasColor().isValid())
        return Color::fromQColor(view->canvasColor());
    return Color::whiteColor();
}

void StrokeStyleElement::drawInView(KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    Graphic* g = graphic();
    if (!draws() || !painter || !g)
        return;
    const float width = drawnLineWidth(view);
    BezierPath* source = g->pathForStroke();
    // Written as a negation so that a width that is not a number is turned away along with zero.
    if (!(width > 0) || !source)
        return;
    // Print and vector output keep the exact geometry, and only screen drawing adjusts the path to
    // the pixels. Either way the result is a local path, so the widths set below are not set on
    // the graphic's own.
    BezierPath path = (view->isPrinting() || view->isRenderingVectorGraphics())
        ? *source
        : pathWithNonFuzzyLines(*source, float(view->pixelsPerPoint()), width);
    path.setLineWidth(width);
    path.stroke(*painter, color().toQColor());
    // The gap must be painted second, over the middle of the stroke. With width 6 and ratio 0.5 it
    // is 3 wide and leaves a line of 1.5 on each side; at ratio 1 it covers the stroke completely.
    if (m_gapWidth != 0) {
        path.setLineWidth(m_gapWidth * width);
        path.stroke(*painter, gapPaint(view).toQColor());
    }
}

void StrokeStyleElement::drawQuickdraw()
{
    Graphic* g = graphic();
    if (!draws() || !g)
        return;
    setQuickdrawColor(color());
    // Clamped before the cast, because converting a float beyond the range of int16_t is
    // undefined.
    const auto penSide = [](float width) { return int16_t(std::clamp(width, 0.0f, float(INT16_MAX))); };
    // Pen sizes are whole numbers, so fractions are cut off: 2.9 gives 2. Widths below 1,
    // including 0, are raised to 1 so that the stroke keeps a visible pen.
    const int16_t pen = m_lineWidth < 1 ? 1 : penSide(m_lineWidth);
    KMQuickDrawPenSize(pen, pen);
    g->quickdrawStrokePaths();
    if (m_gapWidth != 0) {
        // There is no view here to ask for the canvas colour, so it comes from the graphic's
        // model, with the same order of choices as in gapPaint.
        KMModel* model = g->model();
        Color gap = Color::whiteColor();
        if (m_gapColor)
            gap = *m_gapColor;
        else if (model && model->canvasColor().isValid())
            gap = Color::fromQColor(model->canvasColor());
        setQuickdrawColor(gap);
        // Unlike the main pen this one may come out as 0: width 1 with ratio 0.5 gives 0.5, which
        // is cut to 0.
        const int16_t gapPen = penSide(m_gapWidth * m_lineWidth);
        KMQuickDrawPenSize(gapPen, gapPen);
        g->quickdrawStrokePaths();
    }
}

bool StrokeStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    if (!(filterMask & StyleFilterStroke))
        return true;
    if (!ColorStyleElement::isSimilarToStyleElement(other, filterMask))
        return false;
    // Once the base class finds no difference, the remaining settings of a stroke that is not
    // drawn have no visible effect and are not compared.
    if (!draws())
        return true;
    const auto* stroke = sameClassCast<StrokeStyleElement>(this, other);
    // The at-least-one-point flag is not among the compared settings, so strokes that differ only
    // in it count as similar.
    if (!stroke || stroke->m_cornerRadius != m_cornerRadius || stroke->m_lineWidth != m_lineWidth
        || stroke->m_linePattern != m_linePattern || stroke->m_lineJoin != m_lineJoin || stroke->m_lineCap != m_lineCap
        || stroke->m_gapWidth != m_gapWidth)
        return false;
    // The gap ratios are known to be equal here, so testing one is enough. The gap colour counts
    // only where there is a gap, and a set colour never matches an unset one, even if the canvas
    // happens to have that colour.
    if (m_gapWidth == 0 || (!m_gapColor && !stroke->m_gapColor))
        return true;
    return m_gapColor && stroke->m_gapColor && KAColor::isSimilarToColor(*m_gapColor, *stroke->m_gapColor);
}

QString StrokeStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    if (!(filterMask & StyleFilterStroke))
        return {};
    if (!ColorStyleElement::draws())
        return StyleText::localized(QStringLiteral("No Stroke"));
    // The text grows from the back, each step putting its word in front, so the order of the steps
    // decides the wording. A red stroke of width 2 with a gap, dashes and rounded corners reads
    // "2pt Double Dashed Rounded Red" in English, after the "Stroke:" prefix.
    QString s = KAColor::similarColorNameFromColorLists(color());
    if (m_cornerRadius != 0)
        s = StyleText::format(QStringLiteral("Rounded %@"), {s});
    if (m_linePattern != 0)
        s = StyleText::localized(QStringLiteral("Dashed")) + u' ' + s;
    if (m_gapWidth != 0)
        s = StyleText::localized(QStringLiteral("Double")) + u' ' + s;
    if (m_lineWidth != 1)
        s = StyleText::localized(QStringLiteral("%gpt")).replace(QStringLiteral("%g"), QString::number(m_lineWidth, 'g', 6))
            + u' ' + s;
    return StyleText::format(QStringLiteral("Stroke:%@"), {s});
}

// Writes the settings in full, whereas propertyListRepresentation leaves out those equal to a
// default element's.
void StrokeStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    if (!(filterMask & StyleFilterStroke))
        return;
    ColorStyleElement::addStyle(filterMask, dictionary);
    setFloatValue(dictionary, m_lineWidth, StrokeWidthKey);
    dictionary.insert(StrokeNeverSmallerThanOnePointKey, m_neverDrawThinnerThanOnePoint);
    setFloatValue(dictionary, m_cornerRadius, StrokeCornerRadiusKey);
    setIntValue(dictionary, m_linePattern, StrokeDashKey);
    setIntValue(dictionary, m_lineJoin, StrokeJoinKey);
    setIntValue(dictionary, m_lineCap, StrokeCapKey);
    setFloatValue(dictionary, m_gapWidth, StrokeGapKey);
    if (m_gapColor)
        dictionary.insert(StrokeGapColorKey, KAColor::propertyListRepresentation(*m_gapColor));
}

QVariantMap StrokeStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                           const StyleElement* defaultElement) const
{
    QVariantMap dictionary = ColorStyleElement::propertyListRepresentation(context, defaultElement);
    // Null when there is no default element or it is not a stroke; every test below then lets its
    // value through and the settings are written in full.
    const auto* d = dynamic_cast<const StrokeStyleElement*>(defaultElement);
    if (!d || d->m_lineWidth != m_lineWidth)
        setFloatValue(dictionary, m_lineWidth, StrokeWidthKey);
    if (!d || d->m_neverDrawThinnerThanOnePoint != m_neverDrawThinnerThanOnePoint)
        dictionary.insert(StrokeNeverSmallerThanOnePointKey, m_neverDrawThinnerThanOnePoint);
    if (!d || d->m_cornerRadius != m_cornerRadius)
        setFloatValue(dictionary, m_cornerRadius, StrokeCornerRadiusKey);
    if (!d || d->m_linePattern != m_linePattern)
        setIntValue(dictionary, m_linePattern, StrokeDashKey);
    if (!d || d->m_lineJoin != m_lineJoin)
        setIntValue(dictionary, m_lineJoin, StrokeJoinKey);
    if (!d || d->m_lineCap != m_lineCap)
        setIntValue(dictionary, m_lineCap, StrokeCapKey);
    if (!d || d->m_gapWidth != m_gapWidth)
        setFloatValue(dictionary, m_gapWidth, StrokeGapKey);
    // A gap colour is not painted without a gap, so it is stored only together with one.
    if (m_gapWidth != 0 && m_gapColor && (!d || d->m_gapColor != m_gapColor))
        dictionary.insert(StrokeGapColorKey, KAColor::propertyListRepresentation(*m_gapColor));
    return dictionary;
}

// A missing key leaves the setting as it is. This matches lists written against a default element,
// which omit equal values, so this element should hold those defaults before loading.
void StrokeStyleElement::loadPropertyListRepresentation(const QVariantMap& map, KMStyleImportContext* context)
{
    ColorStyleElement::loadPropertyListRepresentation(map, context);
    const KFDictionaryReader dictionary(map);
    if (const auto width = finiteRealForKey(dictionary, StrokeWidthKey))
        setLineWidth(float(*width));
    // The presence test is needed because reading a missing key would yield the fallback false and
    // clear a flag that is set.
    if (dictionary.contains(StrokeNeverSmallerThanOnePointKey))
        setNeverDrawThinnerThanOnePoint(boolForKey(dictionary, StrokeNeverSmallerThanOnePointKey, false));
    if (const auto pattern = clampedIntForKey(dictionary, StrokeDashKey))
        setLinePattern(*pattern);
    // In old documents a missing join or cap stands for miter and butt. The extra contains() tests
    // limit this to keys that are really absent: a stored but unusable number, such as -1, leaves
    // the current value alone.
    const bool oldDocument = isLoadingVersionAtMost(context, kLastSquareStrokeVersion);
    if (const auto join = storedUnsigned(dictionary, StrokeJoinKey))
        setLineJoin(*join);
    else if (!dictionary.contains(StrokeJoinKey) && oldDocument)
        setLineJoin(kMiterJoin);
    if (const auto cap = storedUnsigned(dictionary, StrokeCapKey))
        setLineCap(*cap);
    else if (!dictionary.contains(StrokeCapKey) && oldDocument)
        setLineCap(kButtCap);
    if (const auto gap = finiteRealForKey(dictionary, StrokeGapKey))
        setGapWidth(float(*gap));
    if (const auto gapColor = KAColor::colorFromPropertyListRepresentation(dictionary.value(StrokeGapColorKey)))
        setGapColor(*gapColor);
    // Clamped here because setCornerRadius stores its argument unchanged, unlike setLineWidth and
    // setGapWidth, which clamp for themselves.
    if (const auto radius = finiteRealForKey(dictionary, StrokeCornerRadiusKey))
        setCornerRadius(std::clamp(float(*radius), 0.0f, kMaxCornerRadius));
}

// Returns each value in the same variant type that the setters hand to prepareUndoableChange:
// double for floats, qint64 for whole numbers, and an invalid variant for an unset gap colour.
QVariant StrokeStyleElement::valueForKey(const QString& key) const
{
    if (key == kLineWidthAttribute)
        return QVariant(double(m_lineWidth));
    if (key == kPointAtLeastAttribute)
        return QVariant(m_neverDrawThinnerThanOnePoint);
    if (key == kPatternAttribute)
        return QVariant(qint64(m_linePattern));
    if (key == kJoinAttribute)
        return QVariant(qint64(m_lineJoin));
    if (key == kCapAttribute)
        return QVariant(qint64(m_lineCap));
    if (key == kGapWidthAttribute)
        return QVariant(double(m_gapWidth));
    if (key == kGapColorAttribute)
        return m_gapColor ? QVariant::fromValue(*m_gapColor) : QVariant();
    if (key == kCornerRadiusAttribute)
        return QVariant(double(m_cornerRadius));
    return ColorStyleElement::valueForKey(key);
}

void StrokeStyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    // The reverse of valueForKey. A variant that does not hold a Color clears the gap colour, so
    // the invalid variant for an unset colour is restored as unset. A number that cannot be
    // converted arrives as 0.
    if (key == kLineWidthAttribute)
        setLineWidth(value.toFloat());
    else if (key == kPointAtLeastAttribute)
        setNeverDrawThinnerThanOnePoint(value.toBool());
    else if (key == kPatternAttribute)
        setLinePattern(qint32(value.toLongLong()));
    else if (key == kJoinAttribute)
        setLineJoin(quint32(value.toLongLong()));
    else if (key == kCapAttribute)
        setLineCap(quint32(value.toLongLong()));
    else if (key == kGapWidthAttribute)
        setGapWidth(value.toFloat());
    else if (key == kGapColorAttribute)
        setGapColor(value.metaType() == QMetaType::fromType<Color>() ? std::optional<Color>(value.value<Color>())
                                                                    : std::nullopt);
    else if (key == kCornerRadiusAttribute)
        setCornerRadius(value.toFloat());
    else
        ColorStyleElement::setValueForKey(key, value);
}

void StrokeStyleElement::copySettingsTo(StyleElement& copy) const
{
    ColorStyleElement::copySettingsTo(copy);
    // The cast is unchecked: callers must pass a StrokeStyleElement or a class derived from it.
    auto& target = static_cast<StrokeStyleElement&>(copy);
    // Using the setters means that the copy's own graphic hears of each setting that differs,
    // while equal ones pass without effect.
    target.setLineWidth(m_lineWidth);
    target.setNeverDrawThinnerThanOnePoint(m_neverDrawThinnerThanOnePoint);
    target.setLinePattern(m_linePattern);
    target.setLineJoin(m_lineJoin);
    target.setLineCap(m_lineCap);
    target.setGapWidth(m_gapWidth);
    target.setGapColor(m_gapColor);
    target.setCornerRadius(m_cornerRadius);
}
