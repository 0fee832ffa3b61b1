// Searching the stencil-sharing site: the request as the site receives it, the answer read as it
// arrives, and what an answer may not do: aim downloads or redirects anywhere but the site over
// TLS, expand entities, or read local files.
#include "LoopbackStencilSite.h"

#include "stencils/MorvanetopiaQuery.h"
#include "stencils/MorvanetopiaSite.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/NotificationQueue.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The link is inserted as it stands, without XML escaping, so a test can put entity references or
// foreign addresses into it.
QByteArray stencilXML(const QByteArray& link, const QByteArray& extra = {})
{
    return "<stencil><download-link>" + link + "</download-link>" + extra + "</stencil>\n";
}

// Items are numbered from 1, so the nth has the link /files/sn.mvstencil and the title "Stencil
// n"; the tests cut the text and check titles by these numbers.
QByteArray answerOf(int items)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<stencils>\n";
    for (int i = 1; i <= items; ++i)
        xml += stencilXML("/files/s" + QByteArray::number(i) + ".mvstencil", "<name>Stencil " + QByteArray::number(i) + "</name>");
    return xml + "</stencils>\n";
}

// A query whose answer is fed here directly, as the connection would.
struct FedQuery {
    // The parser is made by hand because no request is started here; progressiveLoad can then be
    // called with chunks cut wherever a test wants them.
    FedQuery() { query->createParser(); }
    Ref<MorvanetopiaQuery> query = makeRef<MorvanetopiaQuery>(QStringLiteral("flow"));
};

class MorvanetopiaQueryTest : public ::testing::Test {
protected:
    // The root is set afresh before each test, since a LoopbackStencilSite in an earlier one
    // stores its own. Tests that feed answers directly resolve relative links against this address
    // and never connect to it.
    void SetUp() override { UserDefaults::standardUserDefaults().setObject(QStringLiteral("https://127.0.0.1:9"), MorvanetopiaSite::SiteRootKey); }

    static bool finish(MorvanetopiaQuery& query) { return spinUntil([&] { return !query.isActive(); }); }
};

TEST_F(MorvanetopiaQueryTest, ItemsAppearAsTheAnswerArrivesAndTheLastOnlyAtTheEnd)
{
    const QByteArray answer = answerOf(4);
    // The cut falls inside the third item's link, after its "/files/" and before "s3", so the
    // first chunk holds two whole items and a broken third.
    const qsizetype third = answer.indexOf("s3.mvstencil") ;
    FedQuery fed;
    fed.query->progressiveLoad(answer.left(third), false);
    // The start of the third item is what shows the second to be complete, so two are listed and
    // the half-read one is not.
    EXPECT_EQ(fed.query->responseItems().size(), 2);
    // Everything but the closing tag: the fourth is complete, but nothing after it says so.
    const qsizetype closing = answer.indexOf("</stencils>");
    fed.query->progressiveLoad(answer.mid(third, closing - third), false);
    EXPECT_EQ(fed.query->responseItems().size(), 3);
    fed.query->progressiveLoad(answer.mid(closing), false);
    // Even the closing tag of the list does not release the fourth item; that takes the final
    // call, with its second argument true.
    EXPECT_EQ(fed.query->responseItems().size(), 3);
    fed.query->progressiveLoad(QByteArray(), true);
    ASSERT_EQ(fed.query->responseItems().size(), 4);
    EXPECT_EQ(fed.query->responseItems()[3]->title(), QStringLiteral("Stencil 4"));
    EXPECT_TRUE(fed.query->queryError().isNull());
}

TEST_F(MorvanetopiaQueryTest, ReadsFieldsAndKeepsEveryAddressOnTheSite)
{
    // Of the nine entries three survive: the two with the same link and the relative one at the
    // end. The others drop out for plain HTTP, a file address, a foreign host (spelled with and
    // without a scheme), another port, and a missing link.
    const QByteArray answer =
        "<stencils>"
        + stencilXML("/files/a.mvstencil") // the same link: the same object, updated by the later entry
        + stencilXML("/files/a.mvstencil",
                     "<id>12</id><filetype>png</filetype><name>Alpha</name><description>&lt;b&gt;Bold&lt;/b&gt;</description>"
                     "<created-at type=\"timestamp\">2024-02-03 04:05:06</created-at><updated-at>2024-05-06 07:08:09</updated-at>")
        + stencilXML("http://127.0.0.1:9/files/plain.mvstencil") + stencilXML("file:///etc/passwd")
        + stencilXML("https://elsewhere.example/files/b.mvstencil") + stencilXML("//elsewhere.example/c.mvstencil")
        + stencilXML("https://127.0.0.1:10/files/port.mvstencil")
        + "<stencil><name>no link</name></stencil>"
        + stencilXML("../up.mvstencil", "<id>../../../x</id><filetype>png</filetype>") + "</stencils>";
    FedQuery fed;
    fed.query->progressiveLoad(answer, false);
    fed.query->progressiveLoad(QByteArray(), true);
    const auto& items = fed.query->responseItems();
    ASSERT_EQ(items.size(), 3);
    // A repeated link keeps its place in the list, so the count is three although only two
    // distinct objects exist.
    EXPECT_EQ(items[0].get(), items[1].get());
    EXPECT_EQ(items[0]->downloadURL(), QUrl(QStringLiteral("https://127.0.0.1:9/files/a.mvstencil")));
    EXPECT_EQ(items[0]->thumbnailURL(), QUrl(QStringLiteral("https://127.0.0.1:9/images/stencils/12.png")));
    EXPECT_EQ(items[0]->trackbackRequest().url(), QUrl(QStringLiteral("https://127.0.0.1:9/stencils/download/12")));
    EXPECT_EQ(items[0]->title(), QStringLiteral("Alpha"));
    EXPECT_EQ(items[0]->description().toPlainText(), QStringLiteral("Bold"));
    // The text carries no time zone and is read as local time, so the expected value holds in
    // whatever zone the test runs.
    EXPECT_EQ(items[0]->creationDate(), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::LocalTime));
    EXPECT_FALSE(items[0]->updateDate().isValid()) << "a date without type=\"timestamp\" is no date";
    // An identifier cannot change the shape of the addresses made from it.
    EXPECT_EQ(items[2]->downloadURL(), QUrl(QStringLiteral("https://127.0.0.1:9/up.mvstencil")));
    // The identifier here is "../../../x"; put unescaped into the address, it would climb out of
    // the images folder, so checking the start of the path is enough.
    EXPECT_TRUE(items[2]->thumbnailURL().path().startsWith(QStringLiteral("/images/stencils/")));
}

TEST_F(MorvanetopiaQueryTest, DocumentTypesAreRefusedAtOnce)
{
    QTemporaryDir folder;
    QFile secret(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    // Each entity repeats the one before it ten times: a is 10 characters, b 100, c 1,000 and d
    // 10,000, so the one link would grow to 10,000 characters if expanded.
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE stencils [<!ENTITY a \"aaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><stencils>"
                            + stencilXML("/&d;.mvstencil") + stencilXML("/x.mvstencil") + "</stencils>";
    // This entity names a real, readable file, so a parser that did load it would put SECRET into
    // the first title.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE stencils [<!ENTITY x SYSTEM \""
                                + QUrl::fromLocalFile(secret.fileName()).toEncoded() + "\">]><stencils>"
                                + stencilXML("/a.mvstencil", "<name>&x;</name>") + stencilXML("/b.mvstencil") + "</stencils>";
    for (const QByteArray& answer : {bomb, external}) {
        FedQuery fed;
        // The whole answer goes in as one chunk that is not marked as the last, so the error has
        // to be there before the answer ends.
        fed.query->progressiveLoad(answer, false);
        EXPECT_EQ(fed.query->queryError().domain(), KMErrorDomain);
        EXPECT_EQ(fed.query->queryError().code(), 2);
        EXPECT_TRUE(fed.query->responseItems().isEmpty());
        // Ending the load after the refusal must not bring in text from the file through items
        // released late.
        fed.query->progressiveLoad(QByteArray(), true);
        for (const auto& item : fed.query->responseItems())
            EXPECT_FALSE(item->title().contains(QLatin1String("SECRET")));
    }
}

TEST_F(MorvanetopiaQueryTest, DescriptionsLoadNothingTheyName)
{
    QTemporaryDir folder;
    QFile sheet(folder.filePath(QStringLiteral("red.css")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("p { color: #ff0000; }");
    sheet.close();
    const QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                                        "<body><p>Shapes</p><img src=\"%2\"></body></html>")
                             .arg(QUrl::fromLocalFile(sheet.fileName()).toString(), QUrl::fromLocalFile(sheet.fileName()).toString());
    // The sheet exists and is valid, so if it were loaded the paragraph would turn red. The same
    // file serves as the image's source, giving the text two local addresses to leave alone.
    const QTextDocumentFragment text = KMRemoteStencilReference::styledTextFromHTML(html);
    QTextDocument document;
    QTextCursor(&document).insertFragment(text);
    EXPECT_TRUE(document.toPlainText().contains(QLatin1String("Shapes")));
    // The colour is looked for in both places it could land: the format of the block and that of
    // its first piece of text.
    EXPECT_NE(document.firstBlock().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_NE(document.begin().begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(MorvanetopiaQueryTest, TheRequestReachesTheSiteEncodedAndAnswersFillTheList)
{
    // Constructed after SetUp, so its root replaces the unused one on port 9.
    LoopbackStencilSite site;
    // Answers are looked up by the raw path of the request line, so the key is the encoded form:
    // the space as %20, the slash as %2F, the colon as %3A. Any other encoding would miss it and
    // get the 404.
    site.answer("/search/a%20b%2Fc%3Ad.xml", {200, answerOf(3), {}, true});
    auto query = makeRef<MorvanetopiaQuery>(QStringLiteral("a b/c:d"));
    int updates = 0;
    // Observing starts before the query does, so a notification posted from inside startQuery
    // would be counted and fail the check for zero.
    NotificationCenter::defaultCenter().addObserver(this, MorvanetopiaQuery::DidUpdateNotification, query.get(),
                                                    [&](const Notification&) { ++updates; });
    ASSERT_TRUE(query->startQuery());
    EXPECT_EQ(updates, 0) << "the notification is queued, never posted at once";
    ASSERT_TRUE(finish(*query));
    // The query can be finished while its last notification still waits in the queue, so the queue
    // is drained before the observer goes.
    spinUntil([] { return NotificationQueue::defaultQueue().pendingCount() == 0; });
    NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(site.requests().size(), 1);
    EXPECT_EQ(site.requests()[0].path, QByteArray("/search/a%20b%2Fc%3Ad.xml"));
    EXPECT_EQ(site.requests()[0].method, QByteArray("GET"));
    EXPECT_FALSE(site.requests()[0].headers.value("user-agent").isEmpty());
    EXPECT_FALSE(site.requests()[0].headers.contains("cookie"));
    EXPECT_EQ(query->responseItems().size(), 3);
    EXPECT_TRUE(query->queryError().isNull());
    EXPECT_GT(updates, 0);
}

TEST_F(MorvanetopiaQueryTest, FailuresAndRefusals)
{
    LoopbackStencilSite site;
    // The bodies of the failing answers hold no stencils, and the error expected is the one for
    // the status, not one from parsing the HTML.
    site.answer("/search/missing.xml", {404, "<html>gone</html>", {}, true});
    site.answer("/search/teapot.xml", {418, "", {}, true});
    // The two redirects each differ from the root in one respect: this one in the host name, the
    // next in the scheme. The port stays the same in both.
    site.answer("/search/away.xml", {302, "", {{"Location", "https://localhost:" + QByteArray::number(site.port()) + "/search/x.xml"}}, true});
    site.answer("/search/plain.xml", {302, "", {{"Location", "http://127.0.0.1:" + QByteArray::number(site.port()) + "/search/x.xml"}}, true});
    const struct {
        const char* text;
        int code;
        const char* description;
    } cases[] = {
        {"missing", -1011, "not found"},
        {"teapot", -1011, "418"},
        {"away", -1011, nullptr},
        {"plain", -1011, nullptr},
    };
    for (const auto& c : cases) {
        auto query = makeRef<MorvanetopiaQuery>(QString::fromLatin1(c.text));
        ASSERT_TRUE(query->startQuery()) << c.text;
        ASSERT_TRUE(finish(*query)) << c.text;
        EXPECT_EQ(query->queryError().domain(), NSURLErrorDomain) << c.text;
        EXPECT_EQ(query->queryError().code(), c.code) << c.text;
        // A null description means that the wording is left open for that case; the domain and
        // code are still checked.
        if (c.description) {
            EXPECT_EQ(query->queryError().localizedDescription(), QString::fromLatin1(c.description)) << c.text;
        }
        EXPECT_TRUE(query->responseItems().isEmpty()) << c.text;
    }
    EXPECT_EQ(site.requestsFor("/search/x.xml"), 0) << "no redirect off the site is followed";

    // A plain-HTTP root (or none) sends nothing at all.
    for (const QString& root : {QStringLiteral("http://127.0.0.1:%1").arg(site.port()), QString()}) {
        // The first root has the right host and port, so only its scheme can be the reason for
        // refusal; the second is empty.
        UserDefaults::standardUserDefaults().setObject(root, MorvanetopiaSite::SiteRootKey);
        auto query = makeRef<MorvanetopiaQuery>(QStringLiteral("missing"));
        const qsizetype before = site.requests().size();
        EXPECT_FALSE(query->startQuery());
        EXPECT_FALSE(query->isActive());
        // One turn of the loop gives a request that had been started in spite of the false result
        // a chance to show up in the count.
        QCoreApplication::processEvents();
        EXPECT_EQ(site.requests().size(), before);
    }
}

} // namespace
