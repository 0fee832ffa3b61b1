// The shapes of a Visio XML page: one Shape per graphic with its transform, line ends,
// formatting, outline, image, connection points, layer, user data and text; groups hold their
// members' shapes.
#include "export/KMVisioXMLExportFilter.h"

#include "inspectors/KMPatternColorPicker.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/AttributedString.h"
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFDataAdditions.h"
#include "AppKit/TextStorage.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "geometry/RoundedCorners.h"
#include "geometry/SmoothCurves.h"
#include "graphics/ConnectedGraphic.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"
#include "shapes/ShapeHost.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include <QDebug>

#include <cmath>

// Where the shapes of one list stand: the frame transform and height their XForm cells use, and
// the group and layer a shape made for the export stands in (it belongs to neither).
struct KMVisioXMLExportFilter::GraphicPlacement {
    // Null at page level. For members it supplies the rotation that writeTransform subtracts,
    // because a member's angle is written relative to its group.
    Graphic* group = nullptr;
    // The layer used when the graphic has none of its own; it is handed down through nested
    // groups.
    KMLayer* layer = nullptr;
    // Maps canvas points into the parent's frame with y still running down. At page level it stays
    // the identity.
    QTransform frame;
    // The parent's height in points, from which y is subtracted to turn it upwards.
    qreal height = 0;
    // Set while a graphic is written whose text follows as a shape of its own, so that the text
    // does not appear twice.
    bool withoutText = false;
};

namespace KMVisioXMLGraphicsDetail {

// The limit covers the whole name, with the dot and the shape ID, and is compared with the byte
// length of the escaped text.
constexpr qsizetype kMaxShapeNameLength = 31; // characters
constexpr quint32 kAllDescriptionFlags = 0xFFFFFF;
// The default tab stop: 28 points in inches.
constexpr float kDefaultTabStopInches = 0.3888889f;

// Pairs the name of a line end with the number written for it. A name missing from the table leads
// to no arrow cells at all.
struct LineEndNumber {
    const char* name;
    int number;
};
constexpr LineEndNumber kArrowNumbers[] = {
    {"Arrow", 16},       {"Ball", 41},       {"Bar", 24},          {"BarBall", 30},         {"Box", 21},
    {"CrowBall", 29},    {"CrowBar", 28},    {"CrowsFeet", 27},    {"Diamond", 22},         {"DoubleArrow", 40},
    {"DoubleBar", 25},   {"DoubleStickArrow", 43}, {"FilledArrow", 4}, {"FilledBall", 42},  {"FilledBox", 11},
    {"FilledDoubleArrow", 39}, {"HalfStickArrow", 9}, {"SharpArrow", 5}, {"StickArrow", 3}, {"UMLInheritance", 14},
};
// Sizes in ascending order, which the midpoint search in arrowSizeCode depends on; the position in
// the array is the code written.
constexpr float kArrowSizes[] = {1, 2, 2.5f, 3.5f, 4.5f, 11, 23};
// Indexed by the stroke's own pattern number, 0 to 24. Pattern 1 becomes 9, and some patterns
// share a result, as 2 and 5 both become 3.
constexpr int kLinePatterns[] = {1, 9, 3, 14, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
constexpr int kSolidLinePattern = 1;

// The outline of a shaped graphic without its rounded corners, taken from a copy of its shape
// that asks this stand-in, not the graphic, for the radius: the graphic itself is never changed.
class UnroundedShapeHost : public ShapeHost {
public:
    // Keeps a reference, so the graphic has to outlive this host.
    explicit UnroundedShapeHost(const ShapedGraphic& graphic) : m_graphic(graphic) {}
    QTransform transform() const override { return m_graphic.transform(); }
    // The one answer that differs on purpose: the shape builds its path with square corners, and
    // the radius travels in the Rounding cell.
    float cornerRadius() const override { return 0; }
    int strokeLineWidth() const override { return m_graphic.strokeLineWidth(); }
    QRectF bounds() const override { return m_graphic.bounds(); }
    float rotation() const override { return m_graphic.rotation(); }
    bool isFlippedHorizontally() const override { return m_graphic.isFlippedHorizontally(); }
    bool isFlippedVertically() const override { return m_graphic.isFlippedVertically(); }
    bool textUseDefaultScale() const override { return m_graphic.textUseDefaultScale(); }
    TextPositionStyleElement* textPositionStyle() const override { return nullptr; }

private:
    const ShapedGraphic& m_graphic;
};

// The line's path as drawn without rounded corners, built from its points as the line builds it.
BezierPath unroundedLinePath(LineGraphic& line)
{
    const LineStyleElement* element = line.lineElementForReading();
    // With no radius to take out, the line's own path already serves.
    if (!element || element->cornerRadius() == 0)
        return line.bezierPathForVisio();
    // The returned path is dropped; the call is made for the route it leaves in the line, which is
    // wanted before routeOrthogonalPath below.
    line.bezierPath(); // the route the line keeps for drawing
    BezierPath path;
    path.setLineWidth(element->lineWidth());
    switch (line.lineType()) {
    case LineStyleElement::OrthogonalLine:
        line.routeOrthogonalPath(path);
        break;
    case LineStyleElement::BezierLine: {
        KMPointArray relative = line.relativeControlPoints();
        replacePathWithBezierLine(path, line.pointArray(), relative);
        break;
    }
    case LineStyleElement::CurvedLine:
        replacePathWithContinuousCurve(path, line.pointArray());
        break;
    default:
        replacePathWithStraightLines(path, line.pointArray());
        break;
    }
    const int n = line.pointCount();
    // With a tail arrow the path's first element is moved to the line's first point, and with a
    // head arrow a last piece runs to the line's end point. The exported path thus reaches both
    // ends of the line where arrows are attached. The checks on n and on the empty path keep the
    // point accesses in range.
    if (element->tailArrow() && !path.isEmpty() && n > 0) {
        const QPointF start = line.pointAtIndex(0);
        path.setAssociatedPoints(&start, 0);
    }
    if (element->headArrow() && n > 0)
        path.lineToPoint(line.pointAtIndex(n - 1));
    return path;
}

// Maps the hop type to the number for ConLineJumpStyle. Types 1 to 4 and 103 to 106 pair up, so 2
// and 104 both give 3, while 101 and 102 share 2. Types without a case, among them 0 and 100, give
// 0.
int hopJumpStyle(qint32 hopType)
{
    switch (hopType) {
    case 1:
    case 103: return 1;
    case 2:
    case 104: return 3;
    case 3:
    case 105: return 4;
    case 4:
    case 106: return 5;
    case 101:
    case 102: return 2;
    default: return 0;
    }
}

// Straight lines give 2 and orthogonal ones 1; curved, Bezier and unknown types fall to 0.
int routeStyle(qint32 lineType)
{
    return lineType == LineStyleElement::StraightLine ? 2 : lineType == LineStyleElement::OrthogonalLine ? 1 : 0;
}

// Splits the line types into those made of straight pieces, 1, and those made of curves, 2. An
// unknown type gives 0.
int routeExtension(qint32 lineType)
{
    switch (lineType) {
    case LineStyleElement::StraightLine:
    case LineStyleElement::OrthogonalLine: return 1;
    case LineStyleElement::CurvedLine:
    case LineStyleElement::BezierLine: return 2;
    default: return 0;
    }
}

// The radial gradient pattern nearest the gradient's centre.
int radialPattern(QPointF center)
{
    // Candidate centres use the gradient centre's own coordinates: (0, 0) is the middle and plus
    // or minus 0.5 reaches the corners.
    struct Candidate {
        QPointF point;
        int pattern;
    };
    static constexpr Candidate kCandidates[] = {
        {{0, 0}, 40}, {{-0.5, -0.5}, 36}, {{0.5, -0.5}, 37}, {{-0.5, 0.5}, 38}, {{0.5, 0.5}, 39}};
    qreal best = 10000;
    int pattern = 40;
    for (const Candidate& candidate : kCandidates) {
        const qreal distance = std::hypot(center.x() - candidate.point.x(), center.y() - candidate.point.y());
        // The strict comparison keeps the earlier candidate on a tie, so (0.25, 0.25), equally far
        // from the middle and a corner, stays with 40. A centre at (0.4, 0.4) is about 0.57 from
        // the middle and 0.14 from the last corner, and gives 39.
        if (distance < best) {
            best = distance;
            pattern = candidate.pattern;
        }
    }
    return pattern;
}

// Rounds the angle in degrees to the nearest quarter turn: 0 gives 25, 90 gives 28, 180 gives 27
// and 270 gives 30. A boundary belongs to the lower range, so 45 still gives 25. The ranges assume
// an angle from 0 to 360, as there is no wrapping here.
int linearPattern(float angle)
{
    if (angle > 315 || angle <= 45)
        return 25;
    if (angle <= 135)
        return 28;
    if (angle <= 225)
        return 27;
    return 30;
}

// Returns BMP bytes for the image: the original data when the reference says it suits Visio,
// otherwise a fresh rendering on white. Empty data means the image could not be rendered, and
// writeForeign then leaves the picture out.
QByteArray bmpDataForImage(const ImageReference* reference, const Image& image)
{
    if (reference && reference->isVisioFriendlyBMP())
        return reference->originalData();
    const QSizeF size = image.size();
    // One pixel per unit of image size, rounded up and at least 1, so 40.2 by 0.5 is rendered as
    // 41 by 1 and a thin image does not vanish.
    const QSize pixels(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
    const QImage bitmap = image.renderedBitmap(pixels);
    if (bitmap.isNull())
        return {};
    // The canvas shows white beneath images.
    return BitmapImageRep(bitmap).bmpDataWithBackgroundColor(Qt::white);
}

} // namespace KMVisioXMLGraphicsDetail

using namespace KMVisioXMLGraphicsDetail;

// Maps canvas points into the shape's own frame, with the origin at its lower left and y up. The
// order counts: centre to the origin, rotation undone, mirrored about the centre, shifted by half
// the size, then y turned. For bounds at (100, 200) of 40 by 20, the top left corner goes to (-20,
// -10), then (0, -20), then (0, 20), which is the full height above the origin.
QTransform KMVisioXMLExportFilter::localTransform(const QRectF& bounds, float rotation, bool flippedHorizontally,
                                                  bool flippedVertically)
{
    const QPointF center = bounds.center();
    QTransform local = QTransform::fromTranslate(-center.x(), -center.y());
    local *= QTransform().rotate(-rotation);
    local *= QTransform::fromScale(flippedHorizontally ? -1 : 1, flippedVertically ? -1 : 1);
    local *= QTransform::fromTranslate(bounds.width() / 2, -bounds.height() / 2);
    local *= QTransform::fromScale(1, -1);
    return local;
}

// Writes a Shapes element for one list of graphics, either a page's or a group's. It calls
// _writeGraphic, which calls back here for the members of a group, so nesting of any depth is
// followed.
void KMVisioXMLExportFilter::_writeGraphics(const QList<Graphic*>& graphics, const GraphicPlacement* enclosing)
{
    _pushTree(_addChildElementNamed("Shapes"));
    // The list is walked from its end, so its first graphic comes last among the shapes. Visio
    // paints later shapes over earlier ones.
    for (qsizetype i = graphics.size() - 1; i >= 0; --i) {
        Graphic* graphic = graphics.at(i);
        GraphicPlacement placement;
        if (enclosing) {
            placement = *enclosing;
            // The flag concerns a single graphic, so it must not pass from the enclosing placement
            // to the members.
            placement.withoutText = false;
        } else {
            placement.height = m_canvasSize.height();
        }
        // The graphic's own layer wins over the inherited one. The result also reaches a text
        // shape made below, which has no layer itself.
        placement.layer = graphic->layer() ? graphic->layer() : placement.layer;

        auto* solid = dynamic_cast<SolidGraphic*>(graphic);
        const TextStorage* text = solid && solid->textArea() ? solid->textArea()->displayContents() : nullptr;
        if (solid && text && text->length() > 0 && !solid->autoWrap()) {
            // Text that does not wrap travels as a shape of its own, sized to the text, so that
            // it does not wrap in the other application either.
            placement.withoutText = true;
            // The graphic is written first and its text shape directly after it, so the text lies
            // on top. The text shape goes straight to _writeGraphic, so it is not split again
            // although it does not wrap either.
            _writeGraphic(graphic, placement);
            placement.withoutText = false;
            Ref<SolidGraphic> textShape = Graphic::create<SolidGraphic>();
            // A new shape brings its own style, and a shadow from it would appear behind text that
            // has none on the canvas.
            if (ShadowStyleElement* shadow = textShape->style()->shadowStyle())
                shadow->setDraws(false);
            QVariantMap position;
            // Position attributes go across in a dictionary before the bounds are set, so the
            // separate shape places its text as the original does.
            solid->addTextPositionAttributesToDictionary(position);
            textShape->loadTextPositionAttributesFromDictionary(position);
            textShape->reallySetBounds(solid->textFrame());
            textShape->setAutoWrap(false);
            textShape->setAutosizing(1);
            textShape->setTextContents(text->attributedString());
            // Keeps the shape alive beyond this loop: _writeGraphic stores its bare pointer in
            // m_graphicTable, which is used until the page is done.
            m_madeGraphics.append(textShape);
            _writeGraphic(textShape.get(), placement);
        } else {
            _writeGraphic(graphic, placement);
        }
        _addLFWhitespaceToTree();
    }
    _popTree();
}

// Builds a name of at most 31 bytes that ends in a dot and the ID, as long as the fallback word
// fits. With ID 12, "Rectangle" and "Blue fill" count 2 + 1 + 9 + 9 + 1 = 22 and give "Rectangle
// Blue fill.12". The style is dropped first when space runs out, and then the description gives
// way to the localized word for a graphic. The ID keeps names distinct even then.
QByteArray KMVisioXMLExportFilter::shapeName(QStringView graphicDescription, QStringView styleDescription,
                                             const QByteArray& shapeID)
{
    QByteArray base = _escapedStringForValue(graphicDescription);
    const QByteArray styleName = _escapedStringForValue(styleDescription);
    if (!styleName.isEmpty() && shapeID.size() + 1 + base.size() + styleName.size() + 1 <= kMaxShapeNameLength)
        base += ' ' + styleName;
    if (base.size() + shapeID.size() + 1 > kMaxShapeNameLength)
        base = _escapedStringForValue(KMLocalizedString(QStringLiteral("Graphic")));
    return base + '.' + shapeID;
}

// Describes a line by its stroke and any other shape by its fill. A graphic without a style gets a
// name without a style part.
void KMVisioXMLExportFilter::writeShapeName(Graphic* graphic, const QByteArray& shapeID, bool oneDimensional,
                                            Node shape)
{
    const MorvaneStyle* style = graphic->styleForReading();
    const StyleElement* described = nullptr;
    if (style)
        described = oneDimensional ? static_cast<const StyleElement*>(style->strokeStyle())
                                   : static_cast<const StyleElement*>(style->fillStyle());
    const QString styleDescription = described ? described->shortHumanReadableDescription(kAllDescriptionFlags) : QString();
    m_tree.addAttribute(shape, "Name", shapeName(graphic->shortHumanReadableDescription(), styleDescription, shapeID));
}

// Writes one graphic as a Shape with all its sections, in a fixed order. It first sets
// m_currentShapeBounds and m_currentLocalTransform, which the section writers below read instead
// of taking them as arguments, so those must not be called before this point.
void KMVisioXMLExportFilter::_writeGraphic(Graphic* graphic, const GraphicPlacement& placement)
{
    // The counter is not reset between pages, so an ID is not used again within the document.
    const QByteArray shapeID = QByteArray::number(++m_shapeCounter);
    m_graphicTable.insert(graphic, shapeID);
    const QRectF bounds = graphic->bounds();
    m_currentShapeBounds = bounds;

    auto* connected = dynamic_cast<ConnectedGraphic*>(graphic);
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    auto* solid = dynamic_cast<SolidGraphic*>(graphic);
    Group* group = graphic->asGroup();
    auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic);
    auto* line = dynamic_cast<LineGraphic*>(graphic);
    // Shapes with a begin and an end point: they get an XForm1D section, are named by their stroke
    // and are entered in m_lineList.
    const bool oneDimensional = connected || line;
    const Ref<Image> image = solid ? solid->image() : Ref<Image>();
    // An image of zero width cannot be placed or scaled, so such a graphic is written as an
    // ordinary shape.
    const bool foreign = image && image->size().width() > 0;

    const bool flippedH = magnetic && magnetic->isFlippedHorizontally();
    const bool flippedV = magnetic && magnetic->isFlippedVertically();
    m_currentLocalTransform = localTransform(bounds, graphic->rotation(), flippedH, flippedV);

    const Node shape = _addChildElementNamed(
        "Shape", {{"ID", shapeID}, {"Type", group ? "Group" : foreign ? "Foreign" : "Shape"}});
    writeShapeName(graphic, shapeID, oneDimensional, shape);
    _pushTree(shape);

    writeTransform(graphic, placement, connected != nullptr, oneDimensional);
    if (line)
        writeLineLayout(graphic);
    writeTextTransform(graphic, shaped != nullptr);

    // The section is written for locked graphics alone. It holds size, position, rotation and
    // deletion, while text, format and selection stay free.
    if (graphic->isLocked()) {
        const Node protection = _addChildElementNamed("Protection");
        constexpr std::pair<const char*, int> kLocks[] = {
            {"LockWidth", 1},  {"LockHeight", 1},   {"LockMoveX", 1},   {"LockMoveY", 1},
            {"LockAspect", 0}, {"LockDelete", 1},   {"LockBegin", 1},   {"LockEnd", 1},
            {"LockRotate", 1}, {"LockCrop", 0},     {"LockVtxEdit", 0}, {"LockTextEdit", 0},
            {"LockFormat", 0}, {"LockGroup", 0},    {"LockCalcWH", 0},  {"LockSelect", 0}};
        for (const auto& [name, value] : kLocks)
            _addChildElementNamedWithInt(name, value, protection);
    }

    const QVariantMap userData = graphic->userData();
    int row = 0;
    // The map iterates in key order, so row numbers follow the sorted keys and the same data gives
    // the same rows on every export.
    for (auto it = userData.cbegin(); it != userData.cend(); ++it, ++row) {
        const QByteArray n = QByteArray::number(row);
        const Node prop = _addChildElementNamed("Prop", {{"NameU", "Row_" + n}, {"ID", n}});
        _addChildElementNamedWithInt("Type", 0, prop);
        _addChildElementNamedWithValue("Value", it.value().toString(), {{"Unit", "STR"}}, prop);
        _addChildElementNamedWithValue("Label", it.key(), {}, prop);
    }

    const Node misc = _addChildElementNamed("Misc");
    if (connected) {
        _addChildElementNamedWithInt("GlueType", 2, misc);
        // ObjType sorts the shapes for connecting: 4 for a connected graphic, 2 for another line
        // and 1 for everything else.
        _addChildElementNamedWithInt("ObjType", 4, misc);
    } else {
        _addChildElementNamedWithInt("ObjType", oneDimensional ? 2 : 1, misc);
    }
    if (const QString notes = graphic->notes().string(); !notes.isEmpty())
        _addChildElementNamedWithValue("Comment", notes, {}, misc);

    // A group that is neither solid nor a line has no formatting of its own here; its members
    // bring theirs.
    if (solid || oneDimensional)
        writeFormatting(graphic, shaped != nullptr, line != nullptr, connected != nullptr);
    if (shaped || line)
        writeShapeGeometry(graphic, line != nullptr);
    if (foreign)
        writeForeign(graphic);
    if (group) {
        GraphicPlacement members;
        members.group = group;
        members.layer = placement.layer;
        const QPointF center = bounds.center();
        // The members' frame takes the group's centre to the origin, undoes the group's rotation
        // and moves the origin to its top left. For a group at (100, 200) of 40 by 20, a member
        // centred at (110, 205) maps to (10, 5) and is written at y = 20 - 5 = 15. It is built
        // from this group alone, not chained to the outer frame, because bounds stay in canvas
        // coordinates at every depth.
        members.frame = QTransform::fromTranslate(-center.x(), -center.y()) * QTransform().rotate(-group->rotation())
                        * QTransform::fromTranslate(bounds.width() / 2, bounds.height() / 2);
        members.height = bounds.height();
        _writeGraphics(group->memberGraphics(), &members);
        // The members' shapes changed the current bounds and frame.
        m_currentShapeBounds = bounds;
        m_currentLocalTransform = localTransform(bounds, graphic->rotation(), flippedH, flippedV);
    }
    // This needs the current transform of this graphic, as do the geometry rows, to place the
    // magnets.
    if (magnetic && !group)
        writeConnectionRows(graphic);
    // Layer membership is written for the members and not for the group, which lets them stand on
    // different layers.
    if (!group) {
        KMLayer* layer = graphic->layer() ? graphic->layer() : placement.layer;
        const qsizetype index = layer ? m_currentModel->layerIndexInCombinedLayers(layer) : 0;
        const Node layerMem = _addChildElementNamed("LayerMem");
        // A layer that is not found would give a negative index; it is raised to 0, the first
        // layer, as is a graphic without a layer.
        _addChildElementNamedWithInt("LayerMember", qint32(std::max<qsizetype>(index, 0)), layerMem);
    }
    if (oneDimensional)
        m_lineList.append(graphic);
    if (solid && !placement.withoutText)
        writeTextBlock(graphic);
    _popTree();
}

// Writes the XForm cells, and for lines the end points in XForm1D. A connected shape also gets
// formulas that derive position, length and angle from its end points, so it follows when an end
// is moved; other shapes get plain numbers.
void KMVisioXMLExportFilter::writeTransform(Graphic* graphic, const GraphicPlacement& placement, bool connectedShape,
                                            bool oneDimensional)
{
    const QRectF bounds = m_currentShapeBounds;
    const auto formula = [connectedShape](const char* text) {
        return connectedShape ? KMVisioXMLTree::Attribute{"F", text} : KMVisioXMLTree::Attribute{nullptr, {}};
    };
    const auto cell = [&](const char* name, qreal points, const char* text) {
        if (connectedShape)
            _addChildElementNamedWithInchesFromPoints(name, points, {formula(text)});
        else
            _addChildElementNamedWithInchesFromPoints(name, points);
    };

    _pushTree(_addChildElementNamed("XForm"));
    const float groupRotation = placement.group ? placement.group->rotation() : 0.0f;
    // Degrees become radians with the sign turned, since y runs the other way in Visio. A graphic
    // at 90 degrees inside a group at 30 is written as -(90 - 30) degrees, about -1.0472.
    const float angle = float(-(graphic->rotation() - groupRotation) * 2 * M_PI / 360);
    if (connectedShape)
        _addChildElementNamedWithFloat("Angle", angle, {formula("ATAN2(EndY-BeginY,EndX-BeginX)")});
    else
        _addChildElementNamedWithFloat("Angle", angle);
    if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic)) {
        if (magnetic->isFlippedHorizontally())
            _addChildElementNamedWithInt("FlipX", 1);
        if (magnetic->isFlippedVertically())
            _addChildElementNamedWithInt("FlipY", 1);
    }
    const QPointF pin = placement.frame.map(bounds.center());
    cell("PinX", pin.x(), "(BeginX+EndX)/2");
    // On a page 792 points high, a centre 210 points from the top is written as 582 points, about
    // 8.083 inches from the bottom.
    cell("PinY", placement.height - pin.y(), "(BeginY+EndY)/2");
    cell("Width", bounds.width(), "SQRT((EndX-BeginX)^2+(EndY-BeginY)^2)");
    _addChildElementNamedWithInchesFromPoints("Height", bounds.height());
    // The local pin lies at half the size, so it coincides with the centre written as PinX and
    // PinY, and rotation turns the shape about its middle.
    cell("LocPinX", bounds.width() / 2, "Width*0.5");
    cell("LocPinY", bounds.height() / 2, "Height*0.5");
    _popTree();

    if (!oneDimensional)
        return;
    QPointF begin;
    QPointF end;
    // Connected graphics are tested first and supply their own tail and head. For other lines the
    // first and last points serve, and a line without points leaves both ends at the origin.
    if (auto* connected = dynamic_cast<ConnectedGraphic*>(graphic)) {
        begin = connected->tailPoint();
        end = connected->headPoint();
    } else if (auto* line = dynamic_cast<LineGraphic*>(graphic); line && line->pointCount() > 0) {
        begin = line->pointAtIndex(0);
        end = line->pointAtIndex(line->pointCount() - 1);
    }
    // The ends go through the same frame and the same y turn as the pin; otherwise a line inside a
    // group would lose its position relative to its siblings.
    begin = placement.frame.map(begin);
    end = placement.frame.map(end);
    _pushTree(_addChildElementNamed("XForm1D"));
    _addChildElementNamedWithInchesFromPoints("BeginX", begin.x());
    _addChildElementNamedWithInchesFromPoints("BeginY", placement.height - begin.y());
    _addChildElementNamedWithInchesFromPoints("EndX", end.x());
    _addChildElementNamedWithInchesFromPoints("EndY", placement.height - end.y());
    _popTree();
}

// Writes how a line jumps over others and how it is routed. It is called only for a graphic that
// passed the cast to LineGraphic, which the static cast below depends on.
void KMVisioXMLExportFilter::writeLineLayout(Graphic* graphic)
{
    auto* line = static_cast<LineGraphic*>(graphic);
    const LineStyleElement* element = line->lineElementForReading();
    const qint32 hopType = element ? element->hopType() : 0;
    const qint32 lineType = line->lineType();
    _pushTree(_addChildElementNamed("Layout"));
    // Hop types 0 and 100 give code 4 and any other type gives 2; the form of the jump itself is
    // in the next cell.
    _addChildElementNamedWithInt("ConLineJumpCode", hopType == 0 || hopType == 100 ? 4 : 2);
    _addChildElementNamedWithInt("ConLineJumpStyle", hopJumpStyle(hopType));
    _addChildElementNamedWithInt("ShapeRouteStyle", routeStyle(lineType));
    _addChildElementNamedWithInt("ConLineRouteExt", routeExtension(lineType));
    _popTree();
}

// Places the text box inside the shape. Without a text area of its own, a graphic gets a box
// covering its whole bounds; for a shaped graphic the text bounds are made relative to the shape's
// top left corner.
void KMVisioXMLExportFilter::writeTextTransform(Graphic* graphic, bool shaped)
{
    const QRectF bounds = m_currentShapeBounds;
    QRectF text(0, 0, bounds.width(), bounds.height());
    if (shaped)
        text = static_cast<ShapedGraphic*>(graphic)->textBoundsForGraphicBounds(bounds).translated(-bounds.topLeft());
    _pushTree(_addChildElementNamed("TextXForm"));
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("TxtPinX", text.x(), kWidthEdge);
    // Measures the bottom of the text from the bottom of the shape. In a shape 100 high, text at y
    // = 10 with height 30 gives 100 - 40 = 60. This pairs with the local pin of 0, 0 below, which
    // makes the pin the lower left corner of the box.
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("TxtPinY", bounds.height() - (text.y() + text.height()),
                                                              kHeightEdge);
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("TxtWidth", text.width(), kWidthEdge);
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("TxtHeight", text.height(), kHeightEdge);
    _addChildElementNamedWithInchesFromPoints("TxtLocPinX", 0);
    _addChildElementNamedWithInchesFromPoints("TxtLocPinY", 0);
    _popTree();
}

// Writes the Line and Fill sections, shadow included. A missing style or element still yields the
// cells, with pattern 0 and neutral values, so the shape does not pick up other formatting.
void KMVisioXMLExportFilter::writeFormatting(Graphic* graphic, bool shaped, bool isLine, bool connectedShape)
{
    const MorvaneStyle* style = graphic->styleForReading();
    const StrokeStyleElement* stroke = nullptr;
    if (style)
        stroke = isLine ? static_cast<const StrokeStyleElement*>(style->lineStyle()) : style->strokeStyle();

    _pushTree(_addChildElementNamed("Line"));
    const bool draws = stroke && stroke->draws();
    // Pattern 0 stands for no line. The weight and colour are written all the same, so they are
    // kept for a stroke that is switched off.
    int pattern = 0;
    if (draws) {
        const qint32 number = stroke->linePattern();
        // A pattern number outside the table is drawn solid; the range check also keeps the array
        // access in bounds.
        pattern = number >= 0 && number < qint32(std::size(kLinePatterns)) ? kLinePatterns[number] : kSolidLinePattern;
    }
    _addChildElementNamedWithInt("LinePattern", pattern);
    _addChildElementNamedWithInchesFromPoints("LineWeight", stroke ? stroke->lineWidth() : 0);
    const std::optional<Color> strokeColor = stroke ? std::optional<Color>(stroke->color()) : std::nullopt;
    addChildElementWithRawValue("LineColor", _stringForColor(strokeColor), {}, kCurrentTree);
    _addChildElementNamedWithFloat("LineColorTrans", _alphaForColor(strokeColor));
    // The outline was taken without its rounded corners, so this radius is what brings them back.
    // Rounding the geometry as well would apply it twice.
    if (shaped || isLine || connectedShape)
        _addChildElementNamedWithInchesFromPoints("Rounding", stroke ? stroke->cornerRadius() : 0);
    // A round cap or a round join is enough for the round setting, which is 0; everything else is
    // 1.
    const bool round = stroke && (stroke->lineCap() == 1 || stroke->lineJoin() == 1);
    _addChildElementNamedWithInt("LineCap", round ? 0 : 1);
    if (isLine && !connectedShape) {
        if (const auto* lineStyle = dynamic_cast<const LineStyleElement*>(stroke)) {
            // Tail goes with Begin and head with End, matching writeTransform, where the line's
            // first point is the begin.
            writeArrow("Begin", lineStyle->tailArrow(), lineStyle->lineWidth(), lineStyle->tailScale());
            writeArrow("End", lineStyle->headArrow(), lineStyle->lineWidth(), lineStyle->headScale());
        }
    }
    _popTree();

    _pushTree(_addChildElementNamed("Fill"));
    _writeColorsForStyle(style ? style->fillStyle() : nullptr, "Fill");
    const ShadowStyleElement* shadow = style ? style->shadowStyle() : nullptr;
    _writeColorsForStyle(shadow, "Shdw");
    _addChildElementNamedWithInt("ShapeShdwType", 1);
    const QPointF offset = shadow ? shadow->shadowVector() : QPointF();
    _addChildElementNamedWithInchesFromPoints("ShapeShdwOffsetX", offset.x());
    // The sign changes for the same reason as the page's shadow offset: a shadow 4 points down is
    // written as -4 points.
    _addChildElementNamedWithInchesFromPoints("ShapeShdwOffsetY", -offset.y());
    _popTree();
}

// Writes the arrow number and size for one end of a line. No line end, or one whose name is not in
// the table, writes nothing.
void KMVisioXMLExportFilter::writeArrow(const char* prefix, const LineEnd* lineEnd, float lineWidth, float scale)
{
    if (!lineEnd)
        return;
    const QString name = lineEnd->lineEndName();
    int number = -1;
    for (const LineEndNumber& entry : kArrowNumbers)
        if (name == QLatin1String(entry.name))
            number = entry.number;
    if (number < 0)
        return;
    const QByteArray p(prefix);
    const int code = arrowSizeCode(lineWidth, scale);
    const bool begin = p == "Begin";
    _addChildElementNamedWithInt(begin ? "BeginArrow" : "EndArrow", number);
    _addChildElementNamedWithInt(begin ? "BeginArrowSize" : "EndArrowSize", code);
}

// Picks the index of the size closest to the arrow's extent, by comparing it with the midpoints
// between neighbouring sizes. Width 1 and scale 1 give a unit scale of 1 and a size of 4 - 1 = 3;
// the midpoints 1.5 and 2.25 are too small, the next is exactly 3, and the code is 2.
int KMVisioXMLExportFilter::arrowSizeCode(float lineWidth, float scale)
{
    // The scale a line end has at user scale 1 for this width.
    const float unitScale = lineWidth < 1 ? lineWidth : (lineWidth + 4) / 5;
    const float size = 4 * (scale * unitScale) - lineWidth;
    // The loop ends one short of the last entry because it reads i + 1. A size beyond the last
    // midpoint, 17, gets code 6.
    for (int i = 0; i < 6; ++i)
        if ((kArrowSizes[i] + kArrowSizes[i + 1]) / 2 >= size)
            return i;
    return 6;
}

// Writes the pattern and colours of a fill or a shadow under the names the prefix selects. The
// colour may itself be a pattern, in which case its two colours come back separately. Otherwise
// the pattern comes from the fill type. A null element gives pattern 0 and empty colours.
void KMVisioXMLExportFilter::_writeColorsForStyle(const ColorStyleElement* element, const char* prefix)
{
    const bool fill = std::strcmp(prefix, "Fill") == 0;
    std::optional<Color> foreground;
    std::optional<Color> background;
    int index = 0;
    if (element)
        index = KMPatternColorPicker::indexOfPattern(element->color(), &foreground, &background);
    if (element && index == 0)
        foreground = element->color();
    int pattern = 0;
    // Pattern 0 is left for an element that does not draw; its foreground is still written below.
    if (element && element->draws()) {
        if (unsigned(index) > unsigned(KMSolidColorPatternIndex)) {
            pattern = index + KMFirstVisioPatternIndex - 1;
        } else if (const auto* fillElement = dynamic_cast<const FillStyleElement*>(element);
                   fillElement && fillElement->fillType() == FillStyleElement::LinearFill) {
            background = fillElement->gradientColor();
            pattern = linearPattern(fillElement->gradientAngle());
        } else if (fillElement && fillElement->fillType() == FillStyleElement::RadialFill) {
            background = fillElement->gradientColor();
            pattern = radialPattern(fillElement->gradientCenter());
        } else {
            pattern = 1;
        }
    }
    static constexpr const char* kNames[2][5] = {
        {"ShdwPattern", "ShdwForegnd", "ShdwForegndTrans", "ShdwBkgnd", "ShdwBkgndTrans"},
        {"FillPattern", "FillForegnd", "FillForegndTrans", "FillBkgnd", "FillBkgndTrans"}};
    const char* const* names = kNames[fill ? 1 : 0];
    _addChildElementNamedWithInt(names[0], pattern);
    addChildElementWithRawValue(names[1], _stringForColor(foreground), {}, kCurrentTree);
    _addChildElementNamedWithFloat(names[2], _alphaForColor(foreground));
    // A solid colour has no second colour, so the two background cells are left out rather than
    // filled with a made-up value.
    if (background) {
        addChildElementWithRawValue(names[3], _stringForColor(background), {}, kCurrentTree);
        _addChildElementNamedWithFloat(names[4], _alphaForColor(background));
    }
}

// Writes the outline in the shape's local frame, with rounded corners taken out. A line gives a
// stroked section without fill. A shaped graphic gives one section for both when its outline and
// fill path agree, and otherwise one for each.
void KMVisioXMLExportFilter::writeShapeGeometry(Graphic* graphic, bool isLine)
{
    int geomIndex = 0;
    if (isLine) {
        BezierPath path = unroundedLinePath(*static_cast<LineGraphic*>(graphic));
        // _writeGeometryForPath works out fractions of the shape's size, so the path has to be in
        // the local frame before it is handed over.
        path.transformUsingAffineTransform(m_currentLocalTransform);
        _writeGeometryForPath(&path, &geomIndex, true, false);
        return;
    }
    auto* shaped = static_cast<ShapedGraphic*>(graphic);
    BezierPath outline;
    BezierPath fillPath;
    if (shaped->cornerRadius() != 0 && shaped->shape()) {
        // The host is declared before the copy, so it is destroyed after it and outlasts its use
        // by the shape.
        UnroundedShapeHost host(*shaped);
        Ref<Shape> unrounded = shaped->shape()->copy();
        unrounded->setGraphic(&host);
        // The copy may carry a path already built with the radius. Dropping it after the host is
        // set makes the next request build a new one, with radius 0.
        unrounded->resetPath();
        if (unrounded->path())
            outline = *unrounded->path();
        if (unrounded->fillPath())
            fillPath = *unrounded->fillPath();
        // The host is local to this block, so the copy lets go of it once both paths have been
        // copied out.
        unrounded->setGraphic(nullptr);
    } else {
        if (const BezierPath* path = shaped->outlinePath())
            outline = *path;
        if (const BezierPath* path = shaped->solidPath())
            fillPath = *path;
    }
    outline.transformUsingAffineTransform(m_currentLocalTransform);
    fillPath.transformUsingAffineTransform(m_currentLocalTransform);
    const bool same = isEqualToBezierPath(outline, &fillPath);
    // When the paths differ, this section is stroke without fill and the next is fill without
    // stroke. geomIndex runs on between the calls, so they get separate IX numbers.
    _writeGeometryForPath(&outline, &geomIndex, true, same);
    if (!same)
        _writeGeometryForPath(&fillPath, &geomIndex, false, true);
}

// Writes the image's placement and its data as base64 BMP. If no BMP can be made, it logs a
// warning with the file name and writes neither.
void KMVisioXMLExportFilter::writeForeign(Graphic* graphic)
{
    auto* solid = static_cast<SolidGraphic*>(graphic);
    const Ref<Image> image = solid->image();
    const ImageFill* fill = solid->imageFill();
    const QByteArray data = image ? bmpDataForImage(fill ? fill->imageReference() : nullptr, *image) : QByteArray();
    if (data.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Cannot get BMP data for image %1")
                                    .arg(fill && fill->imageReference() ? fill->imageReference()->filename() : QString());
        return;
    }
    const qreal w = m_currentShapeBounds.width();
    const qreal h = m_currentShapeBounds.height();
    QPointF offset(0, 0);
    QSizeF size(w, h);
    // Sizing 0 keeps the image at its own size times its scale; the other modes cover the shape's
    // full bounds from offset 0.
    if (fill && fill->imageSizing() == 0) {
        size = image->size() * fill->imageScale();
        const QPointF shift = fill->imageOffset();
        // The first term centres the image and the second moves it by its relative offset. In a
        // shape 100 wide with an image 50 wide, shift 0 gives 25, shift 1 gives 25 + 75 = 100,
        // just past the right edge, and shift -1 gives -50, just past the left.
        offset = QPointF((w - size.width()) / 2 + shift.x() * (w + size.width()) / 2,
                         (h - size.height()) / 2 + shift.y() * (h + size.height()) / 2);
    }
    _pushTree(_addChildElementNamed("Foreign"));
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("ImgOffsetX", offset.x(), kWidthEdge);
    _addChildElementNamedWithInchesFromPointsPercentageOfEdge("ImgOffsetY", offset.y(), kHeightEdge);
    _addChildElementNamedWithInchesFromPoints("ImgWidth", size.width());
    _addChildElementNamedWithInchesFromPoints("ImgHeight", size.height());
    _popTree();
    // Base64 text has no characters that need escaping in XML, so it can go in as a raw value.
    addChildElementWithRawValue("ForeignData", base64String(data).toLatin1(), {{"ForeignType", "Bitmap"}}, kCurrentTree);
}

// Writes a Connection row for every magnet, with the magnet's position in the list as its ID, so
// the order of the magnets must be kept.
void KMVisioXMLExportFilter::writeConnectionRows(Graphic* graphic)
{
    auto* magnetic = static_cast<KMMagneticGraphic*>(graphic);
    const QList<Ref<ConnectionMagnet>> magnets = magnetic->magnets();
    for (qsizetype i = 0; i < magnets.size(); ++i) {
        // The location is mapped with the current transform, which is why _writeGraphic restores
        // or sets that transform for this graphic beforehand.
        const QPointF local = m_currentLocalTransform.map(magnets.at(i)->actualLocation());
        const Node row = _addChildElementNamed("Connection", {{"ID", QByteArray::number(i)}});
        _addChildElementNamedWithInchesFromPointsPercentageOfEdge("X", local.x(), kWidthEdge, row);
        _addChildElementNamedWithInchesFromPointsPercentageOfEdge("Y", local.y(), kHeightEdge, row);
        _addChildElementNamedWithInt("Type", 0, row);
    }
}

// Writes the margins, the vertical placement and the text itself. Nothing is written for a graphic
// without a text area or with empty text.
void KMVisioXMLExportFilter::writeTextBlock(Graphic* graphic)
{
    auto* solid = static_cast<SolidGraphic*>(graphic);
    const TextStorage* text = solid->textArea() ? solid->textArea()->displayContents() : nullptr;
    if (!text || text->length() == 0)
        return;
    // The text padding and tab stop are multiplied by the canvas scale. At scale 2 a padding of 5
    // is written as 10 points and the tab stop as about 0.778 inches.
    const float scale = m_currentModel ? m_currentModel->scale() : 1.0f;
    const qreal padding = solid->textArea()->paddingAroundTextInPixels() * scale;
    _pushTree(_addChildElementNamed("TextBlock"));
    _addChildElementNamedWithInchesFromPoints("LeftMargin", padding);
    _addChildElementNamedWithInchesFromPoints("RightMargin", padding);
    _addChildElementNamedWithInt("VerticalAlign", solid->textPlacement());
    _addChildElementNamedWithFloat("DefaultTabStop", scale * kDefaultTabStopInches);
    _popTree();
    // Paragraphs without a style of their own are placed by the text area's alignment, as the
    // canvas draws them.
    AttributedString aligned = text->attributedString();
    solid->textArea()->alignUnstyledParagraphs(aligned);
    _writeTextFromAttributedString(aligned);
}
