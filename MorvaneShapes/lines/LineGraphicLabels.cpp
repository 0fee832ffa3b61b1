// The labels of a line: the graphics whose label connections point at it, new label
// connections by position or by point, new text labels, shapes made labels where they stand, and
// the labels that wait for the line to be put on a canvas.
#include "lines/LineGraphic.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "Foundation/AttributedString.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <cmath>
#include <utility>

namespace LineLabelsDetail {

// Where a label goes when the line gives no usable place for it.
constexpr float kMiddleOfLine = 0.5f;
// A shape made a label is looked for across the line this far to either side of the place
// nearest its centre, with a widening reach.
constexpr float kLabelCrossingReach = 40;        // points
constexpr float kLabelFirstCrossingPadding = 5;  // points
constexpr float kLabelCrossingPaddingStep = 2;   // points
constexpr int kLabelCrossingTries = 18;
// Rotations of a shape that become the label's own rotation types; any other is kept as it is.
constexpr float kShapeUnrotated = 0;
constexpr float kShapeRotated270 = 270;

} // namespace LineLabelsDetail

using namespace LineLabelsDetail;

QList<Graphic*> LineGraphic::labels() const
{
    QList<Graphic*> found;
    for (const Ref<Connection>& connection : connections())
        if (connection->isLabelConnection())
            if (Graphic* label = connection->dependent())
                found.append(label);
    return found;
}

Graphic* LineGraphic::labelAtIndex(int index) const
{
    const QList<Graphic*> all = labels();
    return index >= 0 && index < all.size() ? all[index] : nullptr;
}

void LineGraphic::addLabelGraphics(QList<Graphic*>& graphics) const
{
    for (Graphic* label : labels())
        if (!graphics.contains(label))
            graphics.append(label);
}

Ref<KMLabelConnection> LineGraphic::newLabelConnectionAtPosition(float position)
{
    return makeRef<KMLabelConnection>(this, position);
}

Ref<KMLabelConnection> LineGraphic::newLabelConnectionAtPoint(QPointF point)
{
    return newLabelConnectionAtPoint(point, *bezierPath());
}

Ref<KMLabelConnection> LineGraphic::newLabelConnectionAtPoint(QPointF point, const BezierPath& path)
{
    float position = path.isEmpty() ? kMiddleOfLine : convertToNewPosition(path, path.getPositionForPoint(point));
    // A line of no length has no nearest place.
    if (path.isEmpty() || bezierLength(path) == 0 || !std::isfinite(position) || position < 0 || position > 1)
        position = kMiddleOfLine;
    return newLabelConnectionAtPosition(position);
}

void LineGraphic::computeLabelLocations()
{
    resetConnections();
}

Ref<SolidGraphic> LineGraphic::createLabel(float position)
{
    Ref<ShapedGraphic> label = Graphic::create<ShapedGraphic>();
    label->setLabelConnection(newLabelConnectionAtPosition(position));
    if (MorvaneStyle* own = label->style()) {
        if (own->fillStyle())
            own->fillStyle()->setDraws(false);
        if (own->strokeStyle())
            own->strokeStyle()->setDraws(false);
        if (own->shadowStyle())
            own->shadowStyle()->setDraws(false);
    }
    label->setTextContents(AttributedString(KFLocalizedString(QStringLiteral("Line Label"), {}, MorvaneShapesBundleIdentifier)));
    label->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    if (TextArea* text = label->textArea())
        text->resizeIfNeeded();
    return label;
}

void LineGraphic::addLabel(SolidGraphic* shape)
{
    addLabel(shape, *bezierPath());
}

void LineGraphic::addLabelBeforeDisplay(SolidGraphic* shape)
{
    BezierPath polyline;
    polyline.appendBezierPathWithPoints(pointsByRotating(rotation()).points());
    addLabel(shape, polyline);
}

void LineGraphic::addLabel(SolidGraphic* shape, const BezierPath& path)
{
    if (!shape)
        return;
    const Ref<SolidGraphic> keep(shape);
    const QPointF c = shape->center();
    const Ref<KMLabelConnection> connection = newLabelConnectionAtPoint(c, path);
    if (!path.isEmpty()) {
        // The shape counts as standing beside the line when it lies near the stretch across the
        // line at that place; its offset is then its distance from the line, on its own side.
        const float at = convertToOldPosition(path, connection->position());
        const QPointF foot = path.getPointForPosition(at, 0);
        BezierPath across;
        across.moveToPoint(path.getPointForPosition(at, -kLabelCrossingReach));
        across.lineToPoint(path.getPointForPosition(at, kLabelCrossingReach));
        float where = 0;
        for (int i = 0; i < kLabelCrossingTries; ++i) {
            if (across._segmentHitByPoint(c, &where, kLabelFirstCrossingPadding + i * kLabelCrossingPaddingStep)) {
                const QPointF normalSide = path.getPointForPosition(at, 1) - foot;
                const QPointF toShape = c - foot;
                const qreal side = normalSide.x() * toShape.x() + normalSide.y() * toShape.y();
                const float offset = float(std::hypot(toShape.x(), toShape.y()));
                connection->setOffset(side < 0 ? -offset : offset);
                break;
            }
        }
    }
    const float rotation = shape->rotation();
    connection->setRotationType(rotation == kShapeUnrotated    ? KMLabelConnection::Unrotated
                                : rotation == kShapeRotated270 ? KMLabelConnection::Rotated270
                                                          : KMLabelConnection::KeepsOwnRotation);
    shape->setLabelConnection(connection);
    KMModel* canvas = model();
    if (!shape->model() || shape->model() != canvas) {
        if (canvas) {
            if (Graphic* holder = shape->group())
                holder->removeGraphic(shape);
            else if (KMModel* other = shape->model())
                other->removeGraphic(shape);
            layer()->addGraphic(keep);
        } else if (!m_oldStyleLabels.contains(keep)) {
            m_oldStyleLabels.append(keep);
        }
    }
    if (auto* enclosing = dynamic_cast<Group*>(group()); enclosing && shape->group() != enclosing)
        enclosing->addGraphic(keep);
}

void LineGraphic::insertWaitingLabels()
{
    KMModel* canvas = model();
    auto* enclosing = dynamic_cast<Group*>(group());
    if (m_oldStyleLabels.isEmpty() || !layer() || (!canvas && !enclosing))
        return;
    const QList<Ref<SolidGraphic>> waiting = std::exchange(m_oldStyleLabels, {});
    for (Graphic* label : labels())
        if (auto* solid = dynamic_cast<SolidGraphic*>(label))
            solid->computeLabelLocation();
    // Each stands just in front of the line, in the order they were read.
    if (enclosing) {
        QList<Ref<Graphic>> members = enclosing->allHiddenAndUnhiddenGraphics();
        qsizetype at = std::max<qsizetype>(enclosing->indexOfMember(this), 0);
        for (const Ref<SolidGraphic>& label : waiting)
            if (!label->group() && !label->isInGraphicsList())
                members.insert(at++, label);
        enclosing->setGraphics(members);
        return;
    }
    const qsizetype at = canvas->indexOfGraphic(this);
    for (auto it = waiting.crbegin(); it != waiting.crend(); ++it)
        if (!(*it)->group() && !(*it)->isInGraphicsList())
            canvas->insertGraphic(*it, at, layer());
}

void LineGraphic::removeConnection(Connection* connection)
{
    if (Graphic* dependent = connection ? connection->dependent() : nullptr)
        m_oldStyleLabels.removeIf([dependent](const Ref<SolidGraphic>& label) { return label.get() == dependent; });
    Graphic::removeConnection(connection);
}

Graphic* LineGraphic::hitTextAtPoint(QPointF point, int* targetInfo, bool* wouldCreate)
{
    if (Graphic* text = Graphic::hitTextAtPoint(point, targetInfo, wouldCreate))
        return text;
    if (!bezierPath()->isStrokeHitByPoint(point))
        return nullptr;
    if (targetInfo)
        *targetInfo = 0;
    if (wouldCreate)
        *wouldCreate = true;
    return this;
}
