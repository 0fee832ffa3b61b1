// Labels placed along a line: the label connection's undoable settings, the placement of the
// label at a fraction of the line's length and a distance across it, its archive, and the
// repair of offsets older archives stored with the opposite sign.
#include "lines/KMLabelConnection.h"

#include "document/GraphDocument.h"
#include "geometry/PathMeasurement.h"
#include "lines/LineGraphic.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDictionary.h"

#include <cmath>

namespace LabelConnectionDetail {

const QString RotationTypeKey = QStringLiteral("RotationType");
const QString OffsetKey = QStringLiteral("Offset");

constexpr double kHalfTurn = 180.0;   // degrees
constexpr double kQuarterTurn = 90.0; // degrees
constexpr float kRotated270Angle = 270.0f;
// A flipped offset is taken only when it puts the label this close (squared points) to where
// the archive saved it.
constexpr qreal kReversedOffsetReach2 = 1.0;

qreal squaredDistance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace LabelConnectionDetail

using namespace LabelConnectionDetail;

float upright(float degrees)
{
    const double a = degrees;
    // fmod keeps the sign of its first operand, so each branch is arranged to pass it a positive
    // one: 135 gives fmod(225, 180) - 90 = -45, and -135 gives 90 - fmod(225, 180) = 45. The
    // limits swap sides: 90 becomes -90, and -90 becomes 90.
    if (a >= 0)
        return float(std::fmod(a + kQuarterTurn, kHalfTurn) - kQuarterTurn);
    return float(kQuarterTurn - std::fmod(kQuarterTurn - a, kHalfTurn));
}

KMLabelConnection::KMLabelConnection(LineGraphic* line, float position) : Connection(line, 0)
{
    // The base setter is named outright because this class's override would also register undo and
    // place the label.
    Connection::setPosition(position);
}

LineGraphic* KMLabelConnection::line() const
{
    // Null when there is no target or it is not a line; pathPoint then fails and the label stays
    // where it is.
    return dynamic_cast<LineGraphic*>(target());
}

// Without a label, or a label without an undo manager, the setter's change still goes through but
// is not recorded.
void KMLabelConnection::registerLabelUndo(std::function<void()> inverse)
{
    Graphic* label = dependent();
    UndoManager* undo = label ? label->undoManager() : nullptr;
    if (!undo)
        return;
    if (GraphDocument* document = label->graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
    undo->registerUndoWithTarget(this, std::move(inverse));
}

void KMLabelConnection::setPosition(float position)
{
    if (position == this->position())
        return;
    // The old value must be captured before it is overwritten. The inverse goes through the setter
    // again, so undoing registers the opposite change in its turn.
    registerLabelUndo([self = Ref<KMLabelConnection>(this), old = this->position()] { self->setPosition(old); });
    Connection::setPosition(position);
    adjustLocationOfDependent();
}

void KMLabelConnection::setOffset(float offset)
{
    if (offset == m_offset)
        return;
    registerLabelUndo([self = Ref<KMLabelConnection>(this), old = m_offset] { self->setOffset(old); });
    m_offset = offset;
    adjustLocationOfDependent();
}

void KMLabelConnection::setRotationType(qint32 rotationType)
{
    if (rotationType == m_rotationType)
        return;
    Graphic* label = dependent();
    // The label is told before the type changes and again after it has been placed, so the two
    // calls enclose the whole change.
    if (label)
        label->willChange();
    registerLabelUndo([self = Ref<KMLabelConnection>(this), old = m_rotationType] { self->setRotationType(old); });
    m_rotationType = rotationType;
    adjustLocationOfDependent();
    if (label)
        label->didChange(GraphicChangedAll);
}

bool KMLabelConnection::pathPoint(float offset, QPointF* point, float* normal) const
{
    LineGraphic* onLine = line();
    const BezierPath* path = onLine ? onLine->bezierPath() : nullptr;
    if (!path || path->isEmpty())
        return false;
    // The stored position is a fraction of the length, while the path's lookups take the old form
    // measured in segments; both the point and the normal must use the converted value.
    const float old = convertToOldPosition(*path, position());
    *point = path->getPointForPosition(old, offset);
    if (normal)
        *normal = path->getNormalForPosition(old);
    return true;
}

void KMLabelConnection::adjustLocationOfDependent()
{
    Graphic* label = dependent();
    QPointF center;
    float normal = 0;
    if (!label || !pathPoint(m_offset, &center, &normal))
        return;
    label->setCenterPoint(center);
    switch (m_rotationType) {
    case Unrotated:
        label->setRotation(0);
        break;
    case Rotated270:
        label->setRotation(kRotated270Angle);
        break;
    case AlongLine:
        // A normal of 90 gives 180, which upright brings to 0, so the text lies level.
        label->setRotation(upright(normal + float(kQuarterTurn)));
        break;
    case AcrossLine:
        label->setRotation(upright(normal));
        break;
    // The label has already been centred above; only its rotation is left alone.
    default:
        break;
    }
}

QVariantMap KMLabelConnection::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary = Connection::propertyListRepresentation(context);
    dictionary.insert(RotationTypeKey, qint64(m_rotationType));
    // Leaving out 0 loses nothing, since loading reads a missing offset as 0.
    if (m_offset != 0)
        dictionary.insert(OffsetKey, double(m_offset));
    return dictionary;
}

void KMLabelConnection::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    Connection::loadPropertyListRepresentation(dictionary, context);
    // The fields are set directly, so loading neither registers undo nor moves the label.
    m_rotationType = intForKey(dictionary, RotationTypeKey, Unrotated);
    m_offset = finiteFloatFromValue(dictionary.value(OffsetKey)).value_or(0);
}

void KMLabelConnection::fixReversedOffset(const QPointF& savedLocation)
{
    QPointF stored;
    QPointF flipped;
    if (!pathPoint(m_offset, &stored, nullptr) || !pathPoint(-m_offset, &flipped, nullptr))
        return;
    const qreal flippedDistance = squaredDistance(flipped, savedLocation);
    // With an offset of 0 both points coincide and the strict comparison leaves it alone. With an
    // offset of 8 and a label saved exactly at the flipped point, the squared distances are 0 and
    // 256, so the sign flips.
    if (flippedDistance < squaredDistance(stored, savedLocation) && flippedDistance < kReversedOffsetReach2) {
        m_offset = -m_offset;
        if (Graphic* label = dependent())
            label->setCenterPoint(flipped);
    }
}
