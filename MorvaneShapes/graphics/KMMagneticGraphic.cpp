// Flips, magnets and their undoable edits, drawing and archive of magnetic graphics.
#include "graphics/KMMagneticGraphic.h"

#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMAbstractDrawingView.h"
#include "shapes/ShapeHost.h"

#include "AppKit/BezierPath.h"
#include "Foundation/GeometryStrings.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString HFlipKey = QStringLiteral("HFlip");
const QString VFlipKey = QStringLiteral("VFlip");
const QString MagnetsKey = QStringLiteral("Magnets");

constexpr qreal kMagnetFillAlpha = 0.75;
// Points in canvas space at knob scale 1; the bitmap itself holds more pixels, see magnetImage.
constexpr qreal kMagnetSide = 11;      // points
constexpr qreal kSmallMagnetSide = 7;  // points
// The pen is one point wide and centred on the circle's edge, so an inset of 1 keeps the ring
// between 0.5 and 1.5 points from the border and the bitmap does not cut it off.
constexpr qreal kMagnetCircleInset = 1; // points

} // namespace

// Nothing is recomputed here: the magnets get their new positions when updateMagnets next runs, so
// several geometry changes in a row cost one computation.
void KMMagneticGraphic::resetPath()
{
    invalidateDrawingBounds();
    m_magnetsValid = false;
}

QPointF KMMagneticGraphic::aimPoint() const
{
    return transform().map(connectionCenter());
}

// Unit space runs from -0.5 to 0.5 across the bounds. With bounds 200 wide and 100 high centred on
// (300, 50), the unit point (0.5, -0.5) lands on (400, 0), and on (200, 0) when flipped
// horizontally. Both branches have to give the same mapping, so a change to one belongs in the
// other too.
QTransform KMMagneticGraphic::transform() const
{
    if (rotation() == 0) {
        // The product below for an unturned graphic, element for element, made without
        // multiplying matrices: every line end placed on the graphic asks for it.
        const QRectF b = Graphic::bounds();
        // A side of zero counts as 1, so a graphic collapsed to a line still has a matrix with an
        // inverse.
        const qreal width = b.width() == 0 ? 1 : b.width();
        const qreal height = b.height() == 0 ? 1 : b.height();
        const QPointF c = center();
        return QTransform(m_flippedHorizontally ? -width : width, 0, 0, m_flippedVertically ? -height : height, c.x(), c.y());
    }
    // Row vectors: the flips act on unit points before the translate, rotate and scale.
    const QTransform flips = QTransform::fromScale(m_flippedHorizontally ? -1 : 1, m_flippedVertically ? -1 : 1);
    return flips * Graphic::transform();
}

void KMMagneticGraphic::flipHorizontally()
{
    flip(true);
}

void KMMagneticGraphic::flipVertically()
{
    flip(false);
}

// The undo action calls the public virtual flip again, so a subclass's override takes part in
// undo, and that call registers the redo in turn. The captured Ref keeps the graphic alive for as
// long as the action exists.
void KMMagneticGraphic::flip(bool horizontal)
{
    if (horizontal)
        Graphic::flipHorizontally();
    else
        Graphic::flipVertically();
    if (!group())
        registerUndo([self = Ref<KMMagneticGraphic>(this), horizontal] {
            if (horizontal)
                self->flipHorizontally();
            else
                self->flipVertically();
        });
    bool& flag = horizontal ? m_flippedHorizontally : m_flippedVertically;
    flag = !flag;
    // Cleared before didChange, so that whoever reads the magnets in answer to the change gets
    // positions for the new flip.
    m_magnetsValid = false;
    didChange(GraphicChangedAll);
}

// The list is a copy but the magnets in it are shared: changing one changes this graphic's magnet,
// without undo or re-routing.
QList<Ref<ConnectionMagnet>> KMMagneticGraphic::magnets()
{
    updateMagnets();
    return m_magnets;
}

void KMMagneticGraphic::updateMagnets()
{
    if (m_magnetsValid)
        return;
    // The flag goes up only once the positions are written.
    updateMagnetLocations(m_magnets);
    m_magnetsValid = true;
}

void KMMagneticGraphic::updateMagnetLocations(const QList<Ref<ConnectionMagnet>>& magnets)
{
    if (magnets.isEmpty())
        return;
    const QTransform t = transform();
    for (const Ref<ConnectionMagnet>& magnet : magnets) {
        const QPointF unit = t.map(magnet->magnetLocation());
        const QPointF actual = constrainedLocationForPossibleMagnetLocation(unit);
        magnet->setActualLocation(actual);
        // The distance is the sum of both axes, not the straight line: a pull of 0.4 across and
        // 0.7 down makes 1.1 and counts as at the edge, while 0.4 and 0.5 make 0.9 and do not.
        magnet->setAtEdge(std::abs(unit.x() - actual.x()) + std::abs(unit.y() - actual.y()) >= kAtEdgeDistance);
    }
}

// The common end of the magnet edits. Each of them clears m_magnetsValid before coming here, so
// routes that ask for magnets find fresh positions.
void KMMagneticGraphic::finishMagnetEdit()
{
    didChange(GraphicChangedNothingDrawn);
    resetConnections();
}

void KMMagneticGraphic::setMagnetLocation(QPointF unitLocation, int index)
{
    if (index < 0 || index >= m_magnets.size())
        throw std::out_of_range("setMagnetLocation: magnet index out of range");
    ConnectionMagnet* magnet = m_magnets.at(index).get();
    // Registered before the write, while the old location can still be read. The undo runs through
    // this same method and so leaves a redo behind.
    registerUndo([self = Ref<KMMagneticGraphic>(this), old = magnet->magnetLocation(), index] {
        self->setMagnetLocation(old, index);
    });
    magnet->setMagnetLocation(unitLocation);
    m_magnetsValid = false;
    finishMagnetEdit();
}

// The threshold itself is excluded, and since callers pass zero or more, ends numbered 0, which
// mean the outline, are never renumbered.
void KMMagneticGraphic::shiftConnectionNumbers(qint32 threshold, qint32 delta)
{
    for (const Ref<Connection>& connection : connections())
        if (!connection->isLabelConnection() && connection->targetInfo() > threshold)
            connection->setTargetInfo(connection->targetInfo() + delta);
}

void KMMagneticGraphic::insertMagnet(const Ref<ConnectionMagnet>& magnet, int index)
{
    if (!magnet)
        return;
    index = std::clamp(index, 0, int(m_magnets.size()));
    registerUndo([self = Ref<KMMagneticGraphic>(this), magnet] { self->removeMagnet(magnet.get()); });
    // Inserting at index 1 makes the new magnet number 2, so ends numbered 2 and above move up by
    // one and those on number 1 stay.
    shiftConnectionNumbers(index, +1);
    m_magnets.insert(index, magnet);
    m_magnetsValid = false;
    finishMagnetEdit();
}

void KMMagneticGraphic::removeMagnet(ConnectionMagnet* magnet)
{
    qsizetype i = 0;
    while (i < m_magnets.size() && m_magnets.at(i).get() != magnet)
        ++i;
    // A null or foreign magnet leaves before undo, numbers or list are touched.
    if (!magnet || i == m_magnets.size())
        return;
    // This reference keeps the magnet alive after it has left the list, and the undo puts the same
    // object back.
    const Ref<ConnectionMagnet> removed = m_magnets.at(i);
    const qint32 number = qint32(i) + 1;
    // Ends on the removed magnet would otherwise name the magnet that slides into its slot.
    QList<Ref<Connection>> detached;
    for (const Ref<Connection>& connection : connections())
        if (!connection->isLabelConnection() && connection->targetInfo() == number)
            detached.append(connection);
    // The insertion has to come before the ends are renumbered, because it shifts every number
    // above i. For i = 1, ends set to 2 beforehand would be pushed on to 3. It also re-routes
    // before those ends are back on their magnet, hence the second resetConnections.
    registerUndo([self = Ref<KMMagneticGraphic>(this), removed, i, detached] {
        self->insertMagnet(removed, int(i));
        // The ends that the removal sent to the outline come back to the magnet.
        for (const Ref<Connection>& connection : detached)
            connection->setTargetInfo(qint32(i) + 1);
        if (!detached.isEmpty())
            self->resetConnections();
    });
    for (const Ref<Connection>& connection : detached)
        connection->setTargetInfo(0);
    // Removing number 2 turns 3 into 2 and 4 into 3; the detached ends already stand at 0 and stay
    // there.
    shiftConnectionNumbers(number, -1);
    m_magnets.removeAt(i);
    m_magnetsValid = false;
    finishMagnetEdit();
}

void KMMagneticGraphic::setMagnets(const QList<Ref<ConnectionMagnet>>& magnets)
{
    registerUndo([self = Ref<KMMagneticGraphic>(this), old = m_magnets] { self->setMagnets(old); });
    m_magnetsValid = false;
    QList<Ref<ConnectionMagnet>> fresh;
    fresh.reserve(magnets.size());
    // Each graphic needs magnets of its own because updateMagnetLocations writes canvas positions
    // into them. A null entry is skipped, and the magnets after it move up one number.
    for (const Ref<ConnectionMagnet>& magnet : magnets)
        if (magnet)
            fresh.append(makeRef<ConnectionMagnet>(magnet->magnetLocation()));
    m_magnets = fresh;
    finishMagnetEdit();
}

int KMMagneticGraphic::magnetUnderPoint(QPointF point, float knobScale)
{
    const qreal side = areKnobsOverlapping(knobScale) ? ShapeHost::kSmallResizeHandleSide : ShapeHost::kResizeHandleSide;
    // Half the handle's side at the current knob scale, plus half a unit of slack. A side of 9 at
    // scale 2 would give (18 + 1) / 2 = 9.5 on each axis, tested as a square.
    const qreal reach = (side * knobScale + 1) / 2;
    const QList<Ref<ConnectionMagnet>> list = magnets();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QPointF d = list.at(i)->actualLocation() - point;
        if (std::abs(d.x()) < reach && std::abs(d.y()) < reach)
            return int(i);
    }
    return -1;
}

Ref<Image> KMMagneticGraphic::magnetImage(bool small)
{
    static Ref<Image> cache[2];
    Ref<Image>& image = cache[small];
    if (image)
        return image;
    const qreal side = small ? kSmallMagnetSide : kMagnetSide;
    QImage bitmap = blankHandleBitmap(side);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing is in points, whatever the pixel density of the bitmap.
    painter.scale(kHandlePixelsPerPoint, kHandlePixelsPerPoint);
    const QRectF circle = QRectF(0, 0, side, side).adjusted(kMagnetCircleInset, kMagnetCircleInset,
                                                           -kMagnetCircleInset, -kMagnetCircleInset);
    QColor inside(Qt::white);
    inside.setAlphaF(kMagnetFillAlpha);
    painter.setBrush(inside);
    painter.setPen(QPen(QColor(Qt::magenta), 1));
    painter.drawEllipse(circle);
    painter.end();
    image = Image::imageWithBitmap(bitmap, QSizeF(side, side));
    return image;
}

void KMMagneticGraphic::drawMagnetsInView(KMAbstractDrawingView* view)
{
    if (!view || !allowConnections())
        return;
    const Ref<Image> image = magnetImage(areKnobsOverlapping(float(view->knobScale())));
    // Numbers start at 1, so 0 matches no magnet and none throbs.
    const qint32 throbbing = view->targetGraphic() == this ? view->targetInfo() : 0;
    const QList<Ref<ConnectionMagnet>> list = magnets();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i + 1 == throbbing)
            drawThrobbingHandle(*image, list.at(i)->actualLocation(), view);
        else
            drawHandle(*image, list.at(i)->actualLocation(), view);
    }
}

void KMMagneticGraphic::reallySetRotation(float degrees)
{
    // The inherited call comes first, so that the reset and the re-routing work with the new
    // angle.
    Graphic::reallySetRotation(degrees);
    resetPath();
    resetConnections();
}

QVariantMap KMMagneticGraphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary = Graphic::propertyListRepresentation(context);
    if (m_flippedHorizontally)
        dictionary.insert(HFlipKey, ArchiveYes);
    if (m_flippedVertically)
        dictionary.insert(VFlipKey, ArchiveYes);
    if (!m_magnets.isEmpty()) {
        QVariantList locations;
        locations.reserve(m_magnets.size());
        for (const Ref<ConnectionMagnet>& magnet : m_magnets)
            locations.append(stringFromPoint(magnet->magnetLocation()));
        dictionary.insert(MagnetsKey, locations);
    }
    return dictionary;
}

void KMMagneticGraphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    loadPropertyListFromReader(KFDictionaryReader(dictionary), context);
}

// Replaces the flips and magnets without registering undo or announcing a change. Entries that are
// not strings are skipped, which moves later magnets up one number.
void KMMagneticGraphic::loadPropertyListFromReader(const KFDictionaryReader& d, KMImportContext* context)
{
    Graphic::loadPropertyListFromReader(d, context);
    m_flippedHorizontally = isYesForKey(d, HFlipKey);
    m_flippedVertically = isYesForKey(d, VFlipKey);
    m_magnets.clear();
    // A const list: iterating a temporary one would detach it, an allocation for every graphic.
    for (const QVariantList magnets = arrayForKey(d, MagnetsKey); const QVariant& entry : magnets)
        if (entry.typeId() == QMetaType::QString)
            m_magnets.append(makeRef<ConnectionMagnet>(pointFromString(entry.toString())));
    // The archive holds unit locations only; canvas positions are worked out on first use.
    m_magnetsValid = false;
}
