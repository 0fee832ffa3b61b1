/*
 * Keeps the link between an end and the graphic it hangs on, and passes news and questions across
 * it. Connecting records the dependent and enters the connection in the target's list; from then
 * on the target's moves and deletion are relayed to the dependent, and crossing queries go the
 * other way. Loading takes two steps: the identifier is stored first and turned into a target
 * later, after which the end still has to be connected.
 */
#include "graphics/Connection.h"

#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "graphics/Graphic.h"

#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <utility>

namespace {

const QString ConnectionIDKey = QStringLiteral("ID");
const QString ConnectionInfoKey = QStringLiteral("Info");
const QString ConnectionPositionKey = QStringLiteral("Position");

} // namespace

Connection::Connection(Graphic* target, qint32 targetInfo) : m_target(target), m_targetInfo(targetInfo) {}

Graphic* Connection::target() const
{
    return m_target.get();
}

// Changes the pointer and no list. disconnect() asks the target set at that time to drop the
// connection, so disconnect before changing the target of a connected end.
void Connection::setTarget(Graphic* target)
{
    m_target = target;
}

Graphic* Connection::dependent() const
{
    return m_dependent.get();
}

bool Connection::hasDependent(const Graphic* graphic) const
{
    return m_dependent.refersTo(graphic);
}

void Connection::connect(Graphic* dependent)
{
    m_dependent = dependent;
    if (Graphic* target = m_target.get())
        target->addConnection(Ref<Connection>(this));
    // Set even when there is no target and nothing was listed, which is why disconnect() checks
    // the target as well as this flag.
    m_connected = true;
}

bool Connection::replaceEnd(Ref<Connection>& end, const Ref<Connection>& connection, Graphic* dependent)
{
    // The end already holds the new connection when the old one lets go, so code reached through
    // the old target's list sees the new state.
    const Ref<Connection> old = std::exchange(end, connection);
    if (old)
        old->disconnect();
    if (!end)
        return false;
    end->connect(dependent);
    return true;
}

void Connection::disconnect()
{
    // The target's list may hold the last other reference to this connection.
    const Ref<Connection> keepAlive(this);
    if (m_connected)
        if (Graphic* target = m_target.get())
            target->removeConnection(this);
    m_dependent = nullptr;
    m_connected = false;
}

void Connection::targetMoved()
{
    if (Graphic* dependent = m_dependent.get())
        dependent->connectionDidMove(this);
}

void Connection::targetDeleted()
{
    if (Graphic* dependent = m_dependent.get())
        dependent->connectionDidDelete(this);
}

Graphic* Connection::collapsedAncestor(const Graphic* graphic)
{
    for (Graphic* group = graphic ? graphic->group() : nullptr; group; group = group->group())
        if (group->collapsedBackground())
            return group;
    return nullptr;
}

Graphic* Connection::effectiveTarget() const
{
    Graphic* target = m_target.get();
    if (!target)
        return nullptr;
    Graphic* hiding = collapsedAncestor(target);
    // A dependent inside any collapsed group, not necessarily the same one, gets the target
    // itself. Only a dependent outside all of them is sent to the background that stands in for
    // the hidden target.
    if (!hiding || collapsedAncestor(m_dependent.get()))
        return target;
    return hiding->collapsedBackground();
}

bool Connection::findCrossingFromPoint(QPointF* crossing, QPointF point, bool orthogonally, qreal* score)
{
    Graphic* target = effectiveTarget();
    return target && target->findCrossingFromPoint(crossing, point, this, orthogonally, score);
}

bool Connection::findCrossing(QPointF* crossing)
{
    Graphic* target = effectiveTarget();
    return target && target->findCrossing(crossing, this);
}

int Connection::orthogonalBias(QPointF crossing, QPointF outsidePoint)
{
    Graphic* target = m_target.get();
    return target ? target->orthogonalBiasAtCrossing(crossing, outsidePoint, this) : 0;
}

QVariantMap Connection::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary;
    Graphic* target = m_target.get();
    // An end without a target, or written without a context, gets identifier 0.
    dictionary.insert(ConnectionIDKey, target && context ? context->identifierForGraphicByID(target) : QVariant(qint64(0)));
    if (m_targetInfo != 0)
        dictionary.insert(ConnectionInfoKey, qint64(m_targetInfo));
    if (m_position != 0)
        dictionary.insert(ConnectionPositionKey, double(m_position));
    return dictionary;
}

void Connection::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    Q_UNUSED(context);
    // Every end of every line is read so: through a reader, where the map's tree would compare
    // whole keys at each of three lookups.
    const KFDictionaryReader reader(dictionary);
    setArchivedTargetID(reader.value(ConnectionIDKey));
    m_targetInfo = intForKey(reader, ConnectionInfoKey, 0);
    m_position = floatForKey(reader, ConnectionPositionKey, 0);
}

void Connection::restoreFromArchiveWithContext(KMImportContext* context)
{
    // The identifier is used up here: a second call finds none and sets the target to null.
    const QVariant identifier = std::exchange(m_archivedTargetID, QVariant());
    m_target = context && identifier.isValid() ? context->graphicFromIDIdentifier(identifier) : nullptr;
}

void Connection::restoreAhead(Graphic* target, Graphic* dependent)
{
    // Cleared because the target is already known. Resolving this end again would then lose it,
    // hence the flag that tells the later restoring to leave it alone.
    m_archivedTargetID = QVariant();
    m_target = target;
    connect(dependent);
    m_restoredAhead = true;
}

Ref<Connection> Connection::endFromArchive(const QVariant& value, KMImportContext* context)
{
    Ref<Connection> connection = makeRef<Connection>();
    // A lone identifier leaves the target information and position at 0, the whole outline. A map
    // is read in place, without a copy; any other value goes through toMap(), which yields an
    // empty map if it cannot be converted.
    if (value.typeId() == QMetaType::QString)
        connection->setArchivedTargetID(value);
    else if (value.typeId() == QMetaType::QVariantMap)
        connection->loadPropertyListRepresentation(*static_cast<const QVariantMap*>(value.constData()), context);
    else
        connection->loadPropertyListRepresentation(value.toMap(), context);
    return connection;
}
