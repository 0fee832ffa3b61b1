// A shared stencil's stored description as styled text: markup becomes bold, italic, links and
// line breaks; what the markup names outside the text (pictures, style sheets, frames) is neither
// shown nor fetched.
#include "stencils/KMStencilDescription.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoFoundation/KFXMLDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Parses with the whitespace mode that the description code itself asks for. A failed parse is
// recorded as a test failure and yields an empty string, so the caller's checks still run instead
// of following a null document.
AttributedString describe(const QByteArray& stencilRef)
{
    const Ref<KFXMLDocument> document = KFXMLDocument::createFromData(stencilRef, KMStencilDescription::whitespaceBehavior(), nullptr);
    EXPECT_TRUE(document);
    return document ? KMStencilDescription::descriptionFromElement(*document->rootElement()) : AttributedString();
}

TEST(KMStencilDescriptionTest, MarkupBecomesStyledTextAndPlainTextStaysPlain)
{
    // Plain content keeps its double space and newline, while the namespaced markup has runs of
    // spaces collapsed: "First   line" becomes "First line". A paragraph end and a br each give
    // one newline, with none after the last paragraph. It is the namespace that counts, so the h:
    // prefix reads as XHTML too.
    const struct {
        const char* name;
        QByteArray element;
        QString text;
    } cases[] = {
        {"plain text", "<stencil-ref remote=\"YES\">A  plain\n description</stencil-ref>", QStringLiteral("A  plain\n description")},
        {"no content", "<stencil-ref remote=\"YES\"/>", QString()},
        {"html without the namespace is text", "<stencil-ref><html><b>x</b></html></stencil-ref>", QStringLiteral("x")},
        {"paragraphs and breaks",
         "<stencil-ref><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>First   line</p><p>Second<br/>third</p></body></html></stencil-ref>",
         QStringLiteral("First line\nSecond\nthird")},
        {"resources are left out",
         "<stencil-ref><h:html xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:head><h:link rel=\"stylesheet\" href=\"s.css\"/>"
         "<h:style>p{}</h:style></h:head><h:body>Shown<h:img src=\"x.png\"/><h:iframe src=\"f.html\">no</h:iframe></h:body></h:html></stencil-ref>",
         QStringLiteral("Shown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.element).string(), c.text);
    }
}

TEST(KMStencilDescriptionTest, BoldItalicAndLinksCarryTheirAttributes)
{
    const AttributedString text = describe(
        "<stencil-ref><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>a <b>bold</b> <i>slanted</i> "
        "<a href=\"http://example.invalid/\">link</a></body></html></stencil-ref>");
    // The offsets below hold for this exact text: "a" is at 0, "bold" starts at 2, "slanted" at 7
    // and "link" at 15. A mismatch therefore ends the test here.
    ASSERT_EQ(text.string(), QStringLiteral("a bold slanted link"));
    const auto fontAt = [&](qsizetype index) { return text.attributesAtIndex(index).value(NSFontAttributeName).value<Font>(); };
    EXPECT_FALSE(fontAt(0).traits() & NSBoldFontMask);
    EXPECT_TRUE(fontAt(2).traits() & NSBoldFontMask);
    EXPECT_TRUE(fontAt(7).traits() & NSItalicFontMask);
    EXPECT_EQ(text.attributesAtIndex(15).value(NSLinkAttributeName).toString(), QStringLiteral("http://example.invalid/"));
    EXPECT_TRUE(text.attributesAtIndex(0).value(NSLinkAttributeName).isNull());
}

TEST(KMStencilDescriptionTest, APictureTheMarkupNamesIsNotRead)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const int watch = inotify_init1(IN_NONBLOCK);
    // The watch goes on after the file is written and closed, or the test's own opening would be
    // counted.
    inotify_add_watch(watch, QFile::encodeName(picture).constData(), IN_OPEN | IN_ACCESS);
    // Names the picture both in an img and in a CSS url. The returned text is dropped, as only
    // file access matters here.
    describe("<stencil-ref><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><img src=\"file://" + QFile::encodeName(picture)
             + "\"/><p style=\"background: url(" + QFile::encodeName(picture) + ")\">x</p></body></html></stencil-ref>");
    char buffer[4096];
    // With nothing queued the non-blocking read returns -1 at once; an opening would give a
    // positive byte count.
    EXPECT_LE(::read(watch, buffer, sizeof buffer), 0);
    ::close(watch);
}

} // namespace
