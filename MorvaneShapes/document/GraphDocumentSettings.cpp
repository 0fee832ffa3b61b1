// GraphDocument: view flags, metadata with its stamping on every edit, user data, and the
// guarded undo.
#include "document/GraphDocument.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"

#include "Foundation/KMError.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/ValueDescription.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QProcessEnvironment>
#include <QScopedValueRollback>

#include <pwd.h>
#include <unistd.h>

namespace GraphDocumentSettingsDetail {

// Holds the document's settings and records their changes for undo. View flags go through
// setViewFlag, and metadata addressed by key goes through setValueForKey; both ignore equal values
// and register the old value before storing the new one. Opening an outermost undo group also
// stamps the last modifier and modification date, so registering an undo can itself change
// metadata. Undo past the last save needs the user's consent. The methods that assign members
// directly leave no undo step.
QString unknownName()
{
    return KFLocalizedString(QStringLiteral("Unknown"), QString(), MorvaneShapesBundleIdentifier);
}

// The key is both the English action name and the lookup key in the UndoStrings table, so changing
// a literal in a setter also changes which entry is looked up.
QString undoString(const char* key)
{
    return KFLocalizedString(QString::fromLatin1(key), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier);
}

const QString CreationDateKey = QStringLiteral("creationDate");
const QString LastModificationDateKey = QStringLiteral("lastModificationDate");
const QString CreatorKey = QStringLiteral("creator");
const QString LastModifierKey = QStringLiteral("lastModifier");
const QString SaveCompressedKey = QStringLiteral("saveCompressed");
const QString PreferredFileTypeKey = QStringLiteral("preferredFileType");
const QString SaveQuickLookFilesKey = QStringLiteral("saveQuickLookFiles");

// setValueForKey ignores keys outside this list, so a new setting must be added here as well as in
// valueForKey and storeValueForKey.
bool isUndoableKey(const QString& key)
{
    static const QStringList keys{CreationDateKey, LastModificationDateKey, CreatorKey, LastModifierKey,
                                  SaveCompressedKey, PreferredFileTypeKey, SaveQuickLookFilesKey};
    return keys.contains(key);
}

// Two values are the same when both are absent or both are present and equal.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Reached with both values present, the function goes on to compare them; one absent and one
    // present value count as different.
    if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull())
        return (!a.isValid() || a.isNull()) && (!b.isValid() || b.isNull());
    return a == b;
}

} // namespace GraphDocumentSettingsDetail

using namespace GraphDocumentSettingsDetail;

// ---- View flags -------------------------------------------------------------------------------

void GraphDocument::setViewFlag(bool GraphDocument::*flag, bool value, void (GraphDocument::*setter)(bool),
                                const char* actionName, bool redisplay)
{
    // An equal value leaves no undo step and causes no redisplay.
    if (this->*flag == value)
        return;
    UndoManager* undo = undoManager();
    if (undo) {
        // The old value is captured before the member changes. Undo calls the public setter, which
        // comes back here and registers the opposite change, and that is how redo works.
        undo->registerUndoWithTarget(this, [self = this, setter, old = this->*flag] {
            (self->*setter)(old);
        });
    }
    this->*flag = value;
    // Only flags passed with redisplay set announce a change for each canvas; guide locking, smart
    // guides and distance guides do not.
    if (redisplay)
        allModelsDidChange();
    if (undo)
        undo->setActionName(undoString(actionName));
}

// The flag and the setter passed on must belong together, since undo restores the value through
// that setter. The same holds for the setters that follow.
void GraphDocument::setShowGuides(bool flag)
{
    setViewFlag(&GraphDocument::m_showGuides, flag, &GraphDocument::setShowGuides, "Guide Visibility", true);
}

void GraphDocument::setLockGuides(bool flag)
{
    setViewFlag(&GraphDocument::m_lockGuides, flag, &GraphDocument::setLockGuides, "Guide Locking", false);
}

void GraphDocument::setSmartGuidesEnabled(bool flag)
{
    setViewFlag(&GraphDocument::m_smartGuidesEnabled, flag, &GraphDocument::setSmartGuidesEnabled,
                "Smart Guide Change", false);
}

void GraphDocument::setDistanceGuidesEnabled(bool flag)
{
    setViewFlag(&GraphDocument::m_distanceGuidesEnabled, flag, &GraphDocument::setDistanceGuidesEnabled,
                "Distance Guide Change", false);
}

void GraphDocument::setPageBreaksVisible(bool flag)
{
    setViewFlag(&GraphDocument::m_pageBreaksVisible, flag, &GraphDocument::setPageBreaksVisible,
                "Page Break Visibility", true);
}

void GraphDocument::setMagnetsVisible(bool flag)
{
    setViewFlag(&GraphDocument::m_magnetsVisible, flag, &GraphDocument::setMagnetsVisible, "Magnet Visibility", true);
}

void GraphDocument::setLinksVisible(bool flag)
{
    setViewFlag(&GraphDocument::m_linksVisible, flag, &GraphDocument::setLinksVisible, "Link Visibility", true);
}

void GraphDocument::setNotesVisible(bool flag)
{
    setViewFlag(&GraphDocument::m_notesVisible, flag, &GraphDocument::setNotesVisible, "Note Visibility", true);
}

void GraphDocument::setOriginVisible(bool flag)
{
    setViewFlag(&GraphDocument::m_originVisible, flag, &GraphDocument::setOriginVisible, "Origin Visibility", true);
}

// Posts one notification per canvas with the canvas as sender, from last to first, and the master
// canvases after the others.
void GraphDocument::allModelsDidChange()
{
    for (const auto* list : {&m_models, &m_masterModels})
        for (auto it = list->crbegin(); it != list->crend(); ++it)
            NotificationCenter::defaultCenter().post(ModelDidChangeNotification, it->get());
}

// ---- Metadata ---------------------------------------------------------------------------------

QString GraphDocument::creator() const
{
    // Only a null name is shown as "Unknown"; a name that was set to an empty string stays empty.
    return m_creator.isNull() ? unknownName() : m_creator;
}

QString GraphDocument::lastModifier() const
{
    return m_lastModifier.isNull() ? unknownName() : m_lastModifier;
}

QVariant GraphDocument::valueForKey(const QString& key) const
{
    // Null strings and invalid dates become an empty QVariant. In Qt 6 a QVariant that wraps a
    // null string does not report itself as null, so sameValue would otherwise take it for a
    // present value.
    const auto string = [](const QString& s) { return s.isNull() ? QVariant() : QVariant(s); };
    const auto date = [](const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); };
    if (key == CreationDateKey)
        return date(m_creationDate);
    if (key == LastModificationDateKey)
        return date(m_lastModificationDate);
    if (key == CreatorKey)
        return string(m_creator);
    if (key == LastModifierKey)
        return string(m_lastModifier);
    if (key == SaveCompressedKey)
        return m_saveCompressed;
    if (key == PreferredFileTypeKey)
        return m_preferredFileType;
    if (key == SaveQuickLookFilesKey)
        return m_saveQuickLookFiles;
    return {};
}

// May replace the value in place: a creator given as a number becomes its text description. Dates
// must be real dates or absent, and values for the remaining keys pass unchecked.
bool GraphDocument::validateValue(QVariant& value, const QString& key, KMError* error) const
{
    const bool absent = !value.isValid() || value.isNull();
    if (key == CreationDateKey || key == LastModificationDateKey) {
        if (absent || value.typeId() == QMetaType::QDateTime)
            return true;
        if (error)
            *error = KMError(KMErrorDomain, 1, QString());
        return false;
    }
    if ((key == CreatorKey || key == LastModifierKey) && !absent && value.typeId() != QMetaType::QString)
        value = descriptionOfValue(value);
    return true;
}

// Only converts and assigns. Validation, undo and notification are the work of setValueForKey.
void GraphDocument::storeValueForKey(const QVariant& value, const QString& key)
{
    // An empty QVariant converts to an invalid QDateTime, which is how a date is cleared.
    if (key == CreationDateKey)
        m_creationDate = value.toDateTime();
    else if (key == LastModificationDateKey)
        m_lastModificationDate = value.toDateTime();
    else if (key == CreatorKey)
        m_creator = value.isNull() ? QString() : value.toString();
    else if (key == LastModifierKey)
        m_lastModifier = value.isNull() ? QString() : value.toString();
    else if (key == SaveCompressedKey)
        m_saveCompressed = value.toBool();
    else if (key == PreferredFileTypeKey)
        m_preferredFileType = value.toInt();
    else if (key == SaveQuickLookFilesKey)
        m_saveQuickLookFiles = value.toBool();
}

void GraphDocument::setValueForKey(const QVariant& given, const QString& key)
{
    if (!isUndoableKey(key))
        return;
    // A copy is needed because validation may rewrite the value.
    QVariant value = given;
    if (!validateValue(value, key, nullptr))
        return;
    const QVariant old = valueForKey(key);
    if (sameValue(old, value))
        return;
    // Registering comes before storing because it may open an undo group, which stamps the
    // modifier and modification date. In the other order the stamp could overwrite the value just
    // set.
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = this, old, key] {
            self->setValueForKey(old, key);
        });
    storeValueForKey(value, key);
    postDocumentChangedNotification();
}

// Each changed value becomes its own undo registration. The modification date is cleared last, so
// a stamp caused by the earlier changes does not remain.
void GraphDocument::resetCreationDate()
{
    const QString name = fullUserName();
    setValueForKey(name, CreatorKey);
    setValueForKey(now(), CreationDateKey);
    setValueForKey(name, LastModifierKey);
    setValueForKey(QVariant(), LastModificationDateKey);
}

// Sets the same four values directly, with no undo registration and no change notification.
void GraphDocument::resetCreationDateWithoutUndo()
{
    m_creator = fullUserName();
    m_creationDate = now();
    m_lastModifier = m_creator;
    m_lastModificationDate = QDateTime();
}

// m_clock, when set, replaces the system time for the stamps and reset dates made here.
QDateTime GraphDocument::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString GraphDocument::fullUserName() const
{
    // The account's full name (the first field of its comment), else its login name.
    if (const passwd* entry = getpwuid(getuid())) {
        // For "Full Name,Room 3" this gives "Full Name"; for ",,," it gives an empty string, and
        // the login name is used.
        const QString gecos = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        return QString::fromLocal8Bit(entry->pw_name);
    }
    // Used when the account has no entry. The result is a null string if USER is not set either.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("USER"));
}

void GraphDocument::touchModificationDate()
{
    // Registering the undo may open the undo group whose opening stamps: stamp once.
    if (m_touchingModificationDate)
        return;
    // Restores the flag on every exit, so an exception cannot leave stamping switched off.
    const QScopedValueRollback touching(m_touchingModificationDate, true);
    const QString modifier = fullUserName();
    const bool modifierChanges = !(modifier.isNull() && m_lastModifier.isNull()) && modifier != m_lastModifier;
    const QDateTime stamp = now();
    // The interval is in seconds, multiplied by 1000 to match msecsTo. A stamp exactly one
    // interval later is still skipped, as is one earlier than the stored date; a missing date is
    // filled at once.
    const bool dateChanges = !m_lastModificationDate.isValid()
                             || m_lastModificationDate.msecsTo(stamp) > kModificationStampInterval * 1000;
    if (modifierChanges) {
        if (UndoManager* undo = undoManager()) {
            undo->registerUndoWithTarget(this, [self = this, old = valueForKey(LastModifierKey)] {
                self->setValueForKey(old, LastModifierKey);
            });
            // The date gets an undo only along with a change of modifier. A stamp that moves the
            // date alone leaves no undo step.
            if (dateChanges)
                undo->registerUndoWithTarget(this, [self = this,
                                                    old = valueForKey(LastModificationDateKey)] {
                    self->setValueForKey(old, LastModificationDateKey);
                });
        }
        m_lastModifier = modifier;
    }
    if (dateChanges)
        m_lastModificationDate = stamp;
    // A new date alone is stored silently; only a new modifier is announced.
    if (modifierChanges)
        postDocumentChangedNotification();
}

// Listens to the undo manager held at the time of the call, so that manager must exist first, and
// a replacement would need a new call.
void GraphDocument::observeUndoGroups()
{
    NotificationCenter::defaultCenter().addObserver(
        this, NSUndoManagerDidOpenUndoGroupNotification, m_undoManager.get(), [this](const Notification&) {
            const UndoManager* undo = m_undoManager.get();
            // Level 1 is the outermost group, so nested groups do not stamp again. Undo and redo
            // are left out because they should restore the old stamp and not make a new one.
            if (undo->groupingLevel() < 2 && !undo->isUndoing() && !undo->isRedoing())
                touchModificationDate();
        });
}

// ---- User data, window and interface state ----------------------------------------------------

void GraphDocument::setUserData(const QVariantMap& userData)
{
    if (userData == m_userData)
        return;
    // The closure keeps the whole previous map and restores it through this method, which
    // registers the redo in turn.
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = this, old = m_userData] {
            self->setUserData(old);
        });
    m_userData = userData;
    postDocumentChangedNotification();
}

// ---- Guarded undo -----------------------------------------------------------------------------

void GraphDocument::documentUndo()
{
    UndoManager* undo = undoManager();
    if (!undo || !undo->canUndo())
        return;
    // An unedited document stands at its last save, so one more undo would go behind it; the user
    // is asked first, and a refusal changes nothing.
    if (!isDocumentEdited() && !askToUndoPastLastSave())
        return;
    okayToUndo();
}

void GraphDocument::okayToUndo()
{
    UndoManager* undo = undoManager();
    if (!undo)
        return;
    // The undo runs between beginUndo and endUndo, so keep the three calls together and in this
    // order.
    beginUndo();
    undo->undo();
    endUndo();
}

// Redo asks no question and is not bracketed by beginUndo and endUndo.
void GraphDocument::documentRedo()
{
    if (UndoManager* undo = undoManager(); undo && undo->canRedo())
        undo->redo();
}

void GraphDocument::clearUndo()
{
    if (UndoManager* undo = undoManager())
        undo->removeAllActions();
}
