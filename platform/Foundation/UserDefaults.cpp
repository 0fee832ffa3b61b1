/*
 * Answers preference lookups from two maps, with a stored value hiding the registered default of
 * the same key. After loading, edits to either map go through changed, which compares the answer
 * before and after and calls observers only if it differs. Only the stored map reaches the disk:
 * edits set m_dirty, and synchronize writes the whole map and clears the flag. autoSynchronize
 * merges requests into one queued write, while quitting and destruction write what is still
 * pending. Setting a value does not itself request a write.
 */
#include "Foundation/UserDefaults.h"

#include "Foundation/PropertyList.h"
#include "KytoBase/KBAssert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <utility>

namespace UserDefaultsDetail {

constexpr char kApplicationFolder[] = "Morvane";
constexpr char kStandardName[] = "Morvane";

// Checks containers to their full depth, since one unsupported element makes the whole value
// unacceptable: a list holding 1 and a QUrl fails because of the QUrl. A null element fails
// through the default case.
bool isPropertyListValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        for (const QVariant& item : *static_cast<const QVariantMap*>(value.constData())) {
            if (!isPropertyListValue(item))
                return false;
        }
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            if (!isPropertyListValue(item))
                return false;
        }
        return true;
    case QMetaType::QStringList:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QDateTime:
        // The type alone is not enough here, as a QDateTime can hold an invalid date.
        return value.toDateTime().isValid();
    default:
        return false;
    }
}

} // namespace UserDefaultsDetail

UserDefaults::UserDefaults(const QString& name, const QString& folder)
    : m_path(QDir(folder.isEmpty() ? configurationFolder() : folder).filePath(name + QLatin1String(".plist"))),
      m_context(std::make_unique<QObject>())
{
    if (QFileInfo::exists(m_path)) {
        KMError error;
        const QVariant read = PropertyList::readFile(m_path, &error);
        if (read.typeId() == QMetaType::QVariantMap) {
            m_stored = read.toMap();
        } else {
            // Unreadable preferences start empty; the file is replaced at the next write.
            m_loadError = error.isNull() ? KMError(PropertyList::PropertyListErrorDomain,
                                                   PropertyList::ReadCorruptError,
                                                   QStringLiteral("The preferences are not a dictionary."))
                                         : error;
            qWarning("UserDefaults: ignoring %s: %s", qPrintable(m_path),
                     qPrintable(m_loadError.displayString()));
        }
    }
    // A write still queued when the event loop ends may not be delivered, so pending changes are
    // written on aboutToQuit. With m_context as the receiver, the connection ends when the context
    // is destroyed.
    if (QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_context.get(),
                         [this] { synchronize(); });
    }
}

UserDefaults::~UserDefaults()
{
    m_context.reset(); // drops a queued write
    if (m_dirty)
        synchronize();
}

UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults{QString::fromLatin1(UserDefaultsDetail::kStandardName)};
    return defaults;
}

QString UserDefaults::configurationFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules call for relative paths to be ignored, so "settings" falls back
    // to the home folder just as an unset variable does.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1Char('/') + QLatin1String(UserDefaultsDetail::kApplicationFolder);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Read before the insert, so that changed has the old answer to compare. A key with a
        // stored value answers the same before and after, and its observers stay quiet.
        const QVariant before = objectForKey(it.key());
        m_registered.insert(it.key(), it.value());
        changed(it.key(), before);
    }
}

void UserDefaults::setRegisteredDefaults(const QVariantMap& defaults)
{
    // The union of old and new keys: replacing {a: 1, b: 2} with {b: 2, c: 3} checks a, b and c
    // and reports a and c, provided neither has a stored value.
    QStringList keys = m_registered.keys();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (!m_registered.contains(it.key()))
            keys.append(it.key());
    // The old answers are collected and the layer replaced before observers run, so callbacks see
    // the complete new layer.
    QVariantMap before;
    for (const QString& key : std::as_const(keys))
        before.insert(key, objectForKey(key));
    m_registered = defaults;
    for (const QString& key : std::as_const(keys))
        changed(key, before.value(key));
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    auto stored = m_stored.constFind(key);
    if (stored != m_stored.cend())
        return stored.value();
    return m_registered.value(key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QVariantMap all = m_registered;
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    if (!UserDefaultsDetail::isPropertyListValue(value))
        KBRaise(NSInvalidArgumentException,
                QStringLiteral("The value for the preference \"%1\" (%2) has no property-list form.")
                    .arg(key, QString::fromLatin1(value.typeName())));
    const QVariant before = objectForKey(key);
    auto stored = m_stored.constFind(key);
    // QVariant can compare an int 1 equal to a double 1.0, so the types are compared too; a change
    // of type alone is still stored.
    if (stored != m_stored.cend() && stored.value() == value && stored.value().typeId() == value.typeId())
        return;
    // A value equal to the registered default is stored as well, though observers hear nothing
    // because the answer is the same.
    m_stored.insert(key, value);
    m_dirty = true;
    changed(key, before);
}

void UserDefaults::removeObject(const QString& key)
{
    if (!m_stored.contains(key))
        return;
    const QVariant before = objectForKey(key);
    m_stored.remove(key);
    m_dirty = true;
    changed(key, before);
}

bool UserDefaults::synchronize(KMError* error)
{
    if (!m_dirty)
        return true;
    KMError writeError;
    const QByteArray bytes = PropertyList::writeXML(m_stored, &writeError);
    if (bytes.isEmpty())
        return setError(error, writeError);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) ||
        !PropertyList::writeFileAtomically(m_path, bytes, &writeError)) {
        // A failed mkpath fills in no error, so one is made here.
        if (writeError.isNull())
            writeError = KMError(PropertyList::PropertyListErrorDomain, PropertyList::FileWriteError,
                                 QStringLiteral("The preferences folder could not be created."), m_path);
        return setError(error, writeError);
    }
    // Cleared only after a successful write; the failures above return with the flag still set, so
    // a later call tries again.
    m_dirty = false;
    return true;
}

void UserDefaults::autoSynchronize()
{
    if (!QCoreApplication::instance()) {
        synchronize();
        return;
    }
    if (m_writesHeld) {
        m_writeWantedWhileHeld = true;
        return;
    }
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // Bound to m_context, so destroying the context discards the call along with its captured
    // pointer to this object.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            // Cleared before writing, so a request made from now on queues another write.
            m_syncQueued = false;
            KMError error;
            if (!synchronize(&error))
                qWarning("UserDefaults: %s", qPrintable(error.displayString()));
        },
        Qt::QueuedConnection);
}

void UserDefaults::holdAutomaticWrites()
{
    // A plain flag, not a count: one release ends any number of holds. A write queued before the
    // hold still runs.
    m_writesHeld = true;
}

void UserDefaults::releaseAutomaticWrites()
{
    // The flag must be down before autoSynchronize is called, or the request would only be noted
    // again.
    if (!std::exchange(m_writesHeld, false))
        return;
    if (std::exchange(m_writeWantedWhileHeld, false))
        autoSynchronize();
}

void UserDefaults::addChangeObserver(const void* observer, ChangeCallback callback)
{
    // Each registration gets its own shared pointer, by which changed recognises it later. One
    // observer may hold several registrations, and removal drops them all.
    m_observers.emplace_back(observer, std::make_shared<ChangeCallback>(std::move(callback)));
}

void UserDefaults::removeChangeObserver(const void* observer)
{
    std::erase_if(m_observers, [observer](const auto& entry) { return entry.first == observer; });
}

void UserDefaults::changed(const QString& key, const QVariant& before)
{
    const QVariant after = objectForKey(key);
    if (after == before && after.typeId() == before.typeId())
        return;
    // A copy, so observers may add or remove observers while being called.
    const auto observers = m_observers;
    for (const auto& observed : observers) {
        // Not a structured binding: clang 14 (the fuzzing build's compiler) cannot capture one.
        const auto& callback = observed.second;
        // A callback removed by an earlier one in this round is skipped. The copied list keeps a
        // callback alive even if it removes itself while running, and observers added during the
        // round are not called for this change.
        const bool stillRegistered = std::any_of(m_observers.cbegin(), m_observers.cend(),
                                                 [&](const auto& entry) { return entry.second == callback; });
        if (stillRegistered)
            (*callback)(key);
    }
}
