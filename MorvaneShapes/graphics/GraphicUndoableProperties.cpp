// The simple properties every graphic has, each setter registering its own inverse, and
// deletion.
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/Link.h"

#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "Foundation/ValueDescription.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QDebug>

#include <utility>

// The inverse is filed with this graphic as its target and holds a copy of the old value, so a
// setter has to call this before it writes. When undo runs the inverse, it goes through the same
// setter, which registers again and so supplies the redo. The kept archive is dropped before the
// undo manager is looked up, so it goes even when there is none.
void Graphic::registerUndo(std::function<void()> inverse, bool displayHook)
{
    // Some settings (the grid edges) change with no other announcement than their undo.
    forgetKeptArchive();
    UndoManager* undo = undoManager();
    if (!undo)
        return;
    if (displayHook)
        if (GraphDocument* document = graphDocument())
            document->prepareUndoToDisplayTheActiveDocument();
    undo->registerUndoWithTarget(this, std::move(inverse));
}

void Graphic::setIsLocked(bool locked)
{
    if (locked == m_flags.isLocked)
        return;
    registerUndo([self = Ref<Graphic>(this), old = m_flags.isLocked] { self->setIsLocked(old); });
    m_flags.isLocked = locked;
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setGridEdges(bool gridEdges)
{
    if (gridEdges == m_flags.gridEdges)
        return;
    registerUndo([self = Ref<Graphic>(this), old = m_flags.gridEdges] { self->setGridEdges(old); });
    m_flags.gridEdges = gridEdges;
}

// The reference may point into m_notes, which setNotes and updateNotes replace, so it must not be
// held across either call. Without notes it refers to one shared empty text, never to null.
const AttributedString& Graphic::notes() const
{
    static const AttributedString kNoNotes;
    return m_notes ? *m_notes : kNoNotes;
}

// Registers the present notes as the state to return to and changes nothing. updateNotes is the
// counterpart that changes without registering, so one call here before a run of updates lets a
// single undo step cover them all.
void Graphic::storeNotes()
{
    registerUndo([self = Ref<Graphic>(this), old = notes()] { self->setNotes(old); });
}

void Graphic::updateNotes(const AttributedString& notes)
{
    m_notes = std::make_unique<AttributedString>(notes);
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setNotes(const AttributedString& notes)
{
    registerUndo([self = Ref<Graphic>(this), old = this->notes()] { self->setNotes(old); });
    m_notes = std::make_unique<AttributedString>(notes);
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setUserData(const QVariant& value)
{
    // A null or invalid value is no error: it passes as an empty map and clears the user data.
    const bool absent = value.isNull() || !value.isValid();
    if (!absent && value.metaType().id() != QMetaType::QVariantMap) {
        // Scripts reach this with arbitrary values; the old user data stays.
        qWarning().noquote() << KFLocalizedString(
                                    QStringLiteral("Failed to set user data on object #%d.  Value was not a dictionary."),
                                    QString(), MorvaneShapesBundleIdentifier)
                                    .replace(QLatin1String("%d"), QString::number(m_uniqueID));
        return;
    }
    // Values are kept as text: a string goes in as it is, anything else as its description.
    QVariantMap stored;
    const QVariantMap given = value.toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QVariant& v = it.value();
        stored.insert(it.key(), v.metaType().id() == QMetaType::QString ? v.toString() : descriptionOfValue(v));
    }
    // The comparison comes after the conversion to text, so handing in a number whose description
    // is already stored registers no undo.
    if (stored == m_userData)
        return;
    registerUndo([self = Ref<Graphic>(this), old = m_userData] { self->setUserData(old); }, false);
    m_userData = stored;
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setLink(const Ref<Link>& link)
{
    // There is no test for an equal link here, so setting the same one again still registers an
    // undo step.
    registerUndo([self = Ref<Graphic>(this), old = m_link] { self->setLink(old); });
    m_link = link;
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setIsLinkPressed(bool pressed)
{
    // Pressing is a passing state, so it is announced but not undoable.
    m_flags.isLinkPressed = pressed;
    didChange(GraphicChangedNothingDrawn);
}

bool Graphic::containsAppleScript() const
{
    return m_link && (m_link->linkType() == Link::CompiledScript || m_link->linkType() == Link::ScriptSource);
}

void Graphic::stripAppleScript()
{
    // Clearing goes through setLink, so a stripped script comes back with undo. Links of other
    // types are left alone.
    if (containsAppleScript())
        setLink({});
}

void Graphic::setLineLength(const QVariant& length)
{
    registerUndo([self = Ref<Graphic>(this), old = m_lineLength] { self->setLineLength(old); });
    m_lineLength = length;
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setAllowConnections(bool allow)
{
    if (allow == m_flags.allowConnections)
        return;
    registerUndo([self = Ref<Graphic>(this), old = m_flags.allowConnections] { self->setAllowConnections(old); });
    m_flags.allowConnections = allow;
    didChange(GraphicChangedNothingDrawn);
}

void Graphic::setGroup(Graphic* newGroup)
{
    UndoManager* undo = undoManager();
    if (undo && undo->isUndoRegistrationEnabled()) {
        registerUndo([self = Ref<Graphic>(this), old = Ref<Graphic>(group())] {
            self->setGroup(old.get());
        });
    }
    // A graphic leaving a group lands on the group's layer.
    if (Graphic* old = group())
        if (KMLayer* groupLayer = old->layer())
            setLayer(groupLayer);
    // The pointer changes last, because the steps above still ask group() for the old group, both
    // for the inverse and for the layer.
    setGroupPointer(newGroup);
}

void Graphic::deleteGraphic()
{
    if (!m_connections.isEmpty()) {
        // The list is emptied before the connections are told, so whatever targetDeleted does to
        // m_connections cannot disturb this loop.
        const QList<Ref<Connection>> incoming = std::exchange(m_connections, {});
        for (const Ref<Connection>& connection : incoming)
            connection->targetDeleted();
    }
    // The container may hold the last reference, and removeGraphic would then destroy the graphic
    // while its own method is running.
    const Ref<Graphic> keepAlive(this);
    if (Graphic* enclosing = group())
        enclosing->removeGraphic(this);
    else if (KMModel* canvas = model())
        canvas->removeGraphic(this);
}
