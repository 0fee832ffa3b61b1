// The search-results list: a local search merges the library's titles with the stencil files whose
// names or contents hold the text (literally, case and accents aside), each once by title, leaving
// out other applications' stencils; its message rows while and after searching; a remote search's
// minimum length, a change of mode, a failing answer; rows kept in place and announced only on
// change; a search asked again after files changed.
#include "LoopbackStencilSite.h" // spinUntil
#include "StencilLibraryFixture.h"

#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilMetadataQuery.h"
#include "stencils/KMStencilSearchText.h"
#include "stencils/MorvanetopiaQuery.h"
#include "stencils/MorvanetopiaSite.h"

#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"

#include "AppKit/TextAttributeNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QStandardPaths>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A native stencil file: one graphic with the given notes (RTF) and user data.
QByteArray stencilWith(const QByteArray& notesRTF, const QByteArray& userDataEntries = {})
{
    // Both arguments are pasted in unescaped. Notes must therefore be free of characters XML
    // reserves, such as < and &, while userDataEntries is itself XML: complete key and value pairs
    // for the UserInfo dictionary. With no entries the dictionary is present but empty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>GraphDocumentVersion</key><integer>6</integer><key>GraphicsList</key><array><dict>"
           "<key>Class</key><string>ShapedGraphic</string><key>ID</key><integer>1</integer>"
           "<key>Notes</key><string>" + notesRTF + "</string>"
           "<key>UserInfo</key><dict>" + userDataEntries + "</dict></dict></array></dict></plist>\n";
}

// The two lists grow together, one entry per announcement, so index i means the same moment in
// both. The size of rows therefore doubles as a count of posts, which the tests compare before and
// after a step.
struct Observed {
    // The rows' titles at each announcement, and whether the list was searching then.
    QList<QStringList> rows;
    QList<bool> active;
};

// Tests set up files, call makeList() once, then drive the list and wait with finish(). The list
// is null until makeList() has run, so the helpers below it can't be used earlier.
class SearchListTest : public StencilLibraryTest {
protected:
    void TearDown() override
    {
        // The observer goes first because its callback reads list, which the next line empties.
        // The list was built on the manager, so it is let go before the base class's own teardown
        // runs.
        NotificationCenter::defaultCenter().removeObserver(this);
        list = {};
        StencilLibraryTest::TearDown();
    }

    KMSearchSourceList& makeList()
    {
        // The manager is started here, so a test that changes the folders or the application's
        // resources has to do so before calling makeList().
        startManager();
        list = makeRef<KMSearchSourceList>(manager.get());
        // Observing this one list as sender keeps other lists' announcements out. The callback
        // reads the rows and the state during the announcement itself, so a passing state is
        // recorded even if it is gone by the time the test looks.
        NotificationCenter::defaultCenter().addObserver(this, KMResourceSearchResultsDidUpdateNotification, list.get(),
                                                        [this](const Notification&) {
                                                            observed.rows.append(titles(list->children()));
                                                            observed.active.append(list->isActive());
                                                        });
        return *list;
    }
    // Only the end of the search is awaited, not any result. A list that never became active
    // counts as finished too, which is why a test may check isActive() first.
    bool finish() { return spinUntil([this] { return !list->isActive(); }); }
    QString message() const
    {
        // An empty string covers two cases: no rows at all, or a last row that is an ordinary
        // stencil. A message is looked for only in the last place, after any results.
        const KMResourceItemList rows = list->children();
        auto* last = rows.isEmpty() ? nullptr : dynamic_cast<KMStencilBrowserMessage*>(rows.last().get());
        return last ? last->displayTitle() : QString();
    }
    QColor messageColour() const
    {
        // Call this only when the last row is known to be a message row: unlike message(), it has
        // no answer for an empty list or a stencil row. The colour is taken from the first
        // character of the title.
        auto* last = dynamic_cast<KMStencilBrowserMessage*>(list->children().last().get());
        return last->attributedDisplayTitle().attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>();
    }

    Ref<KMSearchSourceList> list;
    Observed observed;
};

TEST_F(SearchListTest, LocalSearchListsLibraryTitlesAndFileContentsOnceEachByTitleButNotOtherApplications)
{
    // This application's own bundle: a stencil inside it stays, one inside another goes.
    appResources = dataHome.filePath(QStringLiteral("Morvane.app/Contents/Resources"));
    // The library's own stencils lie inside the application's resources, so the rule about bundles
    // must not throw them out. "Plain" is the control here: neither its title nor its notes
    // contain "net".
    internalFolder = QDir(appResources).filePath(QStringLiteral("InternalStencils"));
    ResourceReference::setApplicationResources(appResources, KytoMorvaneBundleIdentifier);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The downloads folder belongs to the whole test program.
    const auto cleanup = qScopeGuard([&] {
        // A failing ASSERT returns from the test body at once. The guard still runs then, so
        // leftovers can't turn up in another test's search of the same downloads folder.
        QDir(QDir(downloads).filePath(QStringLiteral("Other.app"))).removeRecursively();
        QDir(QDir(downloads).filePath(QStringLiteral("Mine"))).removeRecursively();
    });
    writeStencil(internalFolder, QStringLiteral("Network.mvstencil"), stencilWith("none"));
    writeStencil(internalFolder, QStringLiteral("Plain.mvstencil"), stencilWith("nothing here"));
    // The RTF escape \'c9 is É, so the notes read "Office NÉTworks". Folded, that is "office
    // networks", which contains "net"; a search of the raw bytes would miss it.
    writeStencil(userFolder, QStringLiteral("Cables.mvstencil"),
                 stencilWith("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 Office N\\'c9Tworks\\par}"));
    // Neither the title nor the notes match; only the user data value "Ethernet" does.
    writeStencil(otherFolder, QStringLiteral("Flow.mvstencil"), stencilWith("x", "<key>kind</key><string>Ethernet</string>"));
    // This one is inside the application's bundle but outside InternalStencils, so it is found by
    // its contents and kept because the bundle is our own.
    writeStencil(appResources, QStringLiteral("Extras/Tools.mvstencil"), stencilWith("NET tools"));
    // Name and notes both match, so only its place inside another application's bundle can keep it
    // out of the results.
    writeStencil(downloads, QStringLiteral("Other.app/Contents/Subnet.mvstencil"), stencilWith("net"));
    writeStencil(downloads, QStringLiteral("Mine/Telnet.vsx"), "not read: found by its name");
    writeStencil(downloads, QStringLiteral("Mine/Notes.txt"), "net, but no stencil");
    KMSearchSourceList& search = makeList();

    search.setSearchString(QStringLiteral("net"));
    ASSERT_TRUE(search.isActive());
    // Library titles are matched as soon as the text is set, before the event loop runs. "Cables"
    // and "Flow" match only by what their files hold, so they are not counted yet.
    EXPECT_EQ(search.localAllSearchResults().size(), 1); // the library's "Network"
    ASSERT_TRUE(finish());
    // "Network" is matched by the library and by its file name, yet has one row. The rows come in
    // order of title, whichever source found them.
    EXPECT_EQ(titles(search.children()), (QStringList{"Cables", "Flow", "Network", "Telnet", "Tools"}));
    // While gathering no message row shows.
    for (qsizetype i = 0; i < observed.rows.size(); ++i) {
        if (observed.active[i]) {
            EXPECT_FALSE(observed.rows[i].contains(QStringLiteral("No stencils found")));
        }
    }
    // The end of the search has to be announced as well, or an observer would go on showing it as
    // running.
    EXPECT_FALSE(observed.active.last());
}

TEST_F(SearchListTest, NothingFoundShowsNoMessageWhileGatheringAndNoStencilsFoundAtTheEnd)
{
    writeStencil(userFolder, QStringLiteral("Boxes.mvstencil"), stencilWith("boxes"));
    KMSearchSourceList& search = makeList();
    search.setSearchString(QStringLiteral("zebra"));
    // No event loop has run yet, so this announcement was made within setSearchString() itself:
    // the list is already searching and has no rows to show.
    ASSERT_FALSE(observed.rows.isEmpty());
    EXPECT_TRUE(observed.active.first());
    EXPECT_EQ(observed.rows.first(), QStringList());
    ASSERT_TRUE(finish());
    EXPECT_EQ(observed.rows.last(), QStringList{QStringLiteral("No stencils found")});
    EXPECT_EQ(messageColour(), QColor(Qt::gray));
    // An empty text searches nothing and empties the list.
    search.setSearchString(QString());
    EXPECT_TRUE(search.children().isEmpty());
    EXPECT_FALSE(search.isActive());
}

TEST_F(SearchListTest, TheTextIsMatchedLiterallyNotAsAPattern)
{
    // As a wildcard, a*b would match this file twice over: by its name "axxb" and by its notes
    // "a?b". Taken literally it matches neither.
    writeStencil(userFolder, QStringLiteral("axxb.mvstencil"), stencilWith("a?b"));
    writeStencil(userFolder, QStringLiteral("Star a*b.mvstencil"), stencilWith("plain"));
    writeStencil(userFolder, QStringLiteral("Inside.mvstencil"), stencilWith("{\\rtf1 one A*B two}"));
    KMSearchSourceList& search = makeList();
    search.setSearchString(QStringLiteral("a*b"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(titles(search.children()), (QStringList{"Inside", "Star a*b"}));
    // As a wildcard, a?b would also match the "a*b" in the other two files. Literally it is found
    // only in the notes of "axxb".
    search.setSearchString(QStringLiteral("a?b"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(titles(search.children()), QStringList{"axxb"});
}

TEST_F(SearchListTest, RemoteModeNeedsTwoCharactersAndAChangeOfModeClearsTheText)
{
    KMSearchSourceList& search = makeList();
    writeStencil(userFolder, QStringLiteral("Network.mvstencil"), stencilWith("x"));
    search.setSearchString(QStringLiteral("net"));
    ASSERT_TRUE(finish());
    ASSERT_FALSE(search.children().isEmpty());

    search.searchFieldDidChooseSearchMode(KMSearchSourceList::MorvanetopiaModeObject);
    EXPECT_EQ(search.searchMode(), int(KMSearchSourceList::RemoteSearch));
    EXPECT_TRUE(search.searchString().isEmpty());
    EXPECT_TRUE(search.children().isEmpty());
    // Choosing the mode already in force must be silent, so the posts are counted before and after
    // the second choice.
    const qsizetype posts = observed.rows.size();
    search.searchFieldDidChooseSearchMode(KMSearchSourceList::MorvanetopiaModeObject);
    EXPECT_EQ(observed.rows.size(), posts);

    // One character is below the remote minimum of two. No query is made at all, and the list
    // stays idle and empty rather than showing a message.
    search.setSearchString(QStringLiteral("n"));
    EXPECT_FALSE(search.isSearchValid());
    EXPECT_EQ(search.remoteQuery(), nullptr);
    EXPECT_FALSE(search.isActive());
    EXPECT_TRUE(search.children().isEmpty());
    // Any other mode entry searches locally.
    search.searchFieldDidChooseSearchMode(QStringLiteral("LocalMode"));
    EXPECT_EQ(search.searchMode(), int(KMSearchSourceList::LocalSearch));
}

TEST_F(SearchListTest, TheSameResultsKeepTheirRowsAndPostNothingWhileAStateChangeAlonePosts)
{
    writeStencil(userFolder, QStringLiteral("Alpha net.mvstencil"), stencilWith("x"));
    writeStencil(userFolder, QStringLiteral("Beta net.mvstencil"), stencilWith("x"));
    KMSearchSourceList& search = makeList();
    search.setSearchString(QStringLiteral("net"));
    ASSERT_TRUE(finish());
    const KMResourceItemList rows = search.children();
    ASSERT_EQ(rows.size(), 2) << qPrintable(titles(rows).join(QLatin1Char(',')));
    // The references are taken from the rows themselves, so what is handed back below is exactly
    // what the list already shows.
    QList<Ref<KMStencilReference>> same;
    for (const Ref<KMResourceItem>& row : rows)
        same.append(Ref<KMStencilReference>(row->stencilReference()));

    const qsizetype posts = observed.rows.size();
    search.queryResultsUpdated();
    search.setResultResources(same, {});
    EXPECT_EQ(observed.rows.size(), posts);
    EXPECT_EQ(search.children(), rows);

    // Searching again with nothing else changed: only the state is news.
    search.localQuery()->setSearchText(QStringLiteral("net"));
    // The query is started directly, going round setSearchString(), so the list keeps its text and
    // rows. Only isActive() changes, and that alone must cause exactly one more post.
    search.localQuery()->startQuery();
    search.setResultResources(same, {});
    EXPECT_EQ(observed.rows.size(), posts + 1);
    EXPECT_TRUE(observed.active.last());
    EXPECT_EQ(search.children(), rows);
    search.localQuery()->stopQuery();
}

TEST_F(SearchListTest, ARemoteSearchThatFailsAfterThreeStencilsKeepsThemAndAddsTheRedErrorRow)
{
    UserDefaults::standardUserDefaults().removeObject(MorvanetopiaSite::SiteRootKey); // nothing goes out
    KMSearchSourceList& search = makeList();
    Ref<MorvanetopiaQuery> fed;
    // The maker hands the list the very query the test keeps in fed, so whatever is fed to it by
    // hand below reaches the list as a real answer would.
    search.setRemoteQueryMaker([&](const QString& text) {
        fed = makeRef<MorvanetopiaQuery>(text);
        return fed;
    });
    search.searchFieldDidChooseSearchMode(KMSearchSourceList::MorvanetopiaModeObject);
    search.setSearchString(QStringLiteral("network"));
    ASSERT_TRUE(fed);
    // The site the answer's addresses are read against, named only now that nothing can be sent.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("https://stencils.example.org"), MorvanetopiaSite::SiteRootKey);
    const auto forget = qScopeGuard([] { UserDefaults::standardUserDefaults().removeObject(MorvanetopiaSite::SiteRootKey); });
    // The answer arrives as the connection would deliver it: three stencils, then garbage.
    fed->createParser();
    QByteArray answer = "<?xml version=\"1.0\"?>\n<stencils>\n";
    for (int i = 1; i <= 3; ++i)
        answer += "<stencil><download-link>/files/s" + QByteArray::number(i) + ".mvstencil</download-link><name>Net "
                  + QByteArray::number(i) + "</name></stencil>\n";
    // The trailing open tag begins a fourth stencil that never gets completed. Three rows must
    // appear from the finished ones without waiting for the document to end.
    fed->progressiveLoad(answer + "<stencil>", false);
    ASSERT_TRUE(spinUntil([&] { return search.children().size() == 3; }));
    // The closing tag doesn't match the open name element, so the XML is malformed here. The
    // fourth row is then the error, not the cut-off stencil.
    fed->progressiveLoad("<name>cut</nam><<", false);
    ASSERT_TRUE(spinUntil([&] { return search.children().size() == 4; }));
    const QStringList rows = titles(search.children());
    EXPECT_EQ(rows.mid(0, 3), (QStringList{"Net 1", "Net 2", "Net 3"}));
    // Only the start of the message is compared, since the rest depends on the error reported.
    EXPECT_TRUE(message().startsWith(QStringLiteral("Search error: "))) << qPrintable(message());
    EXPECT_EQ(messageColour(), QColor(Qt::red));
}

// A search asked again after each change finds what a search made afresh finds, in the order a
// recursive walk of the folders gives: nothing read before the change stands for a file it
// changed, even one rewritten in place with its size and time put back, or a package's data file.
TEST_F(SearchListTest, ASearchAfterAChangeFindsWhatAFreshSearchFinds)
{
    const QString library = QDir(dataHome.path()).filePath(QStringLiteral("Library"));
    const QString plain = writeStencil(library, QStringLiteral("A/Plain.mvstencil"), stencilWith("plain"));
    writeStencil(library, QStringLiteral("A/Cables.mvstencil"), stencilWith("net cables"));
    // This stencil is a folder, and its text sits in data.plist within it. Rewriting that file in
    // place leaves the folder's own modification time alone, so the folder can't reveal the
    // change.
    const QString packageData = writeStencil(library, QStringLiteral("B/Pack.mvstencil/data.plist"), stencilWith("plain"));
    writeStencil(library, QStringLiteral("B/Telnet.vss"), "found by its name");
    const auto search = [&](KMStencilMetadataQuery& query) {
        query.setSearchText(QStringLiteral("NET"));
        query.setSearchScopes({library});
        EXPECT_TRUE(query.startQuery());
        EXPECT_TRUE(spinUntil([&] { return !query.isGathering(); }));
        QStringList found;
        for (const QString& path : query.results())
            found.append(QDir(library).relativeFilePath(path));
        return found;
    };
    const auto walkOrder = [&](QStringList found) {
        QStringList ordered;
        // Folders are walked too because a package is reported as a folder. The walk isn't sorted,
        // so the order is whatever the file system gives.
        QDirIterator it(library, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString relative = QDir(library).relativeFilePath(it.next()); found.contains(relative))
                ordered.append(relative);
        return ordered;
    };
    // Written in place through the same file, then given back its time to the nanosecond.
    const auto rewriteKeepingSizeAndTime = [](const QString& path, const QByteArray& content) {
        const QByteArray name = QFile::encodeName(path);
        struct stat before;
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        QFile file(path);
        // ReadWrite doesn't truncate, so the same file is overwritten rather than emptied or
        // replaced. The new content must be exactly as long as the old: "plain", "inet!" and "a
        // net" are all five characters.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(content), qint64(before.st_size));
        file.close();
        // The access and modification times can be put back, but not the status change time, which
        // the system moves on with each such change.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    };
    auto kept = makeRef<KMStencilMetadataQuery>();
    const auto sorted = [](QStringList paths) {
        paths.sort();
        return paths;
    };
    EXPECT_EQ(sorted(search(*kept)), (QStringList{"A/Cables.mvstencil", "B/Telnet.vss"}));
    // The changes build on one another: each case starts from the folders the one before left, so
    // their order matters and each expected list includes earlier effects.
    const struct {
        const char* change;
        std::function<void()> make;
        QStringList expected; // in any order
    } cases[] = {
        {"a stencil rewritten in place, its size and time put back", [&] { rewriteKeepingSizeAndTime(plain, stencilWith("inet!")); },
         {"A/Cables.mvstencil", "A/Plain.mvstencil", "B/Telnet.vss"}},
        {"a package's data file rewritten in place, its time put back", [&] { rewriteKeepingSizeAndTime(packageData, stencilWith("a net")); },
         {"A/Cables.mvstencil", "A/Plain.mvstencil", "B/Pack.mvstencil", "B/Telnet.vss"}},
        {"a stencil renamed", [&] { ASSERT_TRUE(QFile::rename(plain, QDir(library).filePath("B/Moved.mvstencil"))); },
         {"A/Cables.mvstencil", "B/Moved.mvstencil", "B/Pack.mvstencil", "B/Telnet.vss"}},
        {"a stencil in a new folder", [&] { writeStencil(library, "C/D/Hub.mvstencil", stencilWith("ethernet hub")); },
         {"A/Cables.mvstencil", "B/Moved.mvstencil", "B/Pack.mvstencil", "B/Telnet.vss", "C/D/Hub.mvstencil"}},
        {"a folder put in another's place", [&] {
             // The old folder moves out of the library with its matching "net cables". The new
             // file has the same path but holds "copper", so a result remembered by path alone
             // would be wrong.
             ASSERT_TRUE(QDir(library).rename("A", "../Old A"));
             writeStencil(library, "A/Cables.mvstencil", stencilWith("copper"));
         }, {"B/Moved.mvstencil", "B/Pack.mvstencil", "B/Telnet.vss", "C/D/Hub.mvstencil"}},
        {"the library put in another's place", [&] {
             ASSERT_TRUE(QDir(dataHome.path()).rename("Library", "Old Library"));
             writeStencil(library, "B/Moved.mvstencil", stencilWith("nothing"));
             writeStencil(library, "E/Subnet.mvstencil", stencilWith("x"));
         }, {"E/Subnet.mvstencil"}},
    };
    for (const auto& c : cases) {
        // An ASSERT failing inside one of these functions leaves only that function. The loop goes
        // on, and the comparisons below then run against an unchanged or half-changed library.
        c.make();
        const QStringList found = search(*kept);
        auto fresh = makeRef<KMStencilMetadataQuery>();
        // The fresh query has read nothing before, so it is the measure for the kept one, order
        // included. The fixed list below guards against both being wrong in the same way.
        EXPECT_EQ(found, search(*fresh)) << c.change;
        EXPECT_EQ(found, walkOrder(found)) << c.change;
        EXPECT_EQ(sorted(found), c.expected) << c.change;
    }
}

TEST(StencilSearchText, FoldsCaseAndAccentsAndReadsTheTextOfRTF)
{
    EXPECT_EQ(KMStencilSearchText::fold(QStringLiteral("RÉSEAU Ünïcode")), QStringLiteral("reseau unicode"));
    EXPECT_EQ(KMStencilSearchText::fold(QStringLiteral("a*b?")), QStringLiteral("a*b?"));
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 caf\\'e9 \\u8364? euro}", "caf\u00e9 \u20ac euro"},
        {"{\\rtf1 {\\*\\hidden secret}shown \\{braces\\}}", "shown {braces}"},
        {"{\\rtf1 cut \\'", "cut "},
        {"plain, not RTF", "plain, not RTF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMStencilSearchText::plainTextOfRTF(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.text)) << c.rtf;
}

} // namespace
