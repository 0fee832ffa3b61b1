/*
 * Pins down how settings are kept: a stored value hides the registered default of the same key,
 * only stored values go to a property list on disk, and a write may be asked for at once, left to
 * the event loop, held back or left to the destructor. The later tests drive the same store
 * through KFPreferenceWrapper and the KFPreference objects it hands out. The tests set up a
 * temporary configuration folder before they build a store, so its path falls inside that folder,
 * and a local store is destroyed before the folder is.
 */
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFPreference.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace UserDefaultsTestDetail {

// Points XDG_CONFIG_HOME at a fresh temporary folder for the test's lifetime, so that no test
// reads or writes the real user's configuration.
class ScopedConfigHome {
public:
    // The old value is read in the initializers, before the body overwrites it. qgetenv gives an
    // empty array both for an unset and for an empty variable, so m_hadValue keeps the two apart
    // for the destructor.
    ScopedConfigHome() : m_saved(qgetenv("XDG_CONFIG_HOME")), m_hadValue(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    ~ScopedConfigHome()
    {
        if (m_hadValue)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadValue;
};

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace UserDefaultsTestDetail

TEST(UserDefaults, StoredValuesLieOverRegisteredDefaultsAndPersist)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    EXPECT_EQ(UserDefaults::configurationFolder(), home.path() + QStringLiteral("/Morvane"));
    {
        UserDefaults defaults(QStringLiteral("Test"));
        EXPECT_EQ(defaults.path(), home.path() + QStringLiteral("/Morvane/Test.plist"));
        defaults.registerDefaults({{QStringLiteral("Grid"), true}, {QStringLiteral("Zoom"), 1.0}});
        defaults.setObject(2.0, QStringLiteral("Zoom"));
        defaults.setObject(QStringLiteral("cm"), QStringLiteral("Units"));
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("Zoom")), QVariant(2.0));
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("Grid")), QVariant(true));
        EXPECT_FALSE(defaults.objectForKey(QStringLiteral("Missing")).isValid());
        // Grid, Units and Zoom: the key that is both registered and stored counts once.
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), 3);
        ASSERT_TRUE(defaults.synchronize());
        // Only stored values reach the file; registered defaults are the program's.
        EXPECT_EQ(PropertyList::readFile(defaults.path()),
                  QVariant(QVariantMap{{QStringLiteral("Units"), QStringLiteral("cm")},
                                       {QStringLiteral("Zoom"), 2.0}}));
        defaults.removeObject(QStringLiteral("Units"));
        defaults.setObject(QVariant(), QStringLiteral("Zoom")); // a null value removes too
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("Zoom")), QVariant(1.0));
        // Set after the last synchronize, so only the destructor can bring it to disk.
        defaults.setObject(qint64(5), QStringLiteral("Count"));
    } // the destructor writes what is pending
    UserDefaults again(QStringLiteral("Test"));
    EXPECT_TRUE(again.loadError().isNull());
    // Count alone is left, so the removals of Units and Zoom reached the file too.
    EXPECT_EQ(again.storedValues(), (QVariantMap{{QStringLiteral("Count"), qint64(5)}}));
    // A point is refused when it is set, not later when the file is written.
    EXPECT_THROW(again.setObject(QPointF(1, 2), QStringLiteral("Point")), KBException);
}

TEST(UserDefaults, ConfigurationFolderFallsBackToHome)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    const QString fallback = QDir::homePath() + QStringLiteral("/.config/Morvane");
    // The XDG base directory rules call for absolute paths, so a relative one counts as not set.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(UserDefaults::configurationFolder(), fallback);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::configurationFolder(), fallback);
}

TEST(UserDefaults, FailedWriteKeepsThePreviousFileAndThePendingChanges)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    UserDefaults defaults(QStringLiteral("Atomic"));
    defaults.setObject(QStringLiteral("first"), QStringLiteral("Value"));
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray before = UserDefaultsTestDetail::fileBytes(defaults.path());

    // 8192 characters cannot fit under the limit set below, which is the old size plus 16 bytes.
    defaults.setObject(QString(8192, u'x'), QStringLiteral("Value"));
    // The file-size limit makes the write fail half way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write return an error instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // back without privileges.
    struct rlimit small = saved;
    small.rlim_cur = qsizetype(before.size()) + 16; // bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    KMError error;
    const bool written = defaults.synchronize(&error);
    // The limit and the handler belong to the whole process, so both go back before the results
    // are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error.code(), PropertyList::FileWriteError);
    EXPECT_EQ(UserDefaultsTestDetail::fileBytes(defaults.path()), before);
    // The failed value stays pending, so the next synchronize can write it with no new setObject.
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(QStringLiteral("Atomic")).objectForKey(QStringLiteral("Value")).toString().size(), 8192);

    // A folder that cannot be made (its parent is a file) is an error, never a crash.
    QFile blocker(home.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults impossible(QStringLiteral("Impossible"), home.path() + QStringLiteral("/blocker/Morvane"));
    impossible.setObject(true, QStringLiteral("Flag"));
    EXPECT_FALSE(impossible.synchronize(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(impossible.hasUnsavedChanges());
}

TEST(UserDefaults, UnreadableFileStartsEmptyWithAnError)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    ASSERT_TRUE(QDir().mkpath(UserDefaults::configurationFolder()));
    QFile file(UserDefaults::configurationFolder() + QStringLiteral("/Broken.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside the dictionary with its elements open, so it cannot be parsed.
    file.write("<plist><dict><key>a</key>");
    file.close();
    UserDefaults defaults(QStringLiteral("Broken"));
    EXPECT_FALSE(defaults.loadError().isNull());
    EXPECT_TRUE(defaults.storedValues().isEmpty());
}

TEST(UserDefaults, AutoSynchronizeWritesOnceAfterTheCurrentEvent)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    UserDefaults defaults(QStringLiteral("Auto"));
    defaults.setObject(qint64(1), QStringLiteral("A"));
    defaults.autoSynchronize();
    defaults.setObject(qint64(2), QStringLiteral("B"));
    defaults.autoSynchronize();
    EXPECT_FALSE(QFile::exists(defaults.path()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    // B was set after the first request, and the same pass over the events brings both keys to
    // disk.
    EXPECT_EQ(PropertyList::readFile(defaults.path()).toMap().size(), 2);
}

TEST(UserDefaults, HeldAutomaticWritesWaitForTheReleaseButExplicitOnesDoNot)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    UserDefaults defaults(QStringLiteral("Held"));
    defaults.holdAutomaticWrites();
    defaults.setObject(qint64(1), QStringLiteral("A"));
    defaults.autoSynchronize();
    // The hold outlasts a pass of the event loop: the request is kept back, not lost.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(defaults.path()));
    EXPECT_TRUE(defaults.hasUnsavedChanges());

    // No new request is made here: the one from the time of the hold is carried out after the
    // release.
    defaults.releaseAutomaticWrites();
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(PropertyList::readFile(defaults.path()).toMap().value(QStringLiteral("A")).toLongLong(), 1);

    defaults.holdAutomaticWrites();
    defaults.setObject(qint64(2), QStringLiteral("A"));
    // An explicit synchronize writes at once in spite of the hold, without the event loop.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(PropertyList::readFile(defaults.path()).toMap().value(QStringLiteral("A")).toLongLong(), 2);
}

TEST(KFPreferenceWrapper, AnswersStoredThenRegisteredThenNothing)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    UserDefaults defaults(QStringLiteral("Wrapper"));
    KFPreferenceWrapper wrapper(defaults);
    // Text defaults are converted when read: YES answers true and 12 answers the number 12.
    defaults.registerDefaults({{QStringLiteral("Flag"), QStringLiteral("YES")},
                               {QStringLiteral("Count"), QStringLiteral("12")},
                               {QStringLiteral("List"), QVariantList{qint64(1)}}});
    EXPECT_TRUE(wrapper.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(wrapper.integerForKey(QStringLiteral("Count")), 12);
    EXPECT_EQ(wrapper.arrayForKey(QStringLiteral("List")).size(), 1);
    // A value of the wrong kind, text where a list is asked for, gives an empty list.
    EXPECT_TRUE(wrapper.arrayForKey(QStringLiteral("Count")).isEmpty());
    EXPECT_FALSE(wrapper.objectForKey(QStringLiteral("None")).isValid());
    EXPECT_FALSE(wrapper.boolForKey(QStringLiteral("None")));
    EXPECT_EQ(wrapper.integerForKey(QStringLiteral("None")), 0);
    EXPECT_EQ(wrapper.floatForKey(QStringLiteral("None")), 0.f);

    wrapper.setBool(false, QStringLiteral("Flag"));
    wrapper.setInteger(-3, QStringLiteral("Count"));
    // 0.25 has an exact binary form, so it can be compared for equality after any change between
    // float and double.
    wrapper.setFloat(0.25f, QStringLiteral("Scale"));
    wrapper.setObject(QStringList{QStringLiteral("a")}, QStringLiteral("List"));
    EXPECT_FALSE(wrapper.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(wrapper.integerForKey(QStringLiteral("Count")), -3);
    EXPECT_EQ(wrapper.floatForKey(QStringLiteral("Scale")), 0.25f);
    wrapper.autoSynchronize();
    QCoreApplication::processEvents();
    const QVariantMap onDisk = PropertyList::readFile(defaults.path()).toMap();
    EXPECT_EQ(onDisk.value(QStringLiteral("Flag")), QVariant(false));
    EXPECT_EQ(onDisk.value(QStringLiteral("List")), QVariant(QVariantList{QStringLiteral("a")}));
}

TEST(KFPreference, ObserversHearEachChangeOfTheValueUntilRemoved)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    UserDefaults defaults(QStringLiteral("Observed"));
    KFPreferenceWrapper wrapper(defaults);
    KFPreference* zoom = wrapper.preferenceForKey(QStringLiteral("Zoom"));
    // One object per key, so observers added through either pointer watch the same preference.
    EXPECT_EQ(zoom, wrapper.preferenceForKey(QStringLiteral("Zoom")));

    QList<float> heard;
    int selfRemovingCalls = 0;
    // Only the addresses of these two serve, as the identities by which observers are added and
    // removed.
    int observer = 0, selfRemoving = 0;
    KFPreference::addObserver(&observer, [&](KFPreference* p) { heard.append(p->floatValue()); }, zoom);
    // Removes itself while it is being called, so the notification must bear a change of the
    // observers during its run.
    KFPreference::addObserver(&selfRemoving, [&](KFPreference* p) {
        ++selfRemovingCalls;
        KFPreference::removeObserver(&selfRemoving, p);
    }, zoom);

    defaults.registerDefaults({{QStringLiteral("Zoom"), 1.0}}); // the answered value changes
    zoom->setFloatValue(2.f);
    wrapper.setFloat(2.f, QStringLiteral("Zoom"));                // same value: no change
    wrapper.setFloat(4.f, QStringLiteral("Other"));               // another key
    defaults.registerDefaults({{QStringLiteral("Zoom"), 3.0}});   // hidden by the stored value
    defaults.removeObject(QStringLiteral("Zoom"));                // back to the default, 3
    KFPreference::removeObserver(&observer, zoom);
    // The observer is gone, so 9 is stored but not heard.
    zoom->setIntegerValue(9);

    // Nothing to 1, 1 to 2 and 2 back to 3 are heard; the repeated 2, the other key and the hidden
    // 3 change no answer for Zoom.
    EXPECT_EQ(heard, (QList<float>{1.f, 2.f, 3.f}));
    EXPECT_EQ(selfRemovingCalls, 1);
    EXPECT_EQ(zoom->integerValue(), 9);
    EXPECT_TRUE(zoom->boolValue());
}

TEST(KFPreference, SharedWrapperServesTheStandardDefaults)
{
    UserDefaultsTestDetail::ScopedConfigHome home;
    KFPreferenceWrapper& shared = KFPreferenceWrapper::sharedPreferenceWrapper();
    EXPECT_EQ(&shared, &KFPreferenceWrapper::sharedPreferenceWrapper());
    EXPECT_EQ(&shared.userDefaults(), &UserDefaults::standardUserDefaults());
    // The static lookup goes through the shared wrapper, so both ways lead to one object.
    EXPECT_EQ(KFPreference::preferenceForKey(QStringLiteral("Key")), shared.preferenceForKey(QStringLiteral("Key")));
    EXPECT_EQ(KFPreference::preferenceForKey(QStringLiteral("Key"))->key(), QStringLiteral("Key"));
}
