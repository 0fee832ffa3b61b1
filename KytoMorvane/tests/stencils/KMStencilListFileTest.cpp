// The rows of the stencil library and the list file that keeps them: the element and flat forms,
// aliases of stencils and folders, equality by place and by file, the folder scan, and list
// files written by someone else, hostile ones included.
#include "StencilLibraryFixture.h"

#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMStencilCategoryAlias.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilReferenceAlias.h"

#include "archiving/ContextIdentifiers.h"
#include "document/KMStencilReference.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using KMStencilListFileTest = StencilLibraryTest;

// Creates the parent folders first and truncates, so a later text fully replaces an earlier one.
// The assertion needs a void function, and on failure it leaves only this helper, not the calling
// test. The file is closed, and so flushed, when it goes out of scope.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// xmllint, outside the program, has the last word on whether a written list is XML.
void expectWellFormed(const QString& path)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // False both when the program cannot be started and when it has not ended within 30 seconds;
    // the exit code below means something only after this holds.
    ASSERT_TRUE(lint.waitForFinished(30000)) << "xmllint missing: run scripts/setup";
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// Searches this one level and returns the first folder with the title, so of two rows titled
// "Routers" the earlier one wins. The pointer is borrowed: something else must keep the item
// alive. Null means no match.
KMStencilCategory* folderNamed(const KMResourceItemList& items, const QString& title)
{
    for (const Ref<KMResourceItem>& item : items)
        if (auto* folder = dynamic_cast<KMStencilCategory*>(item.get()); folder && folder->title() == title)
            return folder;
    return nullptr;
}

// Runs two managers in turn: the first builds the favourites and stores them, the second has to
// rebuild the same tree from the list file alone. The inner block keeps the first manager's rows
// from being reused by accident in the second half.
TEST_F(KMStencilListFileTest, NestedFavouritesWithBothAliasKindsSurviveARestart)
{
    const QString a = writeStencil(otherFolder, QStringLiteral("Net/A.mvstencil"));
    const QString b = writeStencil(userFolder, QStringLiteral("B.mvstencil"));
    {
        KMStencilManager& library = startManager();
        auto network = makeRef<KMStencilCategory>();
        network->setTitle(QStringLiteral("Network"));
        auto inner = makeRef<KMStencilCategory>();
        // The ampersand and quotes are characters that XML needs escaped.
        inner->setTitle(QStringLiteral("Routers & \"Switches\""));
        network->addChild(inner);
        inner->addChild(makeRef<KMStencilCategoryStencilReference>(a, QString()));
        inner->addChild(KMStencilReferenceAlias::aliasWithStencilReference(makeRef<KMStencilReference>(b, QString(), false)));
        library.favoritesSourceList()->replaceChildren({network});
        // The alias is made once its folder already hangs in the favourites, at Network and then
        // the inner folder.
        network->addChild(KMStencilCategoryAlias::aliasWithStencilCategory(inner.get()));
        // This alias points outside the favourites, at the folder that holds A, and lands at the
        // top level as "Net".
        library.addItem(KMStencilCategoryAlias::aliasWithStencilCategory(library.categoryForPath(QStringLiteral("ALL/Net")).get()));
        // A renamed folder: its alias follows it.
        inner->setTitle(QStringLiteral("Routers"));
        // Posted by hand after the title change; the file read below must already carry the new
        // title.
        NotificationCenter::defaultCenter().post(KMStencilManager::StencilCategoryListHasChangedNotification);
        EXPECT_FALSE(library.isDefaultSetup());
    }
    const QString text = listFileText();
    // The alias is stored as a path of titles. It has to use the title at the time of writing,
    // "Routers", and not the one the folder had when the alias was made.
    EXPECT_TRUE(text.contains(QStringLiteral("<category-ref path=\"FAVORITES/Network/Routers\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("alias=\"YES\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("xmlns:xlink=\"http://www.w3.org/1999/xlink\"")));
    expectWellFormed(stencilListFile(userFolder));

    KMStencilManager& library = startManager();
    // Brackets hold a folder's children, so "Routers[A, B]" is the folder itself, while the bare
    // "Routers" and "Net" are aliases.
    EXPECT_EQ(tree(library.favoriteStencilList()), QStringLiteral("Network[Routers[A, B], Routers], Net"));
    const KMStencilCategory* network = folderNamed(library.favoriteStencilList(), QStringLiteral("Network"));
    ASSERT_TRUE(network);
    const KMStencilCategory* routers = folderNamed(network->children(), QStringLiteral("Routers"));
    ASSERT_TRUE(routers);
    // The tree text shows A and B alike, so the row kinds are checked here: A was added as an
    // ordinary row, B as an alias.
    EXPECT_FALSE(dynamic_cast<const KMStencilReferenceAlias*>(routers->children().at(0).get()));
    EXPECT_TRUE(dynamic_cast<const KMStencilReferenceAlias*>(routers->children().at(1).get()));
    const auto* folderAlias = dynamic_cast<const KMStencilCategoryAlias*>(network->children().at(1).get());
    ASSERT_TRUE(folderAlias);
    // Compares pointers: the alias must lead to the very folder in the reloaded tree, not to a
    // copy of it.
    EXPECT_EQ(folderAlias->stencilCategory(), routers);
    EXPECT_EQ(routers->children().at(1)->locationAsString(), b);

    // Removing a favourite deep in the tree takes that row only, and is stored.
    library.removeItems({routers->children().at(1)});
    EXPECT_EQ(tree(library.favoriteStencilList()), QStringLiteral("Network[Routers[A], Routers], Net"));
    // B was the one row stored with this attribute, so its absence shows that the removal reached
    // the file. The remaining folder alias is written as a category-ref without it.
    EXPECT_FALSE(listFileText().contains(QStringLiteral("alias=\"YES\"")));
}

// The flat form records a parent and an index, but the index is only where the row was when the
// element was made. Finding the row again must not depend on it alone.
TEST_F(KMStencilListFileTest, AFlatElementFindsItsFavouriteAgainAfterAReorder)
{
    KMStencilManager& library = startManager();
    KMResourceItemList rows;
    for (const char* name : {"One", "Two", "Three", "Four"})
        rows << makeRef<KMStencilCategoryStencilReference>(writeStencil(otherFolder, QLatin1String(name) + QStringLiteral(".mvstencil")), QString());
    library.favoritesSourceList()->replaceChildren(rows);
    // Row 2, counted from zero, is "Three".
    const Ref<KFXMLElement> flat = KMStencilManager::flatXMLElementForObject(rows.at(2).get());
    EXPECT_EQ(flat->attributeNamed(QStringLiteral("parent")), QStringLiteral("FAVORITES"));
    EXPECT_EQ(flat->attributeNamed(QStringLiteral("index")), QStringLiteral("2"));
    EXPECT_EQ(library.objectFromFlatXMLElement(*flat).get(), rows.at(2).get());

    // The order is now Three, One, Four, Two. Index 2 holds "Four", so a lookup by index alone
    // would return the wrong favourite.
    library.favoritesSourceList()->replaceChildren({rows.at(2), rows.at(0), rows.at(3), rows.at(1)});
    EXPECT_EQ(library.objectFromFlatXMLElement(*flat).get(), rows.at(2).get());

    // Only "One" is left, so the stored index 2 is past the end and no row matches; the answer
    // must be null, not the nearest row.
    library.favoritesSourceList()->replaceChildren({rows.at(0)});
    EXPECT_FALSE(library.objectFromFlatXMLElement(*flat)) << "a favourite that is gone";
    // Text that does not parse and an element of an unknown name both give null.
    EXPECT_FALSE(library.objectFromFlatXMLString(QStringLiteral("<stencil-ref parent=\"FAVORITES\"")));
    EXPECT_FALSE(KMStencilManager::objectForXMLString(QStringLiteral("<nothing/>")));
}

// A remote stencil whose file arrived is not a row: the list file is written again only when a
// favourite or a recent row stands for it (wraps it, or names its place on the site).
TEST_F(KMStencilListFileTest, ARemoteStencilsArrivalRewritesTheListOnlyWhereARowStandsForIt)
{
    KMStencilManager& library = startManager();
    const auto favourite = makeRef<KMRemoteStencilReference>(QUrl(QStringLiteral("https://stencils.invalid/a/Flow.zip")));
    const auto recent = makeRef<KMRemoteStencilReference>(QUrl(QStringLiteral("https://stencils.invalid/b/Net.zip")));
    // A separate object with the favourite's address: it must match by location, since its pointer
    // differs from the one the row wraps.
    const auto sameSite = makeRef<KMRemoteStencilReference>(QUrl(QStringLiteral("https://stencils.invalid/a/Flow.zip")));
    const auto elsewhere = makeRef<KMRemoteStencilReference>(QUrl(QStringLiteral("https://stencils.invalid/c/Other.zip")));
    library.favoritesSourceList()->replaceChildren({makeRef<KMStencilCategoryStencilReference>(favourite)});
    library.recentsSourceList()->replaceChildren({makeRef<KMStencilCategoryStencilReference>(recent)});
    const QString file = stencilListFile(userFolder);
    // A null stencil is a permitted argument and stands for no row, so it writes nothing.
    const struct {
        const KMStencilReference* stencil;
        bool written;
    } cases[] = {{elsewhere.get(), false}, {nullptr, false}, {favourite.get(), true}, {recent.get(), true}, {sameSite.get(), true}};
    for (const auto& c : cases) {
        // Removing the file before each call means that finding it afterwards proves a write by
        // that very call. It also shows that the write is done before stencilUpdated returns.
        QFile::remove(file);
        library.stencilUpdated(c.stencil);
        EXPECT_EQ(QFile::exists(file), c.written) << (c.stencil ? c.stencil->location().toString().toStdString() : "none");
    }
}

// Two questions are kept apart here: isEqual on two rows asks whether they are the same row in the
// same folder, isReferenceEqualTo whether they stand for the same stencil.
TEST_F(KMStencilListFileTest, RowsAreEqualByPlaceAndTheSameStencilByFile)
{
    const QString path = writeStencil(otherFolder, QStringLiteral("Same.mvstencil"));
    const QString linked = QDir(otherFolder).filePath(QStringLiteral("Linked.mvstencil"));
    // The hard link gives one file two paths, so comparing path texts would call them different.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(linked).constData()), 0);
    const QString other = writeStencil(otherFolder, QStringLiteral("Other.mvstencil"));
    auto first = makeRef<KMStencilCategory>();
    auto second = makeRef<KMStencilCategory>();
    first->setTitle(QStringLiteral("First"));
    second->setTitle(QStringLiteral("Second"));
    auto here = makeRef<KMStencilCategoryStencilReference>(path, QString());
    auto there = makeRef<KMStencilCategoryStencilReference>(path, QString());
    first->addChild(here);
    second->addChild(there);
    // Same path, but one row sits in "First" and the other in "Second".
    EXPECT_FALSE(here->isEqual(there.get()));
    EXPECT_TRUE(here->isReferenceEqualTo(there.get()));
    // A hard link is the same file under another name; another file with the same text is not.
    EXPECT_TRUE(here->isReferenceEqualTo(makeRef<KMStencilReference>(linked, QString(), false).get()));
    EXPECT_FALSE(here->isReferenceEqualTo(makeRef<KMStencilReference>(other, QString(), false).get()));
    const auto alias = KMStencilReferenceAlias::aliasWithStencilReference(makeRef<KMStencilReference>(linked, QString(), false));
    // An alias is compared by its stencil, even under isEqual: it has no folder and another path
    // than the row, yet equals both the row and the reference inside it.
    EXPECT_TRUE(alias->isEqual(here.get()));
    EXPECT_TRUE(alias->isEqual(here->stencilReference()));
    // A missing file is the same stencil only as the same location text, every time.
    const QString gone = QDir(otherFolder).filePath(QStringLiteral("Gone.mvstencil"));
    auto missing = makeRef<KMStencilCategoryStencilReference>(gone, QString());
    EXPECT_TRUE(missing->isReferenceEqualTo(makeRef<KMStencilCategoryStencilReference>(gone, QString()).get()));
    EXPECT_FALSE(missing->isReferenceEqualTo(here.get()));
}

TEST_F(KMStencilListFileTest, BooleanAttributesReadLikeTheirText)
{
    // "YES" counts in either case, and so does "true". A number counts when it is not zero, after
    // leading spaces, sign and zeros: "  +007" is 7 and true, "000" is 0 and false. Other text,
    // empty text and a missing attribute are false.
    const struct {
        const char* value; // null: no attribute
        bool isTrue;
    } cases[] = {{"YES", true}, {"yes", true}, {"true", true}, {"  +007", true}, {"-1", true}, {"1", true},
                 {"NO", false}, {"0", false}, {"000", false}, {"", false}, {"maybe", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // A fresh element for each case, so the null case really has no attribute and inherits
        // none from the case before.
        KFXMLElement element(QStringLiteral("category"));
        if (c.value)
            element.setAttribute(QStringLiteral("is-localized"), QLatin1String(c.value));
        EXPECT_EQ(KMResourceItem::boolAttribute(element, QStringLiteral("is-localized")), c.isTrue);
    }
}

TEST_F(KMStencilListFileTest, AScannedFolderHoldsOnlyStencilsAndFolders)
{
    writeStencil(otherFolder, QStringLiteral("Scan/Good.mvstencil"));
    // A folder with the stencil ending is one stencil when it holds data.plist, and is listed as
    // "Package" rather than opened as a folder.
    writeStencil(otherFolder, QStringLiteral("Scan/Package.mvstencil/data.plist"));
    // The same kind of folder without data.plist is neither a stencil nor a subfolder, so it must
    // not appear at all.
    QDir().mkpath(QDir(otherFolder).filePath(QStringLiteral("Scan/Empty.mvstencil")));
    writeStencil(otherFolder, QStringLiteral("Scan/.Hidden.mvstencil"));
    writeStencil(otherFolder, QStringLiteral("Scan/.hidden/Inner.mvstencil"));
    writeStencil(otherFolder, QStringLiteral("Scan/Visio.vss"));
    writeStencil(otherFolder, QStringLiteral("Scan/Sub/Deep.mvstencil"));
    // A link back up must not make the scan endless.
    ASSERT_TRUE(QFile::link(QDir(otherFolder).filePath(QStringLiteral("Scan")),
                            QDir(otherFolder).filePath(QStringLiteral("Scan/Sub/Loop"))));
    auto scanned = makeRef<KMStencilCategory>(QDir(otherFolder).filePath(QStringLiteral("Scan")), QStringLiteral("Scan"));
    KMResourceItemList children = scanned->children();
    // Sorted so that the comparison does not hang on the order in which the folder was read.
    std::sort(children.begin(), children.end(), [](auto& x, auto& y) { return x->title() < y->title(); });
    // The dot file, the dot folder with its inner stencil, the .vss file, the empty package and
    // the link "Loop" are all absent.
    EXPECT_EQ(tree(children), QStringLiteral("Good, Package, Sub[Deep]"));
    EXPECT_FALSE(scanned->isLocalized());

    // The built-in folder's names are keys of the name table, until a folder is renamed.
    writeStencil(internalFolder, QStringLiteral("Basic/Shapes.mvstencil"));
    auto builtIn = makeRef<KMStencilCategory>(internalFolder, QString());
    ASSERT_EQ(builtIn->children().size(), 1);
    // The row is a borrowed pointer; the folder builtIn keeps it alive for the rest of the test.
    auto* basic = dynamic_cast<KMStencilCategory*>(builtIn->children().first().get());
    ASSERT_TRUE(basic);
    EXPECT_TRUE(basic->isLocalized());
    EXPECT_TRUE(basic->xmlElement()->attributeNamed(QStringLiteral("is-localized")) == QLatin1String("YES"));
    basic->setTitle(QStringLiteral("Mine"));
    EXPECT_FALSE(basic->isLocalized());
    // After a rename the attribute is gone altogether, not written as "NO"; isNull tells a missing
    // attribute from an empty one.
    EXPECT_TRUE(basic->xmlElement()->attributeNamed(QStringLiteral("is-localized")).isNull());
    const auto* shapes = dynamic_cast<const KMStencilCategoryStencilReference*>(basic->children().first().get());
    ASSERT_TRUE(shapes);
    EXPECT_TRUE(shapes->isInternal());
    // A built-in stencil is stored relative to the APPWRAPPER marker, not by the absolute path of
    // the built-in folder.
    EXPECT_EQ(shapes->xmlElement()->attributeNamed(QStringLiteral("path")), QStringLiteral("APPWRAPPER/Basic/Shapes.mvstencil"));
}

// A folder made from a dictionary shows the items it was given, in order, and leaves them in the
// folder they belong to.
TEST_F(KMStencilListFileTest, AFolderFromADictionaryListsItsItemsWithoutTakingThem)
{
    writeStencil(otherFolder, QStringLiteral("Held/A.mvstencil"));
    writeStencil(otherFolder, QStringLiteral("Held/B.mvstencil"));
    auto owner = makeRef<KMStencilCategory>(QDir(otherFolder).filePath(QStringLiteral("Held")), QStringLiteral("Held"));
    KMResourceItemList items = owner->children();
    // Sorted from last to first, so the expected "B, A" can only come from keeping the given
    // order, not from sorting by title.
    std::sort(items.begin(), items.end(), [](auto& x, auto& y) { return x->title() > y->title(); });
    // Among the two real items are a string and a null object; both must be skipped without ending
    // the list.
    const QVariantMap dictionary{{QStringLiteral("category"), QStringLiteral("Found")},
                                 {QStringLiteral("children"),
                                  QVariantList{QVariant::fromValue(Ref<KFObject>(items.at(0))), QStringLiteral("not an item"),
                                               QVariant::fromValue(Ref<KFObject>()),
                                               QVariant::fromValue(Ref<KFObject>(items.at(1)))}}};
    auto found = makeRef<KMStencilCategory>(dictionary);
    EXPECT_EQ(found->title(), QStringLiteral("Found"));
    EXPECT_EQ(tree(found->children()), QStringLiteral("B, A"));
    // The parent must still be the folder that scanned the items; showing them elsewhere does not
    // move them.
    for (const Ref<KMResourceItem>& item : found->children())
        EXPECT_EQ(item->parent(), owner.get());
    // An empty dictionary gives a folder with no children.
    EXPECT_TRUE(makeRef<KMStencilCategory>(QVariantMap())->children().isEmpty());
}

// Watches a file for any opening, from this process or another.
class OpenWatch {
public:
    // The file has to exist already, since inotify attaches to an existing path. Openings before
    // this point are not seen. Non-blocking mode lets opened() return at once when nothing has
    // happened.
    explicit OpenWatch(const QString& path) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(m_fd); }
    // Reading takes the events off the queue, so a second call reports only what it has not yet
    // consumed.
    bool opened() const
    {
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

// A listening socket on the loopback address that tells whether anyone connected.
class LoopbackListener {
public:
    // Port 0 in the zeroed address lets the system pick a free port at bind, so test runs do not
    // collide; getsockname then reads back which one it was. If a step fails, the port stays 0,
    // which the test checks before using it.
    LoopbackListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_fd); }
    int port() const { return m_port; }
    bool connected() const
    {
        // Never waits: without a pending connection accept returns -1. A connection made earlier
        // stays queued until it is accepted, so asking after the event still finds it.
        const int peer = ::accept(m_fd, nullptr, nullptr);
        if (peer < 0)
            return false;
        ::close(peer);
        return true;
    }

private:
    int m_fd;
    // 0 means the socket is not listening.
    int m_port = 0;
};

// Each text must be refused as a whole: one error shown, the default favourites in place, and
// neither the secret file opened nor the local server contacted. The stencil in the built-in
// folder is what the default favourites show.
TEST_F(KMStencilListFileTest, HostileListFilesGiveTheDefaultsAndReadNothingElse)
{
    writeStencil(internalFolder, QStringLiteral("Shapes.mvstencil"));
    const QString secret = dataHome.filePath(QStringLiteral("secret.txt"));
    // Written before the watches are made, so this opening is not counted.
    writeFile(secret, "SECRET-TEXT");
    LoopbackListener server;
    ASSERT_NE(server.port(), 0);
    const QByteArray local = QFile::encodeName(secret);
    const QByteArray remote = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/x.xml";

    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE stencils [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
    // Each entity refers ten times to the one below, so l1 holds 10 copies of l0, l2 holds 100,
    // and l12 would expand to 10 to the 12th copies from a small file.
    for (int i = 1; i <= 12; ++i) {
        bomb += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            bomb += "&l" + QByteArray::number(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<stencils><stencil-list type=\"FAVORITES\" default=\"NO\"><category name=\"&l12;\"/></stencil-list></stencils>\n";
    // The nesting is well-formed XML, so this case is about depth alone: a reader that recurses
    // once per level would go 10,000 calls deep.
    QByteArray nested = "<stencils><stencil-list type=\"FAVORITES\" default=\"NO\">";
    for (int i = 0; i < 10000; ++i)
        nested += "<category name=\"f\">";
    for (int i = 0; i < 10000; ++i)
        nested += "</category>";
    nested += "</stencil-list></stencils>";
    // Uses the entity twice, as a folder's content and inside an attribute value. XML itself
    // forbids an external entity in an attribute, but the content use is allowed, so each place is
    // a separate way to pull in the outside text.
    const auto external = [](const QByteArray& system) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE stencils [<!ENTITY x SYSTEM \"" + system + "\">]>\n"
               "<stencils><stencil-list type=\"FAVORITES\" default=\"NO\"><category name=\"t\">&x;</category>"
               "<category name=\"&x;\"/></stencil-list></stencils>\n";
    };
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"entity bomb", bomb},
        {"external entity naming a local file", external(local)},
        {"external entity naming an address", external(remote)},
        {"10,000 nested folders", nested},
        {"truncated", "<stencils><stencil-list type=\"FAVORITES\" default=\"NO\"><category name=\"Half"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of shown messages outlives each case; clearing it makes the count of one below
        // belong to this start.
        presented.clear();
        writeFile(stencilListFile(userFolder), c.text);
        OpenWatch watch(secret);
        KMStencilManager& library = startManager();
        // Lets queued work run first, so that a read or a connection put off to the event loop is
        // also caught by the two checks below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(watch.opened());
        EXPECT_FALSE(server.connected());
        ASSERT_EQ(presented.size(), 1);
        // The message shows the path with the home folder shortened to "~", so the expected text
        // is built the same way.
        EXPECT_EQ(presented.first(), QStringLiteral("Error reading stencil config file \"%1\".").arg(stencilListFile(userFolder).replace(QDir::homePath(), QStringLiteral("~"))));
        EXPECT_EQ(tree(library.favoriteStencilList()), QStringLiteral("Shapes"));
        // Each text declares its list with default="NO", so a default setup here shows that
        // nothing of the refused file was taken over.
        EXPECT_TRUE(library.isDefaultSetup());
        // The next change replaces the file with a sound one.
        library.clearRecents();
        library.revertToDefaultFavorites();
        // The rewritten file must come from the library's own state, with no text carried over
        // from the refused one or from the file it named.
        EXPECT_FALSE(listFileText().contains(QStringLiteral("SECRET")));
        expectWellFormed(stencilListFile(userFolder));
    }
}

} // namespace
