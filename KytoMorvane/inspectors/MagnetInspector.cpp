/*
 * Shows and changes how the selected graphics take part in connections: permissions for shapes,
 * lines and groups, and the magnet pattern of a shape. The update method reads the unlocked
 * selected graphics into the controls. User actions go back through setPermission or
 * magnetPopUpAction, each writing its targets in one batch. No pattern tag is stored here:
 * magnetTagForGraphic makes the candidate patterns and compares them with the magnets the graphic
 * has, so changing a generator also changes what the pop-up recognises. The view must be built by
 * loadNib before awakeFromNib decorates the pop-up's items.
 */
#include "inspectors/MagnetInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMTagMatrix.h"

#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString magnetLocalized(const char* text) { return QCoreApplication::translate("MagnetInspector", text); }

// The unit locations of the fixed patterns, tags 0 to 5, in the order a graphic must have them.
const QList<QList<QPointF>>& fixedPatterns()
{
    // The index in this list is the tag, so a new entry in the middle would shift the tags after
    // it. The order inside an entry matters too, because sameMagnets compares position by
    // position. Tag 1 is titled north and south and starts with (0, 1), so positive y means north
    // here.
    static const QList<QList<QPointF>> patterns = {
        {},
        {{0, 1}, {0, -1}},
        {{1, 0}, {-1, 0}},
        {{0, 1}, {0, -1}, {1, 0}, {-1, 0}},
        {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}},
        {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {0, 1}, {0, -1}, {1, 0}, {-1, 0}},
    };
    return patterns;
}

// The process-wide arrays of the fixed patterns, made on first use.
const QList<QList<Ref<ConnectionMagnet>>>& cachedFixedMagnets()
{
    // A function-local static is filled once, on the first call, even when threads race for it.
    // Later calls return the same lists, which refer to the same magnet objects.
    static const QList<QList<Ref<ConnectionMagnet>>> cache = [] {
        QList<QList<Ref<ConnectionMagnet>>> made;
        // Appending in rising tag order is what makes cache[tag] the pattern of that tag.
        for (int tag = 0; tag <= MagnetInspector::kEightMagnetsTag; ++tag)
            made.append(MagnetInspector::cardinalMagnetsForTag(tag));
        return made;
    }();
    return cache;
}

// The lists match only if they have the same length and each magnet lies within the tolerance of
// its counterpart at the same index. North then south does not match south then north, even though
// the two cover the same places.
bool sameMagnets(const QList<Ref<ConnectionMagnet>>& a, const QList<Ref<ConnectionMagnet>>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QPointF d = a[i]->magnetLocation() - b[i]->magnetLocation();
        // The test is written as a negated "less than" so that a NaN coordinate, for which every
        // comparison is false, counts as a difference and not as a match.
        if (!(std::abs(d.x()) < ConnectionMagnet::kEqualityTolerance && std::abs(d.y()) < ConnectionMagnet::kEqualityTolerance))
            return false;
    }
    return true;
}

// Keeps both forms of one place: the unit location relative to the graphic and the canvas point it
// was derived from. Callers that already have the outline point store it here directly.
Ref<ConnectionMagnet> magnetAt(QPointF unitLocation, QPointF canvasLocation)
{
    Ref<ConnectionMagnet> magnet = makeRef<ConnectionMagnet>(unitLocation);
    magnet->setActualLocation(canvasLocation);
    return magnet;
}

// The outline vertices and sides are taken from: the shape's fill path without rounding, or the
// graphic's unit square placed on the canvas.
BezierPath outlineOf(KMMagneticGraphic* graphic)
{
    // A shaped graphic without a shape, or a shape without such a path, falls through to the
    // square below, so callers get an outline for each graphic they pass. The graphic itself must
    // not be null.
    if (auto* shaped = dynamic_cast<ShapedGraphic*>(graphic); shaped && shaped->shape())
        if (const std::shared_ptr<BezierPath> path = shaped->shape()->nonRoundedFillPath())
            return *path;
    // The square has side 1 around the origin, so its corners lie at 0.5 on each axis. The
    // transform then brings it into canvas coordinates, the space in which callers expect the
    // outline before they map it back with the inverse.
    BezierPath square = BezierPath::bezierPathWithRect(QRectF(-0.5, -0.5, 1, 1));
    square.transformUsingAffineTransform(graphic->transform());
    return square;
}

// A picture of the pattern for its pop-up item: the outline with its magnets as dots.
QIcon patternIcon(int tag)
{
    constexpr int kSide = 24;
    constexpr qreal kInset = 6;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves a square of 12 pixels from (6, 6) to (18, 18), with a margin wide enough
    // for the dots that sit on its edges.
    const QRectF box(kInset, kInset, kSide - 2 * kInset, kSide - 2 * kInset);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(box);
    QList<QPointF> dots;
    const QPointF c = box.center();
    // A unit coordinate of 1 lies on the edge of the box, hence the factor of one half. Painter y
    // grows downwards, so y is negated: (1, 1) becomes (12 + 6, 12 - 6), which is (18, 6), the top
    // right corner. A tag that fits none of the branches, such as the custom one, gets the bare
    // outline.
    if (tag >= 0 && tag <= MagnetInspector::kEightMagnetsTag)
        for (QPointF u : fixedPatterns()[tag])
            dots.append(c + QPointF(u.x() * box.width() * 0.5, -u.y() * box.height() * 0.5));
    else if (tag == MagnetInspector::kVertexTag)
        dots = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    else if (tag >= MagnetInspector::kOnePerSideTag && tag <= MagnetInspector::kFivePerSideTag) {
        // The tag encodes the count: tag 10 gives n = 2, with dots at one third and two thirds of
        // each side. On the top edge that is x = 10 and x = 14, and eight dots in all.
        const int n = tag - MagnetInspector::kVertexTag;
        // The first corner is repeated at the end so that the fourth side can read corners[side +
        // 1] without wrapping the index.
        const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()};
        for (int side = 0; side < 4; ++side)
            for (int j = 1; j <= n; ++j)
                dots.append(corners[side] + (corners[side + 1] - corners[side]) * (qreal(j) / (n + 1)));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 90, 200));
    for (QPointF dot : dots)
        painter.drawEllipse(dot, 1.8, 1.8);
    // Painting is finished before the image is read for the conversion to a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

MagnetInspector::MagnetInspector() = default;

MagnetInspector::~MagnetInspector() = default;

void MagnetInspector::registerInspectorClass()
{
    // The registry gets a factory and not an instance, so a pane is made only when the factory is
    // called.
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("MagnetInspector"), [] { return Ref<KIInspector>(makeRef<MagnetInspector>()); });
}

bool MagnetInspector::mayInspectObject(const KIInspectedObject& object) const
{
    // The cast gives null for a null object as well as for one that is not a graphic, so both are
    // refused. The canvas background is refused before its type is looked at, so it stays out even
    // if it is a magnetic graphic.
    const auto* graphic = dynamic_cast<const Graphic*>(object.object.get());
    if (!graphic || isCanvasBackgroundGraphic(graphic))
        return false;
    return dynamic_cast<const KMMagneticGraphic*>(graphic) || dynamic_cast<const LineGraphic*>(graphic);
}

void MagnetInspector::inspectObjects(const KIInspectedObjects& objects)
{
    // The registry also hands over every graphic the base's class takes: only magnetic graphics
    // and lines are this pane's.
    KIInspectedObjects kept;
    // Objects that are not graphics pass through untouched, since the filter has nothing to say
    // about them. A graphic stays only if mayInspectObject accepts it.
    for (const KIInspectedObject& object : objects)
        if (!object.as<Graphic>() || mayInspectObject(object))
            kept.append(object);
    InspectorPanel::inspectObjects(kept);
}

// ---- Magnet patterns ------------------------------------------------------------------------

QString MagnetInspector::imageNameForTag(int tag)
{
    // Indexed by tag, so the names must stay in step with fixedPatterns. Tags 6 and 7 and the
    // negative ones belong to no branch and end in the empty string.
    static const char* const names[] = {"noMagnets", "NS", "EW", "NSEW", "NeNwSeSw", "8magnets"};
    if (tag >= 0 && tag <= kEightMagnetsTag)
        return QString::fromLatin1(names[tag]);
    if (tag == kVertexTag)
        return QStringLiteral("vertex");
    // The digit is the tag's distance from kVertexTag, so tag 10 gives "2perSide".
    if (tag >= kOnePerSideTag && tag <= kFivePerSideTag)
        return QStringLiteral("%1perSide").arg(tag - kVertexTag);
    return {};
}

QList<Ref<ConnectionMagnet>> MagnetInspector::cardinalMagnetsForTag(int tag)
{
    QList<Ref<ConnectionMagnet>> magnets;
    // The range check protects the index into fixedPatterns. Past it, each call makes new magnet
    // objects, unlike cachedFixedMagnets, which shares the ones made once.
    if (tag < 0 || tag > kEightMagnetsTag)
        return magnets;
    for (QPointF location : fixedPatterns()[tag])
        magnets.append(makeRef<ConnectionMagnet>(location));
    return magnets;
}

QList<Ref<ConnectionMagnet>> MagnetInspector::endPointMagnetsForGraphic(KMMagneticGraphic* graphic)
{
    QList<Ref<ConnectionMagnet>> magnets;
    if (!graphic)
        return magnets;
    const BezierPath outline = outlineOf(graphic);
    const QTransform inverse = graphic->inverseTransform();
    // Element 0 only opens the path, so vertices are taken from the end of each later element. The
    // point is already on the canvas and is kept as the actual location, while the inverse
    // transform supplies the unit location. On the fallback square, a corner comes back as 0.5 on
    // each axis, where the four corners pattern has 1, which lets magnetTagForGraphic tell the two
    // apart.
    for (int i = 1; i < outline.elementCount(); ++i) {
        const QPointF p = segmentEndPoint(outline, i);
        magnets.append(magnetAt(inverse.map(p), p));
    }
    return magnets;
}

QList<Ref<ConnectionMagnet>> MagnetInspector::spacedMagnets(int perSide, KMMagneticGraphic* graphic)
{
    QList<Ref<ConnectionMagnet>> magnets;
    if (!graphic || perSide < 1)
        return magnets;
    const BezierPath outline = outlineOf(graphic);
    const int c = outline.elementCount();
    // With fewer than two elements there is no side to place magnets on. Returning here also keeps
    // the element count below, used as a divisor, from being zero.
    if (c < 2)
        return magnets;
    const QTransform inverse = graphic->inverseTransform();
    const QTransform forward = graphic->transform();
    // Each element after the first takes an equal share of the position range 0 to 1, whatever its
    // length. The count is a double so that the divisions below are not integer ones. With c = 5,
    // element 2 covers 0.25 to 0.5.
    const double elements = c - 1;
    for (int i = 1; i < c; ++i) {
        QPointF points[3];
        const NSBezierPathElement kind = outline.elementAtIndex(i, points);
        // A move draws no side and gets no magnets. It still counts in the divisor, so the
        // positions of the elements after it stay right.
        if (kind == NSMoveToBezierPathElement)
            continue;
        const float length = segmentLength(outline, i);
        // On a segment without length all its magnets would fall on one point, so it is left out.
        if (length == 0)
            continue;
        const double start = (i - 1) / elements;
        const double end = i / elements;
        for (int j = 1; j <= perSide; ++j) {
            // Dividing by perSide + 1 keeps the magnets off the segment's ends. For the share 0.25
            // to 0.5 and three per side, the positions are 0.3125, 0.375 and 0.4375.
            double position = start + (end - start) * j / (perSide + 1);
            // Equal parameter steps on a curve are not equal distances, so the position is found
            // from the arc length: a curve of length 90 with two magnets is asked for 30 and 60.
            // The result is a fraction of this one curve and is divided by the element count to
            // fit its share. A curve element holds only its control points and end, so its start
            // is taken from the element before.
            if (kind == NSCurveToBezierPathElement) {
                const QPointF curve[4] = {segmentEndPoint(outline, i - 1), points[0], points[1], points[2]};
                position = start + positionAlongArc(curve, float(double(length) * j / (perSide + 1))) / elements;
            }
            const QPointF p = outline.getPointForPosition(float(position), 0);
            QPointF u = inverse.map(p);
            const qreal distance = std::hypot(u.x(), u.y());
            // The lower bound also keeps the division below away from a zero distance. A magnet
            // this close to the centre has no dependable direction to be pushed in and keeps its
            // plain location.
            if (distance > kSpacedMagnetMinimum) {
                // Scales the location along its own direction: (0, 0.5) has distance 0.5 and
                // becomes (0, 1.333). The graphic is then asked where it would place that
                // location. The moved-out one is taken only if the answer stays near p on both
                // axes; otherwise u remains the exact outline location.
                const QPointF out = u * (kSpacedMagnetDistance / distance);
                const QPointF placed = graphic->constrainedLocationForPossibleMagnetLocation(forward.map(out));
                if (std::abs(placed.x() - p.x()) < kSpacedMagnetPlacementTolerance
                    && std::abs(placed.y() - p.y()) < kSpacedMagnetPlacementTolerance)
                    u = out;
            }
            // The canvas point is p in both cases, so moving the unit location outwards does not
            // change the recorded place.
            magnets.append(magnetAt(u, p));
        }
    }
    return magnets;
}

std::optional<QList<Ref<ConnectionMagnet>>> MagnetInspector::magnetsForGraphic(KMMagneticGraphic* graphic, int tag)
{
    // The fixed patterns do not depend on the graphic, so their shared lists are returned, and the
    // graphic may be null for these tags. The other two generators measure the outline anew on
    // each call.
    if (tag >= 0 && tag <= kEightMagnetsTag)
        return cachedFixedMagnets()[tag];
    if (tag == kVertexTag)
        return endPointMagnetsForGraphic(graphic);
    // There is no upper limit here, so tag 15 would give seven per side. Tags 6, 7 and the
    // negative ones reach the end and give no pattern.
    if (tag >= kOnePerSideTag)
        return spacedMagnets(tag - kVertexTag, graphic);
    return std::nullopt;
}

int MagnetInspector::magnetTagForGraphic(KMMagneticGraphic* graphic)
{
    const QList<Ref<ConnectionMagnet>> own = graphic->magnets();
    if (own.isEmpty())
        return kNoMagnetsTag;
    // The fixed patterns are tried first because they need no outline, and they win if the magnets
    // would match a measured pattern as well.
    for (int tag = 0; tag <= kEightMagnetsTag; ++tag)
        if (sameMagnets(own, cachedFixedMagnets()[tag]))
            return tag;
    // These patterns are made from the outline as it is now. If the outline changes and the
    // magnets do not follow, the same magnets may no longer match and the graphic reads as custom.
    for (int tag = kVertexTag; tag <= kFivePerSideTag; ++tag)
        if (const auto pattern = magnetsForGraphic(graphic, tag); pattern && sameMagnets(own, *pattern))
            return tag;
    return kCustomTag;
}

void MagnetInspector::setNewMagnets(const QList<Ref<ConnectionMagnet>>& magnets, bool add, bool remove, KMMagneticGraphic* graphic)
{
    QList<Ref<ConnectionMagnet>> result;
    if (remove) {
        // Keeps the graphic's own magnets, in their order, unless a given one has the same
        // location. The == of QPointF forgives only rounding errors, while sameMagnets uses its
        // own tolerance. An empty pattern therefore removes nothing.
        for (const Ref<ConnectionMagnet>& own : graphic->magnets()) {
            const bool removed = std::any_of(magnets.begin(), magnets.end(), [&own](const Ref<ConnectionMagnet>& given) {
                return given->magnetLocation() == own->magnetLocation();
            });
            if (!removed)
                result.append(own);
        }
    } else if (add) {
        // The new magnets go in front, which affects recognition later. Adding north and south to
        // east and west gives the exact order of the four sides pattern; adding them the other way
        // round gives the same places in an order that matches no fixed pattern. Magnets at a
        // location already present are not merged.
        result = magnets;
        result.append(graphic->magnets());
    } else {
        result = magnets;
    }
    graphic->setMagnets(result);
}

// ---- The view -------------------------------------------------------------------------------

void MagnetInspector::buildView()
{
    // The controls are children of this widget and go with it. The members are QPointers, so they
    // turn null when it is destroyed, which update and indexOfTag check for.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Magnets"));
    m_title1 = new QLabel(magnetLocalized("Connections"), view);
    m_title2 = new QLabel(magnetLocalized("Shapes:"), view);
    m_title3 = new QLabel(magnetLocalized("Lines:"), view);
    m_connectionsCheckbox = new QCheckBox(magnetLocalized("Allow connections"), view);
    m_magnetPopUpButton = new KMPopUpButton(view);
    m_magnetPopUpButton->setToolTip(magnetLocalized("Magnets"));
    m_magnetPopUpButton->setIconSize(QSize(24, 24));
    // The tag stored as item data links an item to its pattern. Code finds items by tag and not by
    // row, so the items can be reordered freely.
    const std::pair<int, const char*> items[] = {
        {kNoMagnetsTag, "No magnets"}, {1, "North and south"}, {2, "East and west"}, {3, "Four sides"},
        {4, "Four corners"}, {kEightMagnetsTag, "Sides and corners"}, {kVertexTag, "At every vertex"},
        {9, "1 per side"}, {10, "2 per side"}, {11, "3 per side"}, {12, "4 per side"}, {kFivePerSideTag, "5 per side"},
        {kCustomTag, "Custom"},
    };
    for (const auto& [tag, title] : items)
        m_magnetPopUpButton->addItem(magnetLocalized(title), tag);
    // Tag 0 stands for "only the group" being true. The update method and groupConnectMatrixAction
    // both rely on this meaning.
    m_groupConnectMatrix = new KMTagMatrix(2, 1, {{magnetLocalized("Connect to the group"), 0}, {magnetLocalized("Connect to its members"), 1}}, view);
    m_lineLineCheckbox = new QCheckBox(magnetLocalized("Other lines may connect"), view);
    m_lineConnectCheckbox = new QCheckBox(magnetLocalized("Ends connect to shapes"), view);
    m_labelConnectCheckbox = new QCheckBox(magnetLocalized("Shapes dropped on become labels"), view);

    auto* layout = new QVBoxLayout(view);
    layout->addWidget(m_title1);
    layout->addWidget(m_title2);
    layout->addWidget(m_connectionsCheckbox);
    layout->addWidget(m_magnetPopUpButton);
    layout->addWidget(m_groupConnectMatrix);
    layout->addWidget(m_title3);
    layout->addWidget(m_lineLineCheckbox);
    layout->addWidget(m_lineConnectCheckbox);
    layout->addWidget(m_labelConnectCheckbox);
    layout->addStretch();
    setInspectionView(view);
}

bool MagnetInspector::loadNib(const QString&)
{
    buildView();
    // The view serves as the context of the connections, so they end when it is destroyed, before
    // the handlers could read controls that are gone.
    QObject* context = inspectionView();
    QObject::connect(m_connectionsCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { connectionsCheckboxAction(); }));
    QObject::connect(m_lineLineCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { lineLineCheckboxAction(); }));
    QObject::connect(m_lineConnectCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { lineConnectCheckboxAction(); }));
    QObject::connect(m_labelConnectCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { labelConnectCheckboxAction(); }));
    QObject::connect(m_groupConnectMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { groupConnectMatrixAction(); }));
    // Unlike currentIndexChanged, activated also comes when the item chosen is already the current
    // one, so the same pattern can be applied again with another modifier held. The modifiers are
    // read as the signal arrives.
    QObject::connect(m_magnetPopUpButton, &QComboBox::activated, context,
                     unlessUpdating(m_updating, [this] { magnetPopUpAction(QGuiApplication::keyboardModifiers()); }));
    return true;
}

void MagnetInspector::awakeFromNib()
{
    // Each item shows its pattern; the custom item and the placeholder are enabled only by update.
    for (int i = 0; i < m_magnetPopUpButton->count(); ++i) {
        const int tag = m_magnetPopUpButton->itemData(i).toInt();
        m_magnetPopUpButton->setItemIcon(i, patternIcon(tag));
        // The icon alone says nothing to a screen reader, so the pattern's name is attached as
        // well. It is empty for the custom item.
        m_magnetPopUpButton->setItemData(i, imageNameForTag(tag), Qt::AccessibleDescriptionRole);
    }
    setItemEnabled(kNeverEnabledTag, false);
    setItemEnabled(kCustomTag, false);
    InspectorPanel::awakeFromNib();
}

int MagnetInspector::indexOfTag(int tag) const
{
    return m_magnetPopUpButton ? m_magnetPopUpButton->findData(tag) : -1;
}

bool MagnetInspector::isItemEnabled(int tag) const
{
    // Items can be switched off one by one only in a QStandardItemModel, the model a QComboBox has
    // by default. With another model this answers false and setItemEnabled does nothing.
    const auto* model = qobject_cast<QStandardItemModel*>(m_magnetPopUpButton->model());
    const int index = indexOfTag(tag);
    return model && index >= 0 && model->item(index)->isEnabled();
}

void MagnetInspector::setItemEnabled(int tag, bool enabled)
{
    const auto* model = qobject_cast<QStandardItemModel*>(m_magnetPopUpButton->model());
    if (const int index = indexOfTag(tag); model && index >= 0)
        model->item(index)->setEnabled(enabled);
}

void MagnetInspector::selectTag(int tag)
{
    // Clears the text that a mixed selection may have left. A combo box shows its placeholder when
    // no item is current, and that is also the result when the tag has no item.
    m_magnetPopUpButton->setPlaceholderText(QString());
    m_magnetPopUpButton->setCurrentIndex(indexOfTag(tag));
}

// ---- Refresh --------------------------------------------------------------------------------

void MagnetInspector::update()
{
    if (!m_connectionsCheckbox)
        return;
    // Set until the method returns by whichever path, then put back to its former value, so that
    // filling the controls is not taken for a user action.
    QScopedValueRollback<bool> updating(m_updating, true);
    // Gathers one setting over many graphics. The first value is the reference and a later one
    // that differs marks it mixed for good: true, true, false leaves value true and mixed true.
    // The callers pass "first" from a counter, so a counter must be raised after the calls that
    // use it.
    struct Reference {
        bool value = false;
        bool mixed = false;
        void take(bool v, bool first)
        {
            if (first)
                value = v;
            else if (v != value)
                mixed = true;
        }
    };
    int lines = 0, shapes = 0, groups = 0, magnetics = 0;
    Reference toBeMade, toBecomeLabels, lineAllows, shapeAllows, onlyGroup;
    bool firstShapeAllows = false;
    int tag = kNoMagnetsTag;
    bool tagsDiffer = false;
    for (Graphic* graphic : selectedGraphics()) {
        // The actions skip locked graphics as well, so the controls show the state of the graphics
        // they would change.
        if (graphic->isLocked())
            continue;
        // Lines are dealt with first and leave the loop here, so they do not count as shapes. A
        // group counts as a shape and as a group.
        if (auto* line = dynamic_cast<LineGraphic*>(graphic)) {
            toBeMade.take(line->allowConnectionsToBeMade(), lines == 0);
            toBecomeLabels.take(line->allowShapesToBecomeLabels(), lines == 0);
            lineAllows.take(line->allowConnections(), lines == 0);
            ++lines;
            continue;
        }
        if (shapes == 0)
            firstShapeAllows = graphic->allowConnections();
        shapeAllows.take(graphic->allowConnections(), shapes == 0);
        ++shapes;
        if (auto* group = dynamic_cast<Group*>(graphic)) {
            onlyGroup.take(group->onlyConnectToTheGroup(), groups == 0);
            ++groups;
        }
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic)) {
            // The first magnetic graphic sets the tag to compare with. Once one differs, the
            // remaining ones are not examined, which saves measuring their outlines. Two graphics
            // with different custom magnets both give kCustomTag and so count as alike.
            if (magnetics == 0)
                tag = magnetTagForGraphic(magnetic);
            else if (!tagsDiffer)
                tagsDiffer = magnetTagForGraphic(magnetic) != tag;
            ++magnetics;
        }
    }

    const auto show = [](QCheckBox* box, const Reference& reference) {
        // The state passed is -1 for mixed, 1 for on and 0 for off.
        morvaneSetState(box, reference.mixed ? -1 : reference.value ? 1 : 0);
    };
    for (QCheckBox* box : {m_lineLineCheckbox.data(), m_lineConnectCheckbox.data(), m_labelConnectCheckbox.data()})
        box->setEnabled(lines > 0);
    // Without lines the three boxes are disabled but keep the state they last showed.
    if (lines > 0) {
        show(m_lineLineCheckbox, lineAllows);
        show(m_lineConnectCheckbox, toBeMade);
        show(m_labelConnectCheckbox, toBecomeLabels);
    }
    m_connectionsCheckbox->setEnabled(shapes > 0);
    if (shapes > 0)
        show(m_connectionsCheckbox, shapeAllows);
    // The choice for groups matters only where connections are allowed, and this goes by the first
    // unlocked shape alone, even if that shape is not a group.
    m_groupConnectMatrix->setEnabled(groups > 0 && firstShapeAllows);
    if (groups == 0 || onlyGroup.mixed)
        m_groupConnectMatrix->deselectAllCells();
    else
        m_groupConnectMatrix->selectCellWithTag(onlyGroup.value ? 0 : 1);
    changeColorAsIfEnabledStateWas(m_title2, shapes > 0);
    changeColorAsIfEnabledStateWas(m_title3, lines > 0);

    if (magnetics > 0) {
        if (tagsDiffer) {
            m_magnetPopUpButton->setCurrentIndex(-1);
            m_magnetPopUpButton->setPlaceholderText(magnetLocalized("Mixed magnets"));
        } else {
            selectTag(tag);
        }
        // Custom stands for no pattern that could be applied, so it is enabled only while it
        // describes the selection.
        setItemEnabled(kCustomTag, !tagsDiffer && tag == kCustomTag);
        m_magnetPopUpButton->setEnabled(true);
    } else {
        selectTag(kNoMagnetsTag);
        setItemEnabled(kCustomTag, false);
        m_magnetPopUpButton->setEnabled(false);
    }
}

// ---- Write-back -----------------------------------------------------------------------------

template <typename Get, typename Set>
void MagnetInspector::setPermission(Kind kind, QWidget* sender, bool value, const char* onKey, const char* offKey, Get get, Set set)
{
    // The caller has already read the new value from the control, so a change of focus made by
    // this call cannot alter it.
    updateKeyWindowAndFirstResponder(sender);
    QList<Graphic*> targets;
    for (Graphic* graphic : selectedGraphics()) {
        if (graphic->isLocked())
            continue;
        const bool isLine = dynamic_cast<LineGraphic*>(graphic) != nullptr;
        // Shapes means whatever is not a line, groups included. The test also protects the getters
        // below: they cast without a check, and they run only after the kind has been found to
        // fit.
        const bool fits = kind == Kind::Lines ? isLine : kind == Kind::Shapes ? !isLine : dynamic_cast<Group*>(graphic) != nullptr;
        // Groups are all set; the others only where the value differs.
        if (fits && (kind == Kind::Groups || get(graphic) != value))
            targets.append(graphic);
    }
    if (targets.isEmpty())
        return;
    // All targets change inside one batch that covers their canvases, named after the new value.
    // The block borrows targets by reference and so must run before this method returns.
    changeInBatch(canvasesOfGraphics(targets), QString::fromLatin1(value ? onKey : offKey), [&] {
        for (Graphic* graphic : targets)
            set(graphic, value);
        return true;
    });
}

void MagnetInspector::connectionsCheckboxAction()
{
    // A partly checked box counts as on, so from a mixed state the permission is given to the
    // shapes that lack it. The other checkbox actions read their box the same way.
    setPermission(
        Kind::Shapes, m_connectionsCheckbox, m_connectionsCheckbox->checkState() != Qt::Unchecked, "Allow Connections", "Disallow Connections",
        [](Graphic* g) { return g->allowConnections(); }, [](Graphic* g, bool v) { g->setAllowConnections(v); });
}

void MagnetInspector::lineLineCheckboxAction()
{
    // This writes the same property as the shapes' checkbox, but on lines only.
    setPermission(
        Kind::Lines, m_lineLineCheckbox, m_lineLineCheckbox->checkState() != Qt::Unchecked, "Allow Connections", "Disallow Connections",
        [](Graphic* g) { return g->allowConnections(); }, [](Graphic* g, bool v) { g->setAllowConnections(v); });
}

void MagnetInspector::lineConnectCheckboxAction()
{
    setPermission(
        Kind::Lines, m_lineConnectCheckbox, m_lineConnectCheckbox->checkState() != Qt::Unchecked, "Allow Connections", "Disallow Connections",
        [](Graphic* g) { return static_cast<LineGraphic*>(g)->allowConnectionsToBeMade(); },
        [](Graphic* g, bool v) { static_cast<LineGraphic*>(g)->setAllowConnectionsToBeMade(v); });
}

void MagnetInspector::labelConnectCheckboxAction()
{
    setPermission(
        Kind::Lines, m_labelConnectCheckbox, m_labelConnectCheckbox->checkState() != Qt::Unchecked, "Allow Shape Labels", "Disallow Shape Labels",
        [](Graphic* g) { return static_cast<LineGraphic*>(g)->allowShapesToBecomeLabels(); },
        [](Graphic* g, bool v) { static_cast<LineGraphic*>(g)->setAllowShapesToBecomeLabels(v); });
}

void MagnetInspector::groupConnectMatrixAction()
{
    // The first cell has tag 0 and means true. Both directions share one batch name, since neither
    // cell is an "off" state.
    setPermission(
        Kind::Groups, m_groupConnectMatrix, m_groupConnectMatrix->selectedTag() == 0, "Group Connection Behavior", "Group Connection Behavior",
        [](Graphic* g) { return static_cast<Group*>(g)->onlyConnectToTheGroup(); },
        [](Graphic* g, bool v) { static_cast<Group*>(g)->setOnlyConnectToTheGroup(v); });
}

void MagnetInspector::magnetPopUpAction(Qt::KeyboardModifiers modifiers)
{
    updateKeyWindowAndFirstResponder(m_magnetPopUpButton);
    const int index = m_magnetPopUpButton->currentIndex();
    // With no current item the tag becomes negative and the action ends, just as it does for the
    // custom item, so only real patterns get further.
    const int tag = index >= 0 ? m_magnetPopUpButton->itemData(index).toInt() : kNeverEnabledTag;
    if (tag < 0)
        return;
    const bool add = modifiers.testFlag(Qt::ShiftModifier);
    const bool remove = modifiers.testFlag(Qt::AltModifier);
    QList<KMMagneticGraphic*> targets;
    for (Graphic* graphic : selectedGraphics())
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic); magnetic && !graphic->isLocked())
            targets.append(magnetic);
    if (targets.isEmpty())
        return;
    // The batch helper takes plain graphics, so the typed list is copied into one of base
    // pointers.
    QList<Graphic*> asGraphics(targets.begin(), targets.end());
    changeInBatch(canvasesOfGraphics(asGraphics), QStringLiteral("Magnet Change"), [&] {
        for (KMMagneticGraphic* graphic : targets) {
            // Fixed and vertex patterns are added or removed magnet by magnet. With "No magnets"
            // the pattern is empty, so it clears the graphic without a modifier and leaves its
            // magnets as they are with Shift or Option.
            if (tag <= kVertexTag) {
                const QList<Ref<ConnectionMagnet>> magnets = magnetsForGraphic(graphic, tag).value_or(QList<Ref<ConnectionMagnet>>());
                setNewMagnets(magnets, add, remove, graphic);
                continue;
            }
            const int perSide = tag - kVertexTag;
            if (!add && !remove) {
                setNewMagnets(spacedMagnets(perSide, graphic), false, false, graphic);
                continue;
            }
            const int own = magnetTagForGraphic(graphic);
            // Graphics with fixed, vertex, custom or no magnets have no count per side to work
            // with, so the spaced magnets are merged into or taken out of the ones they have.
            if (own <= kVertexTag) {
                setNewMagnets(spacedMagnets(perSide, graphic), add, remove, graphic);
                continue;
            }
            // A graphic already spaced per side gets more or fewer per side, spread anew.
            const int ownPerSide = own - kVertexTag;
            // Merging three per side (quarters) with two per side (thirds) would space them
            // unevenly, so the counts are combined instead. Three per side with Shift and "2 per
            // side" gives five, with Option it gives one; two minus three is below one and leaves
            // no magnets. Five plus three gives eight, which has no tag of its own and reads as
            // custom afterwards.
            const int wanted = add ? ownPerSide + perSide : ownPerSide - perSide;
            setNewMagnets(wanted > 0 ? spacedMagnets(wanted, graphic) : QList<Ref<ConnectionMagnet>>(), false, false, graphic);
        }
        return true;
    });
}
