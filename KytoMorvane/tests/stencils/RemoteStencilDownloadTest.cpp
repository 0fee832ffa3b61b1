// Downloading a stencil of the sharing site: where the file goes, what an archive becomes, what
// the site is told, and what a hostile name or archive cannot do (write outside the folder made
// for it, keep links or devices, fill the disk).
#include "LoopbackStencilSite.h"

#include "stencils/KMRemoteStencilReference.h"
#include "stencils/MorvanetopiaSite.h"
#include "stencils/RemoteStencilArchive.h"

#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace {

// Runs stencil downloads from start to end against a site on the loopback address and checks the
// files, states and notifications that result. makeArchive turns a list of entries into zip or tar
// bytes, which a test registers with m_site as the answer for m_path before it starts the fetch
// and spins the event loop until the download ends. reference has to come before answer, because
// it sets m_path. The fixture points HOME and XDG_DATA_HOME at a temporary folder, where the
// downloads and the trash then lie. The last test calls the name and path functions directly,
// without a site.
struct Entry {
    Entry(QByteArray name, QByteArray content = {}, mode_t type = AE_IFREG, QByteArray link = {}, qint64 zeros = 0)
        : name(std::move(name)), content(std::move(content)), type(type), link(std::move(link)), zeros(zeros)
    {
    }
    QByteArray name;
    QByteArray content;
    mode_t type = AE_IFREG;
    QByteArray link; // symbolic or hard link target
    qint64 zeros = 0; // that many zero bytes instead of content
};

// An archive of the entries: zip, or (for what zip cannot hold) a POSIX tar.
QByteArray makeArchive(const QList<Entry>& entries, bool tar = false)
{
    archive* a = archive_write_new();
    if (tar)
        archive_write_set_format_pax_restricted(a);
    else {
        archive_write_set_format_zip(a);
        // Even the fastest compression shrinks long runs of zero bytes to a small fraction, so an
        // entry with a very large unpacked size can still fit the buffer below.
        archive_write_set_options(a, "zip:compression-level=1");
    }
    // libarchive writes into this memory and cannot enlarge it, so 64 MiB is the upper limit for a
    // packed archive. It is left unfilled because only the first used bytes are kept.
    QByteArray out(64 << 20, Qt::Uninitialized);
    // libarchive keeps the address of this count and updates it while writing, so it has to live
    // until the archive is closed.
    size_t used = 0;
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.constData());
        else if (!e.link.isEmpty())
            archive_entry_set_hardlink(entry, e.link.constData());
        // Only regular files that are not hard links carry data; folders, links and devices
        // declare size 0. A count in zeros wins over content: 48 << 20 declares 50331648 bytes.
        const qint64 size = e.type == AE_IFREG && e.link.isEmpty() ? (e.zeros ? e.zeros : e.content.size()) : 0;
        archive_entry_set_size(entry, size);
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        archive_write_header(a, entry);
        if (e.zeros) {
            // One block of 1 MiB is written again and again, so a huge entry never has to be in
            // memory as a whole. The last write is cut to what is left.
            const QByteArray block(1 << 20, '\0');
            for (qint64 left = e.zeros; left > 0; left -= block.size())
                archive_write_data(a, block.constData(), size_t(std::min<qint64>(left, block.size())));
        } else if (size) {
            archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as the zip directory, and only then is used
    // final. Truncating before this would cut the archive short.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

// Every path below folder.
QStringList listing(const QString& folder)
{
    QStringList paths;
    // Hidden brings in dot files, and System brings in broken links and devices, so leftovers of
    // those kinds are listed too. A link to a folder is listed but not entered. Each path keeps
    // its leading slash, so callers can append it to folder as it is.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(folder.size());
    // The iterator gives no fixed order, and the listings are compared as whole lists.
    paths.sort();
    return paths;
}

class RemoteStencilDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        // The environment has to change before QStandardPaths is asked for the downloads folder
        // below, since the answer depends on it.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/.local/share")).toUtf8());
        QDir().mkpath(m_home.path() + QStringLiteral("/.local/share"));
        // Some file systems keep no user attributes: the origin is then only logged as missing.
        const QByteArray probe = QFile::encodeName(m_home.path());
        m_xattrs = ::setxattr(probe.constData(), "user.morvane.probe", "1", 1, 0) == 0;
        m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Ends the test before it writes to the real home, should the new environment not have
        // taken effect.
        ASSERT_TRUE(m_downloads.startsWith(m_home.path()));
        QDir().mkpath(m_downloads);
        // The canonical path of a missing folder is empty, so the folder is made first. With links
        // resolved, the path can be compared with the locations that the stencils report.
        m_downloads = QFileInfo(m_downloads).canonicalFilePath();
        Workspace::sharedWorkspace().setRevealHandler([this](const QString& path) {
            m_revealed << path;
            return true;
        });
        // With a null object the notification counts whichever reference posts it. Tests that
        // follow one reference pass it here instead.
        NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::StencilPathHasChangedNotification, nullptr,
                                                        [this](const Notification&) { ++m_pathChanges; });
        NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::StencilHasDownloadedNotification, nullptr,
                                                        [this](const Notification&) { ++m_downloaded; });
    }
    void TearDown() override
    {
        // The observers and the reveal handler capture this and sit in objects shared by the whole
        // process, so they must go before the fixture does.
        NotificationCenter::defaultCenter().removeObserver(this);
        Workspace::sharedWorkspace().setRevealHandler(nullptr);
        qputenv("HOME", m_oldHome);
        // A null value means the variable was not set at all, so it is removed again instead of
        // being left empty.
        if (m_oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
    }

    // A reference of a fresh address on the site (references live for the whole run).
    Ref<KMRemoteStencilReference> reference(const QByteArray& path)
    {
        // The number goes into a folder part of the address and leaves the file name alone: a
        // seventh call with /Gone.mvstencil gives /d7/Gone.mvstencil.
        static int serial = 0;
        const QByteArray unique = "/d" + QByteArray::number(++serial) + path;
        m_path = unique;
        return KMRemoteStencilReference::remoteStencilWithURL(QUrl(m_site.root() + QString::fromUtf8(unique)));
    }
    // True means only that the download has ended, well or badly. Callers have to read fetchState
    // to learn which.
    bool fetched(KMRemoteStencilReference& stencil)
    {
        stencil.fetch();
        return spinUntil([&] { return !stencil.isDownloading(); });
    }
    QString trash() const { return m_home.path() + QStringLiteral("/.local/share/Trash/files"); }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldData;
    QString m_downloads;
    LoopbackStencilSite m_site;
    QByteArray m_path;
    QStringList m_revealed;
    int m_pathChanges = 0;
    int m_downloaded = 0;
    bool m_xattrs = false;
};

TEST_F(RemoteStencilDownloadTest, AStencilFileIsKeptAsItIsAndTheSiteToldOnce)
{
    auto stencil = reference("/Flow%20Chart.mvstencil");
    EXPECT_EQ(stencil->title(), QStringLiteral("Flow Chart"));
    EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::NeverFetched);
    m_site.answer(m_path, {200, "stencil bytes", {}, true});
    m_site.answer("/stencils/download/7", {200, "", {}, true});
    QNetworkRequest notice = MorvanetopiaSite::request(QUrl(m_site.root() + QStringLiteral("/stencils/download/7")));
    stencil->setTrackbackRequest(notice);
    // A file of that name is there already: it is not overwritten.
    QFile earlier(m_downloads + QStringLiteral("/Flow Chart.mvstencil"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("mine");
    earlier.close();
    stencil->fetch();
    stencil->fetch(); // a second fetch while downloading starts nothing
    ASSERT_TRUE(spinUntil([&] { return !stencil->isDownloading(); }));
    // The notice to the site is a request of its own and may arrive after the download has ended,
    // so it needs its own wait.
    ASSERT_TRUE(spinUntil([&] { return m_site.requestsFor("/stencils/download/7") == 1; }));
    EXPECT_EQ(m_site.requestsFor(m_path), 1);
    EXPECT_EQ(m_site.requests().last().method, QByteArray("POST"));
    EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::Downloaded);
    const QString saved = stencil->downloadedLocation().toLocalFile();
    EXPECT_EQ(QFileInfo(saved).absolutePath(), m_downloads);
    EXPECT_NE(saved, earlier.fileName());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("stencil bytes"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("mine"));
    EXPECT_EQ(m_downloaded, 1);
    EXPECT_EQ(m_pathChanges, 1);
}

// An archive whose only top item is a stencil, as a file or as a package folder, gives that item
// as its location. With more than one top item the location is the unpacked folder, which is also
// revealed. X.mvstencil-readme begins like X.mvstencil but is not inside it, so that archive
// counts as two items. In each case the archive itself ends up in the trash.
TEST_F(RemoteStencilDownloadTest, ArchivesBecomeTheirStencilOrTheirFolder)
{
    const struct {
        const char* name;
        QList<Entry> entries;
        const char* location; // below the unpacked folder; empty: the folder itself
        bool revealed;
    } cases[] = {
        {"one", {{"Flow.mvstencil", "x"}}, "/Flow.mvstencil", false},
        {"package", {{"Pkg.mvstencil/", {}, AE_IFDIR}, {"Pkg.mvstencil/data.plist", "x"}, {"Pkg.mvstencil/image1.png", "y"}}, "/Pkg.mvstencil", false},
        {"two", {{"A.mvstencil", "a"}, {"B.mvstencil", "b"}}, "", true},
        {"readme", {{"X.mvstencil", "a"}, {"X.mvstencil-readme", "b"}}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_revealed.clear();
        auto stencil = reference("/" + QByteArray(c.name) + ".zip");
        m_site.answer(m_path, {200, makeArchive(c.entries), {}, true});
        ASSERT_TRUE(fetched(*stencil));
        ASSERT_EQ(stencil->fetchState(), KMRemoteStencilReference::Downloaded) << qPrintable(stencil->fetchError().localizedDescription());
        const QString folder = m_downloads + QLatin1Char('/') + QString::fromLatin1(c.name);
        EXPECT_EQ(stencil->downloadedLocation().toLocalFile(), folder + QString::fromLatin1(c.location));
        EXPECT_FALSE(QFile::exists(m_downloads + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".zip")));
        EXPECT_TRUE(QFile::exists(trash() + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".zip")));
        EXPECT_EQ(m_revealed, c.revealed ? QStringList{folder} : QStringList());
        char origin[512] = {};
        if (m_xattrs) {
            EXPECT_GT(::getxattr(QFile::encodeName(stencil->downloadedLocation().toLocalFile()).constData(),
                             KMRemoteStencilReference::OriginAttribute, origin, sizeof origin), 0);
        }
    }
}

TEST_F(RemoteStencilDownloadTest, WithoutALengthTheStateStaysAtZeroUntilDone)
{
    auto stencil = reference("/Open.mvstencil");
    m_site.answer(m_path, {200, QByteArray(200000, 'x'), {}, false});
    QList<float> states;
    NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::FetchStateDidChangeNotification, stencil.get(),
                                                    [&](const Notification&) { states << stencil->fetchState(); });
    ASSERT_TRUE(fetched(*stencil));
    // Without a length no fraction can be worked out, so the list must hold the starting 0 and the
    // final 2 and nothing between. A repeated 0 would fail as well.
    EXPECT_EQ(states, (QList<float>{0.0f, 2.0f}));
}

TEST_F(RemoteStencilDownloadTest, FailuresLeaveNothingAndSayWhy)
{
    auto missing = reference("/Gone.mvstencil");
    ASSERT_TRUE(fetched(*missing));
    EXPECT_EQ(missing->fetchState(), KMRemoteStencilReference::Failed);
    EXPECT_FALSE(missing->fetchError().isNull());
    EXPECT_TRUE(missing->downloadedLocation().isEmpty());
    EXPECT_TRUE(QDir(m_downloads).isEmpty()) << qPrintable(listing(m_downloads).join(QLatin1Char(' ')));

    // An address off the site (plain HTTP, another host) is never asked.
    const qsizetype before = m_site.requests().size();
    for (const QString& address : {QStringLiteral("http://127.0.0.1:%1/x.mvstencil").arg(m_site.port()),
                                   QStringLiteral("https://localhost:%1/x.mvstencil").arg(m_site.port())}) {
        auto off = KMRemoteStencilReference::remoteStencilWithURL(QUrl(address));
        ASSERT_TRUE(fetched(*off));
        EXPECT_EQ(off->fetchState(), KMRemoteStencilReference::Failed);
    }
    EXPECT_EQ(m_site.requests().size(), before);
}

// A path that leads out of the folder, or a limit that is passed, refuses the whole archive, good
// entries included. Links and devices are only left out, and the rest is kept. The start of a name
// is not enough to judge it by: sub/../../escaped.mvstencil goes down one level and up two, which
// ends beside the folder.
TEST_F(RemoteStencilDownloadTest, HostileNamesAndArchivesWriteNothingOutsideTheirFolder)
{
    const struct {
        const char* name;
        QList<Entry> entries;
        bool tar;
        bool fails;
    } cases[] = {
        {"dotdot", {{"ok.mvstencil", "a"}, {"../escaped.mvstencil", "evil"}}, true, true},
        {"deeper", {{"sub/../../escaped.mvstencil", "evil"}}, true, true},
        {"absolute", {{"/tmp/escaped.mvstencil", "evil"}}, true, true},
        {"symlink", {{"link", {}, AE_IFLNK, "/"}, {"link/escaped.mvstencil", "evil"}, {"S.mvstencil", "a"}}, true, false},
        {"hardlink", {{"S.mvstencil", "a"}, {"hard", {}, AE_IFREG, "/etc/passwd"}}, true, false},
        {"device", {{"S.mvstencil", "a"}, {"null", {}, AE_IFCHR}}, true, false},
        {"entries", [] {
             QList<Entry> many;
             // Counting up to and including the limit makes one entry too many, just as the case
             // of zero bytes below is one byte over its limit.
             for (int i = 0; i <= RemoteStencilArchive::kMaxEntries; ++i)
                 many.append({"e" + QByteArray::number(i), {}});
             return many;
         }(), true, true},
        {"bytes", {{"Bomb.mvstencil", {}, AE_IFREG, {}, RemoteStencilArchive::kMaxUnpackedBytes + 1}}, false, true},
    };
    const QStringList homeBefore = listing(m_home.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stencil = reference("/" + QByteArray(c.name) + (c.tar ? ".tar" : ".zip"));
        m_site.answer(m_path, {200, makeArchive(c.entries, c.tar), {}, true});
        ASSERT_TRUE(fetched(*stencil));
        const QString folder = m_downloads + QLatin1Char('/') + QString::fromLatin1(c.name);
        if (c.fails) {
            EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::Failed);
            EXPECT_TRUE(stencil->fetchError().localizedDescription().startsWith(QLatin1String("The stencil archive could not be unpacked")));
            EXPECT_FALSE(QFileInfo::exists(folder)) << "a refused archive leaves no folder";
        } else {
            EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::Downloaded);
            // isFile and isDir follow links, so a link to / would pass for a folder. That is why
            // isSymLink is asked separately.
            for (const QString& path : listing(folder))
                EXPECT_FALSE(QFileInfo(folder + path).isSymLink() || !(QFileInfo(folder + path).isFile() || QFileInfo(folder + path).isDir()))
                    << qPrintable(path);
            // A hard link looks like any regular file, so the loop above cannot find it and the
            // name is checked instead.
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/hard")));
        }
        // Both paths with dots would end here, one level above the unpacked folder.
        EXPECT_FALSE(QFileInfo::exists(m_downloads + QStringLiteral("/escaped.mvstencil")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escaped.mvstencil")));
    }
    // A name the server suggests is one file in the downloads folder, whatever it says.
    auto named = reference("/named");
    m_site.answer(m_path, {200, "not an archive", {{"Content-Disposition", "attachment; filename=\"../../.profile\""}}, true});
    ASSERT_TRUE(fetched(*named));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/.profile")));
    // Only the last part of the suggested name is used, and its leading dot is dropped:
    // ../../.profile becomes profile.
    EXPECT_TRUE(QFileInfo::exists(m_downloads + QStringLiteral("/profile")));
    // Outside the downloads folder nothing changed but the trash.
    QStringList homeAfter = listing(m_home.path());
    homeAfter.erase(std::remove_if(homeAfter.begin(), homeAfter.end(),
                                   [&](const QString& p) { return (m_home.path() + p).startsWith(m_downloads) || p.contains(QLatin1String("/Trash")); }),
                    homeAfter.end());
    // The trash is taken out of the later listing only, so it must not exist before the first case
    // runs.
    QStringList expected = homeBefore;
    expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const QString& p) { return (m_home.path() + p).startsWith(m_downloads); }),
                   expected.end());
    EXPECT_EQ(homeAfter, expected);
}

TEST_F(RemoteStencilDownloadTest, TheWindowKeepsRunningWhileALargeArchiveUnpacks)
{
    auto stencil = reference("/Large.zip");
    m_site.answer(m_path, {200, makeArchive({{"Large.mvstencil", {}, AE_IFREG, {}, 48LL << 20}}), {}, true});
    int ticks = 0;
    int ticksWhenLoaded = -1;
    int ticksWhenDone = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // An interval of 0 fires on each turn of the event loop, so ticks counts how often the loop
    // gets to run.
    timer.start(0);
    NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::FetchStateDidChangeNotification, stencil.get(),
                                                    [&](const Notification&) {
                                                        // The state reaches exactly 1 when all bytes have
                                                        // arrived and the unpacking is still to come. The
                                                        // initial -1 would show that this was never
                                                        // reported.
                                                        if (stencil->fetchState() == 1.0f)
                                                            ticksWhenLoaded = ticks;
                                                    });
    NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::StencilPathHasChangedNotification, stencil.get(),
                                                    [&](const Notification&) { ticksWhenDone = ticks; });
    ASSERT_TRUE(fetched(*stencil));
    EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::Downloaded);
    ASSERT_GE(ticksWhenLoaded, 0);
    // Unpacking inside the event loop's own thread would hold ticks still between the two
    // notifications. More than one tick is asked for, so a single turn between them does not pass
    // for a running window.
    EXPECT_GT(ticksWhenDone, ticksWhenLoaded + 1) << "the timer fired while the archive unpacked";
}

TEST(RemoteStencilArchiveTest, NamesAndComponents)
{
    // Slash and backslash both separate parts, and control characters are removed. Where no usable
    // name remains, as with .. alone, the result is download.
    const struct {
        const char* suggested;
        const char* safe;
    } names[] = {{"../../.profile", "profile"}, {"a/b\\c.zip", "c.zip"}, {"..", "download"}, {"", "download"}, {"Flow\x01.zip", "Flow.zip"}};
    for (const auto& n : names)
        EXPECT_EQ(RemoteStencilArchive::safeFileName(QString::fromLatin1(n.suggested)), QString::fromLatin1(n.safe)) << n.suggested;
    EXPECT_TRUE(RemoteStencilArchive::isInside(QStringLiteral("/d/X.mvstencil/a"), QStringLiteral("/d/X.mvstencil")));
    // Whole path parts are compared, not just leading characters, or this neighbour would count as
    // part of the package.
    EXPECT_FALSE(RemoteStencilArchive::isInside(QStringLiteral("/d/X.mvstencil-readme"), QStringLiteral("/d/X.mvstencil")));
}

} // namespace
