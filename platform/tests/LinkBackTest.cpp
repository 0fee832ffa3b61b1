/*
 * Runs LinkBack client sessions against a peer that plays the editor over a local socket, and
 * checks what each side receives. A session starts with editLinkBackData, which sends an Edit
 * request; edits come back through the pasteboard and the delegate, and a close from either end
 * finishes it. Since traffic moves only as events are processed, the tests wait with
 * waitForMessages or spinUntil before they look at results. The delegate is declared before the
 * link, so it outlives the session that calls it.
 */
#include "LinkBack/LinkBack.h"

#include "LinkBackTestPeer.h"

#include <QtEndian>
#include <gtest/gtest.h>

using TestSupport::LinkBackTestPeer;
using TestSupport::spinUntil;

namespace {

// Counting the calls, instead of setting flags, lets the tests show that a close is reported once
// and that a foreign edit is not reported at all.
struct RecordingDelegate : LinkBackDelegate {
    int edits = 0;
    int closes = 0;
    void linkBackDidClose(LinkBack*) override { ++closes; }
    void linkBackServerDidSendEdit(LinkBack*) override { ++edits; }
};

} // namespace

TEST(LinkBack, EditRequestEditsAndCloseTravelBetweenClientAndEditor)
{
    LinkBackTestPeer peer(QStringLiteral("editor"));
    ASSERT_TRUE(peer.isListening());
    RecordingDelegate delegate;
    const QString key = LinkBackUniqueItemKey();
    KMError error;
    Ref<LinkBack> link = LinkBack::editLinkBackData(peer.properties({{QStringLiteral("Kind"), 3}}),
                                                    QStringLiteral("Plan.morv"), &delegate, key, &error);
    ASSERT_TRUE(link) << error.displayString().toStdString();
    EXPECT_EQ(link->itemKey(), key);
    ASSERT_TRUE(peer.waitForMessages(1));
    const QVariantMap request = peer.received().front();
    EXPECT_EQ(request.value(QStringLiteral("Message")), QStringLiteral("Edit"));
    EXPECT_EQ(request.value(QStringLiteral("ItemKey")), key);
    EXPECT_EQ(request.value(QStringLiteral("SourceName")), QStringLiteral("Plan.morv"));
    EXPECT_EQ(request.value(QStringLiteral("Data")).toMap().value(QStringLiteral("Kind")), 3);

    // Asking again for the same item goes through the open session.
    EXPECT_EQ(LinkBack::editLinkBackData(peer.properties(), QString(), &delegate, key).get(), link.get());
    // The count covers everything received since the peer was made: the first request and this
    // repeated one.
    ASSERT_TRUE(peer.waitForMessages(2));

    // An edit for another item is not this session's.
    peer.sendEdit(QStringLiteral("other"), {{QStringLiteral("image/png"), QByteArray("x")}});
    // This goes out after the foreign edit on the same connection. If the foreign one were
    // accepted, the count would reach 1 with "x" on the pasteboard, or end at 2, and a check below
    // would fail.
    peer.sendEdit(key, {{QStringLiteral("image/png"), QByteArray("png bytes")},
                        {LinkBackPboardType, QVariantMap{{QStringLiteral("Version"), 2}}}});
    ASSERT_TRUE(spinUntil([&] { return delegate.edits == 1; }));
    EXPECT_EQ(link->pasteboard().value(QStringLiteral("image/png")).toByteArray(), QByteArray("png bytes"));
    EXPECT_EQ(link->pasteboard().value(LinkBackPboardType).toMap().value(QStringLiteral("Version")), 2);

    peer.sendClose(key);
    ASSERT_TRUE(spinUntil([&] { return delegate.closes == 1; }));
    EXPECT_FALSE(link->isOpen());
    link->closeLink(); // already closed: the delegate is not told twice
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.edits, 1);
}

TEST(LinkBack, ClosingFromTheClientTellsTheEditorAndTheDelegateOnce)
{
    LinkBackTestPeer peer(QStringLiteral("closing"));
    RecordingDelegate delegate;
    Ref<LinkBack> link = LinkBack::editLinkBackData(peer.properties(), QString(), &delegate, LinkBackUniqueItemKey());
    ASSERT_TRUE(link);
    ASSERT_TRUE(peer.waitForMessages(1));
    link->closeLink();
    link->closeLink();
    // The delegate is told within closeLink itself, so no waiting is needed here, and the second
    // call adds nothing.
    EXPECT_EQ(delegate.closes, 1);
    // Two messages in all are expected, the Edit request and one Close.
    ASSERT_TRUE(peer.waitForMessages(2));
    EXPECT_EQ(peer.received().back().value(QStringLiteral("Message")), QStringLiteral("Close"));
    ASSERT_TRUE(spinUntil([&] { return peer.clientsGone() == 1; }));
}

TEST(LinkBack, MessagesLargerThanTheSocketTakesAtOnceArriveWhole)
{
    // Both ends queue what the socket does not take and send it on as the other side reads.
    QByteArray request(3 * 1024 * 1024, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, a prime, so it doesn't line up with buffers whose size
    // is a power of two; a lost, doubled or swapped block changes the content.
    for (qsizetype i = 0; i < request.size(); ++i)
        request[i] = char(i * 7 % 251);
    // Zeros occur at every multiple of 251 and become ones here. The edit keeps the length of the
    // request but differs from it, so an echoed request can't pass for the edit. The copy leaves
    // request intact for the comparison below.
    const QByteArray edit = QByteArray(request).replace(char(0), char(1));
    LinkBackTestPeer peer(QStringLiteral("large"));
    RecordingDelegate delegate;
    const QString key = LinkBackUniqueItemKey();
    Ref<LinkBack> link = LinkBack::editLinkBackData(peer.properties({{QStringLiteral("Blob"), request}}), QString(),
                                                    &delegate, key);
    ASSERT_TRUE(link);
    ASSERT_TRUE(peer.waitForMessages(1));
    EXPECT_EQ(peer.received().front().value(QStringLiteral("Data")).toMap().value(QStringLiteral("Blob")).toByteArray(),
              request);
    peer.sendEdit(key, {{QStringLiteral("image/png"), edit}});
    ASSERT_TRUE(spinUntil([&] { return delegate.edits == 1; }));
    EXPECT_EQ(link->pasteboard().value(QStringLiteral("image/png")).toByteArray(), edit);
    EXPECT_TRUE(link->isOpen());
}

TEST(LinkBack, MalformedOrOversizedMessagesEndTheSessionWithoutHarm)
{
    // A message is a four-byte big-endian length followed by its body. This one is a header alone,
    // announcing one byte more than allowed, so the session has to end on the length without
    // waiting for a body.
    QByteArray oversized(4, '\0');
    qToBigEndian(quint32(LinkBack::kMaxMessageBytes + 1), oversized.data());
    QByteArray garbage(4, '\0');
    // The length 5 is exactly that of "<?xml", so the framing is right and it is the parsing of
    // the body that has to fail.
    qToBigEndian(quint32(5), garbage.data());
    garbage += "<?xml";
    QByteArray notADictionary(4, '\0');
    // This is a well-formed property list, but its root is an array where a message has to be a
    // dictionary.
    const QByteArray array = "<plist version=\"1.0\"><array/></plist>";
    qToBigEndian(quint32(array.size()), notADictionary.data());
    notADictionary += array;
    for (const QByteArray& bytes : {oversized, garbage, notADictionary}) {
        LinkBackTestPeer peer(QStringLiteral("hostile"));
        RecordingDelegate delegate;
        Ref<LinkBack> link = LinkBack::editLinkBackData(peer.properties(), QString(), &delegate, LinkBackUniqueItemKey());
        ASSERT_TRUE(link);
        // Once the request has arrived the connection is known to be up, so the raw bytes reach an
        // open session.
        ASSERT_TRUE(peer.waitForMessages(1));
        peer.sendRaw(bytes);
        // No Close message is sent here, so the close the delegate counts comes from the client
        // giving up by itself. The hex bytes in the output tell which input failed.
        ASSERT_TRUE(spinUntil([&] { return delegate.closes == 1; })) << bytes.toHex().toStdString();
        EXPECT_EQ(delegate.edits, 0);
        EXPECT_FALSE(link->isOpen());
    }
}

TEST(LinkBack, OnlyPlainServerNamesOfAListeningEditorOpenASession)
{
    // The refused names are an empty one, two with slashes, one with a leading dot, one a
    // character over the limit and one with a space.
    for (const QString& name : {QString(), QStringLiteral("../editor"), QStringLiteral("a/b"), QStringLiteral(".hidden"),
                                QString(LinkBack::kMaxServerNameLength + 1, QLatin1Char('e')), QStringLiteral("sp ace")})
        EXPECT_TRUE(LinkBack::socketPathForServerName(name).isEmpty()) << name.toStdString();
    EXPECT_TRUE(LinkBack::socketPathForServerName(QStringLiteral("org.example.Draw-2_b")).endsWith(
        QStringLiteral("/morvane-linkback-org.example.Draw-2_b")));

    RecordingDelegate delegate;
    // The three cases fail at different stages: no server name at all, a name that is refused, and
    // an acceptable name with nobody listening.
    for (const QVariantMap& properties :
         {QVariantMap{}, QVariantMap{{LinkBack::ServerNameKey, QStringLiteral("../../tmp/x")}},
          QVariantMap{{LinkBack::ServerNameKey, QStringLiteral("nobody-listens-here")}}}) {
        KMError error;
        EXPECT_FALSE(LinkBack::editLinkBackData(properties, QString(), &delegate, LinkBackUniqueItemKey(), &error));
        EXPECT_FALSE(error.isNull());
    }
    // A session that never opened must not be reported as closed; the caller learns of the failure
    // from the null result and the error.
    EXPECT_EQ(delegate.closes, 0);
}
