/*
 * Holds a canvas's grid settings, archives them, snaps points to the grid and draws its lines. The
 * setters funnel into change, which carries the new value to dependent canvases, records undo,
 * stores the value and notifies the canvas, in that order. Loading uses setters for the two
 * spacings and writes the other fields directly. Drawing is separate from the class:
 * DrawGridWithSettingsInRect takes plain values and fills the rectangles that gridLineRectangles
 * computes, so a caller makes one call for each set of lines.
 */
#include "document/GridInfo.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QPainter>

#include <cmath>
#include <functional>

namespace GridInfoDetail {

const QString GridSpacingKey = QStringLiteral("GridSpacing");
const QString ShowsGridKey = QStringLiteral("ShowsGrid");
const QString MajorGridSpacingKey = QStringLiteral("MajorGridSpacing");
const QString DrawMajorGridKey = QStringLiteral("DrawMajorGrid");
const QString SnapsToGridKey = QStringLiteral("SnapsToGrid");
const QString GridInFrontKey = QStringLiteral("GridInFront");
const QString PrintsGridKey = QStringLiteral("PrintsGrid");
const QString MinorGridColorKey = QStringLiteral("MinorGridColor");
const QString MajorGridColorKey = QStringLiteral("MajorGridColor");
const QString LegacyGridColorKey = QStringLiteral("GridColor");
constexpr qreal kLegacyGridColorAlpha = 0.3;

// Gives the plain-value setters a function to pass as the comparison of change, where the colour
// setters pass a similarity test.
template <typename T>
bool equal(const T& a, const T& b)
{
    return a == b;
}

// Snaps one coordinate: halfway cases round up.
double snap(double p, double origin, double spacing)
{
    // Adding 0.5 before floor sends halves towards positive infinity on both sides of the origin.
    // With origin 0 and spacing 9, 13.5 gives floor(2.0) = 2 and so 18, while -4.5 gives
    // floor(0.0) = 0 and so 0, not -9.
    return origin + spacing * std::floor((p - origin) / spacing + 0.5);
}

} // namespace GridInfoDetail

using namespace GridInfoDetail;

// A null model is accepted: change then stores the value without propagation, undo or notice.
GridInfo::GridInfo(KMModel* model)
    : m_model(model),
      m_snapsToGrid(defaultSnapsToGrid()),
      m_showsGrid(defaultShowsGrid()),
      m_gridSpacing(defaultGridSpacing()),
      m_gridColor(defaultGridColor()),
      m_gridInFront(defaultGridInFront()),
      m_majorGridColor(defaultMajorGridColor()),
      m_drawMajorGrid(defaultDrawMajorGrid()),
      m_majorGridSpacing(defaultMajorGridSpacing()),
      m_printsGrid(defaultPrintsGrid())
{
}

// The field pointer names the setting, and setter must be the public setter of that same field,
// because it is called again for dependents and for undo. If a master goes from 9 to 12, a
// dependent at 9 follows and one at 10 keeps its own value. Each dependent that follows runs
// through change itself, so the new value also reaches its own dependents.
template <typename T, typename Setter, typename Same>
void GridInfo::change(T GridInfo::*field, const T& value, Setter setter, Same same, const char* actionName)
{
    // A copy is needed, since the field is overwritten below while the undo entry still has to
    // hold the earlier value.
    const T old = this->*field;
    if (same(old, value))
        return;
    if (m_model) {
        for (KMModel* dependent : m_model->dependentModels())
            if (GridInfo* grid = dependent->gridInfo(); grid && same(grid->*field, old))
                std::invoke(setter, grid, value);
        if (GraphDocument* document = m_model->document())
            document->prepareUndoToDisplayTheActiveDocument();
    }
    UndoManager* undo = m_model ? m_model->undoManager() : nullptr;
    // Undoing calls the setter, which comes back through change and registers the opposite step;
    // that is how redo gets its entry.
    if (undo) {
        // The canvas keeps its grid; the undo entry keeps the canvas.
        undo->registerUndoWithTarget(this, [canvas = Ref<KMModel>(m_model), setter, old] {
            std::invoke(setter, canvas->gridInfo(), old);
        });
    }
    this->*field = value;
    // The spacing and colour setters pass a null name, which leaves the undo title untouched.
    if (undo && actionName)
        undo->setActionName(KFLocalizedString(QString::fromLatin1(actionName), QStringLiteral("UndoStrings"),
                                              MorvaneShapesBundleIdentifier));
    // Comes after the store so that a canvas reading its grid during the notice sees the new
    // value.
    if (m_model)
        m_model->gridDidChange();
}

void GridInfo::setGridSpacing(float spacing)
{
    // Written as a negated >= so that NaN, which fails every comparison, is also replaced by the
    // minimum. A spacing of 0.05 becomes 0.1.
    if (!(spacing >= kMinimumGridSpacing))
        spacing = kMinimumGridSpacing;
    change(&GridInfo::m_gridSpacing, spacing, &GridInfo::setGridSpacing, equal<float>, nullptr);
}

void GridInfo::setGridColor(const Color& color)
{
    // A colour that passes the similarity test against the current one is dropped: no store, no
    // undo entry, no notice. The same test decides which dependents count as still holding the old
    // colour.
    change(&GridInfo::m_gridColor, color, &GridInfo::setGridColor,
           [](const Color& current, const Color& other) { return KAColor::isSimilarToColor(other, current); }, nullptr);
}

void GridInfo::setMajorGridColor(const Color& color)
{
    change(&GridInfo::m_majorGridColor, color, &GridInfo::setMajorGridColor, KAColor::isSimilarToColor, nullptr);
}

void GridInfo::setMajorGridSpacing(int steps)
{
    change(&GridInfo::m_majorGridSpacing, steps, &GridInfo::setMajorGridSpacing, equal<int>, "Major Grid Spacing");
}

void GridInfo::setDrawMajorGrid(bool draw)
{
    change(&GridInfo::m_drawMajorGrid, draw, &GridInfo::setDrawMajorGrid, equal<bool>, "Major Grid Change");
}

void GridInfo::setSnapsToGrid(bool snaps)
{
    change(&GridInfo::m_snapsToGrid, snaps, &GridInfo::setSnapsToGrid, equal<bool>, "Snap To Grid Change");
}

void GridInfo::setShowsGrid(bool shows)
{
    change(&GridInfo::m_showsGrid, shows, &GridInfo::setShowsGrid, equal<bool>, "Show Grid Change");
}

void GridInfo::setGridInFront(bool inFront)
{
    change(&GridInfo::m_gridInFront, inFront, &GridInfo::setGridInFront, equal<bool>, "Grid Change");
}

void GridInfo::setPrintsGrid(bool prints)
{
    change(&GridInfo::m_printsGrid, prints, &GridInfo::setPrintsGrid, equal<bool>, "Grid Change");
}

QPointF GridInfo::gridPoint(QPointF point, QPointF origin) const
{
    return m_snapsToGrid ? forceGridPoint(point, origin) : point;
}

QPointF GridInfo::forceGridPoint(QPointF point, QPointF origin) const
{
    // Widened to double so that the division and floor in snap run in double; just the result is
    // narrowed to float.
    const double spacing = m_gridSpacing;
    return QPointF(float(snap(point.x(), origin.x(), spacing)), float(snap(point.y(), origin.y(), spacing)));
}

// Omitted keys rely on the loader filling in the same defaults. For ShowsGrid and SnapsToGrid that
// holds only if the archive is loaded with a version above kLastVersionWithGridOnByDefault.
QVariantMap GridInfo::propertyListRepresentation() const
{
    QVariantMap dictionary;
    if (m_gridSpacing != defaultGridSpacing())
        dictionary.insert(GridSpacingKey, double(m_gridSpacing));
    setBoolValue(dictionary, m_showsGrid, ShowsGridKey, defaultShowsGrid());
    if (m_majorGridSpacing != defaultMajorGridSpacing())
        dictionary.insert(MajorGridSpacingKey, qint64(m_majorGridSpacing));
    setBoolValue(dictionary, m_drawMajorGrid, DrawMajorGridKey, defaultDrawMajorGrid());
    setBoolValue(dictionary, m_snapsToGrid, SnapsToGridKey, defaultSnapsToGrid());
    setBoolValue(dictionary, m_gridInFront, GridInFrontKey, defaultGridInFront());
    setBoolValue(dictionary, m_printsGrid, PrintsGridKey, defaultPrintsGrid());
    // Compared exactly, unlike in the setter, so a colour that differs only slightly from the
    // default is still written.
    if (!(m_gridColor == defaultGridColor()))
        dictionary.insert(MinorGridColorKey, KAColor::propertyListRepresentation(m_gridColor));
    if (!(m_majorGridColor == defaultMajorGridColor()))
        dictionary.insert(MajorGridColorKey, KAColor::propertyListRepresentation(m_majorGridColor));
    return dictionary;
}

void GridInfo::loadPropertyListRepresentation(const QVariantMap& dictionary, int loadingVersion)
{
    // These two go through the setters, so the minimum spacing applies to archived values, and a
    // changed value runs the propagation, undo and notice steps of change. The fields below are
    // assigned directly and run none of them.
    setGridSpacing(floatForKey(dictionary, GridSpacingKey, defaultGridSpacing()));
    setMajorGridSpacing(intForKey(dictionary, MajorGridSpacingKey, defaultMajorGridSpacing()));
    // Affects only missing keys: without ShowsGrid, version 2 loads as shown and version 3 as
    // hidden, while a stored value wins in either.
    const bool olderDefault = loadingVersion <= kLastVersionWithGridOnByDefault;
    m_showsGrid = boolForKey(dictionary, ShowsGridKey, olderDefault || defaultShowsGrid());
    m_drawMajorGrid = boolForKey(dictionary, DrawMajorGridKey, defaultDrawMajorGrid());
    m_snapsToGrid = boolForKey(dictionary, SnapsToGridKey, olderDefault || defaultSnapsToGrid());
    m_gridInFront = boolForKey(dictionary, GridInFrontKey, defaultGridInFront());
    m_printsGrid = boolForKey(dictionary, PrintsGridKey, defaultPrintsGrid());

    const QVariant minor = dictionary.value(MinorGridColorKey);
    const QVariant legacy = dictionary.value(LegacyGridColorKey);
    // MinorGridColor takes precedence whenever it is a map. If that map cannot be decoded, the
    // present colour stays and GridColor is not consulted. The older key supplies its colour but
    // has its alpha replaced by 0.3, and the default applies when neither entry is a map.
    if (minor.typeId() == QMetaType::QVariantMap) {
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(minor))
            m_gridColor = *color;
    } else if (legacy.typeId() == QMetaType::QVariantMap) {
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(legacy))
            m_gridColor = color->colorWithAlphaComponent(kLegacyGridColorAlpha);
    } else {
        m_gridColor = defaultGridColor();
    }
    const QVariant major = dictionary.value(MajorGridColorKey);
    if (major.typeId() == QMetaType::QVariantMap) {
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(major))
            m_majorGridColor = *color;
    } else {
        m_majorGridColor = defaultMajorGridColor();
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace GridInfoDetail {

// Start of a line's rectangle: half a device pixel before the raster position nearest p.
qreal rasterStart(qreal p, qreal pixelSize)
{
    // With pixelSize 1, 10.3 has remainder 0.3 and starts at 9.5, while 10.7 has remainder 0.7 and
    // starts at 10.5. A line one pixel wide is then centred on 10 or 11.
    const qreal r = std::fmod(p, pixelSize);
    return r < pixelSize / 2 ? p - r - pixelSize / 2 : p - r + pixelSize / 2;
}

// The indexes of the lines at i x spacing + origin within [from, from + length].
// Index beyond which a line position no longer has whole-number precision.
constexpr float kLargestLineIndex = 1e15f;

// From 0, length 30 and spacing 9 give indexes 0 to 3 with origin 0 (lines at 0, 9, 18, 27), and 0
// to 2 with origin 4 (lines at 4, 13, 22).
std::pair<qint64, qint64> lineRange(float from, float length, float origin, float spacing)
{
    const float first = std::ceil((from - origin) / spacing);
    const float last = std::floor((from + length - origin) / spacing);
    // The negated comparisons also catch NaN and infinity, which must not reach the cast to
    // qint64. The pair {1, 0} is an empty range: its count is 0 and the loops do not run.
    if (!(std::abs(first) <= kLargestLineIndex) || !(std::abs(last) <= kLargestLineIndex))
        return {1, 0};
    return {qint64(first), qint64(last)};
}

} // namespace GridInfoDetail

// The gap is measured in device pixels: spacing 9 with pixelSize 1 is 9 pixels and is drawn, with
// pixelSize 4 it is 2.25 and gives an empty list. An empty or negative rect gives an empty list
// too.
QList<QRectF> gridLineRectangles(float spacing, const QRectF& rect, QPointF origin, float lineWidth, float pixelSize)
{
    // Drawing more lines than the view has pixels costs time and shows nothing: a set denser
    // than the gap is left out (the major set, drawn with its own spacing, still shows).
    if (spacing == 0 || !(pixelSize > 0) || !std::isfinite(spacing) || !std::isfinite(pixelSize)
        || !(std::abs(spacing) / pixelSize >= kMinimumGridLineGap) || !rect.isValid())
        return {};
    const auto [firstX, lastX] = lineRange(rect.x(), rect.width(), origin.x(), spacing);
    const auto [firstY, lastY] = lineRange(rect.y(), rect.height(), origin.y(), spacing);
    QList<QRectF> rectangles;
    // A negative spacing can pass the gap test but puts the last index below the first, so the
    // counts are held at 0 before reserving.
    rectangles.reserve(std::max<qint64>(0, lastX - firstX + 1) + std::max<qint64>(0, lastY - firstY + 1));
    for (qint64 i = firstX; i <= lastX; ++i) {
        const qreal start = rasterStart(i * spacing + origin.x(), pixelSize);
        // Nothing is clipped to rect: with pixelSize 1, a line at x = 0 starts at -0.5.
        rectangles.append(QRectF(start, rect.y(), lineWidth, rect.height()));
    }
    for (qint64 i = firstY; i <= lastY; ++i) {
        const qreal start = rasterStart(i * spacing + origin.y(), pixelSize);
        rectangles.append(QRectF(rect.x(), start, rect.width(), lineWidth));
    }
    return rectangles;
}

void DrawGridWithSettingsInRect(QPainter& painter, float spacing, const Color& color, const QRectF& rect,
                                QPointF origin, float lineWidth, float pixelSize)
{
    const QList<QRectF> rectangles = gridLineRectangles(spacing, rect, origin, lineWidth, pixelSize);
    if (rectangles.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A pen would outline each rectangle and make the lines thicker than lineWidth.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.toQColor());
    painter.drawRects(rectangles.constData(), int(rectangles.size()));
    painter.restore();
}
