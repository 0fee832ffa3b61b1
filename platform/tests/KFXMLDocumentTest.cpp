/*
 * Checks building, writing and reading XML documents, walking them with a cursor, and giving
 * objects identifiers. A document under construction keeps a stack of open elements: pushElement
 * opens one, popElement closes it, and attributes and text go to the top one. Bad text or names
 * are reported on writing, through a KMError, while misuse of the stack, an index or the cursor
 * throws KBException. On reading, whitespace rules per element name decide which blank text is
 * kept.
 */
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFXMLCursor.h"
#include "KytoFoundation/KFXMLDocument.h"

#include <gtest/gtest.h>

namespace KFXMLDocumentTestDetail {
// Blank text is ignored in "outline" and kept in "lit". The writing test uses the same rules, so
// its lit element gets no line breaks or tabs inside.
KFXMLWhitespaceBehavior outlinerBehavior()
{
    KFXMLWhitespaceBehavior behavior;
    behavior.setBehavior(KFXMLWhitespaceBehaviorTypeIgnore, "outline");
    behavior.setBehavior(KFXMLWhitespaceBehaviorTypePreserve, "lit");
    return behavior;
}
} // namespace KFXMLDocumentTestDetail

TEST(KFXMLDocument, WritesPushedElementsAttributesAndText)
{
    auto doc = makeRef<KFXMLDocument>("svg", "-//W3C//DTD SVG 1.1//EN",
                                      "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd",
                                      KFXMLDocumentTestDetail::outlinerBehavior());
    // Nothing has been pushed yet, so the attribute goes to the root.
    doc->setAttribute("version", "1.1");
    doc->pushElement("g");
    doc->setAttribute("id", 7);
    doc->appendElement("title", "a < b & \"c\"");
    // appendElement does not push, so g is still on top after title was added. In attributes a
    // line break is written as &#10;, because a parser would turn a raw one into a space.
    doc->topElement()->appendElement("desc")->setAttribute("note", "line\nbreak \"q\"");
    KFXMLElement* hidden = doc->pushElement("defs");
    // Such an element and its children are left out of the output until it is marked as
    // referenced, so defs is missing from the expected text below.
    hidden->setIgnoreUnlessReferenced(true);
    doc->appendElement("marker");
    doc->popElement();
    doc->popElement();
    doc->pushElement("lit");
    doc->appendElement("b", "bold");
    doc->appendString("  tail");
    doc->popElement();
    // Only the root is left on the stack, and it cannot be popped.
    EXPECT_THROW(doc->popElement(), KBException);

    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg version=\"1.1\">\n"
        "\t<g id=\"7\">\n"
        "\t\t<title>a &lt; b &amp; \"c\"</title>\n"
        "\t\t<desc note=\"line&#10;break &quot;q&quot;\"/>\n"
        "\t</g>\n"
        "\t<lit><b>bold</b>  tail</lit>\n"
        "</svg>\n";
    KMError error;
    EXPECT_EQ(doc->xmlData(&error), expected);

    hidden->markAsReferenced();
    // A fragment starts at the root element, without the XML declaration and DOCTYPE. Now that
    // defs is referenced it appears.
    const QByteArray fragment = doc->xmlDataAsFragment(true, &error);
    EXPECT_TRUE(fragment.startsWith("<svg"));
    EXPECT_TRUE(fragment.contains("<defs>\n\t\t\t<marker/>\n\t\t</defs>"));
}

TEST(KFXMLDocument, RefusesToWriteWhatXMLCannotCarry)
{
    // A control character, half of a surrogate pair, a name with a space and a name starting with
    // a digit. Building accepts each of them; xmlData then returns null and sets the error.
    const std::function<void(KFXMLDocument&)> cases[] = {
        [](KFXMLDocument& d) { d.appendString(QString(QChar(0x1))); },
        [](KFXMLDocument& d) { d.setAttribute("a", QString(QChar(0xD800))); },
        [](KFXMLDocument& d) { d.pushElement("bad name"); },
        [](KFXMLDocument& d) { d.setAttribute("1st", "x"); },
    };
    for (const auto& damage : cases) {
        auto doc = makeRef<KFXMLDocument>("root");
        damage(*doc);
        KMError error;
        EXPECT_TRUE(doc->xmlData(&error).isNull());
        EXPECT_FALSE(error.isNull());
    }
}

TEST(KFXMLDocument, ReadsWithTheWhitespaceRules)
{
    const QByteArray data = "<?xml version=\"1.0\"?>\n<!-- note -->\n"
                            "<outline version=\"3\">\n  <item>One &amp; two</item>\n"
                            "  <lit>  <b>x</b> <![CDATA[<raw>]]></lit>\n  <item/>\n</outline>";
    KMError error;
    Ref<KFXMLDocument> doc = KFXMLDocument::createFromData(data, KFXMLDocumentTestDetail::outlinerBehavior(), &error);
    ASSERT_TRUE(doc) << qPrintable(error.displayString());
    KFXMLElement* root = doc->rootElement();
    EXPECT_EQ(root->name(), "outline");
    EXPECT_EQ(root->attributeNamed("version"), "3");
    // A missing attribute reads as a null string.
    EXPECT_TRUE(root->attributeNamed("missing").isNull());
    ASSERT_EQ(root->childrenCount(), 3); // the blank text between elements is gone
    EXPECT_EQ(KFCharacterDataFromElement(root->firstChildNamed("item")), "One & two");
    const KFXMLElement* lit = root->firstChildNamed("lit");
    ASSERT_EQ(lit->childrenCount(), 3);
    EXPECT_EQ(lit->childAtIndex(0).text, "  ");
    // The space before the CDATA section and its content join into one text node, so lit has three
    // children: blank text, b and this.
    EXPECT_EQ(lit->childAtIndex(2).text, " <raw>");
    EXPECT_THROW(lit->childAtIndex(3), KBException);

    // What is written reads back the same.
    const QByteArray written = doc->xmlData(&error);
    // The same whitespace rules are passed again, since other rules could keep or drop different
    // blank text.
    Ref<KFXMLDocument> again = KFXMLDocument::createFromData(written, doc->whitespaceBehavior(), &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->xmlData(&error), written);
}

TEST(KFXMLDocument, RejectsMalformedAndHostileInput)
{
    // Well-formed, but one level deeper than accepted.
    const QByteArray deep = QByteArray("<a>").repeated(KFXMLDocument::kMaximumDepth + 1)
                            + QByteArray("</a>").repeated(KFXMLDocument::kMaximumDepth + 1);
    KMError depthError;
    // One level past the limit is refused with a reason of its own; exactly at the limit, tested
    // below, is accepted.
    EXPECT_FALSE(KFXMLDocument::createFromData(deep, {}, &depthError));
    EXPECT_TRUE(depthError.localizedFailureReason().contains("deeper")) << qPrintable(depthError.displayString());
    const QByteArray deepest = QByteArray("<a>").repeated(KFXMLDocument::kMaximumDepth)
                               + QByteArray("</a>").repeated(KFXMLDocument::kMaximumDepth);
    EXPECT_TRUE(KFXMLDocument::createFromData(deepest, {}, nullptr));
    // The entities grow eightfold: e0 is 2 characters, e1 16, e2 128 and e3 1024. A single
    // expanded &e3; would already exceed the limit of 1000 checked in the loop.
    const QByteArray cases[] = {
        "", "   ", "<a>", "<a></b>", "<a/><b/>", "text only", "<a x=\"1\" x=\"2\"/>", deep,
        "<!DOCTYPE a [<!ENTITY e0 \"ha\"><!ENTITY e1 \"&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;\">"
        "<!ENTITY e2 \"&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;\"><!ENTITY e3 \"&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;\">"
        "]><a>&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;</a>",
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.left(40).constData());
        KMError error;
        Ref<KFXMLDocument> doc = KFXMLDocument::createFromData(data, {}, &error);
        // Entity definitions may be accepted, but never expanded into the document.
        if (doc)
            EXPECT_LT(KFCharacterDataFromElement(doc->rootElement()).size(), 1000);
        else
            EXPECT_FALSE(error.isNull());
    }
    // An external entity is never fetched into the text.
    KMError error;
    Ref<KFXMLDocument> doc = KFXMLDocument::createFromData(
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>[&x;]</a>", {}, &error);
    if (doc) {
        // If the document is accepted, the entity leaves nothing between the brackets.
        EXPECT_EQ(KFCharacterDataFromElement(doc->rootElement()), "[]");
    }
}

TEST(KFXMLCursor, WalksOpensAndClosesElements)
{
    KMError error;
    Ref<KFXMLDocument> doc = KFXMLDocument::createFromData(
        "<text><p>one</p>loose<attachments><attachment id=\"a1\"/></attachments><p>two</p></text>",
        {}, &error);
    ASSERT_TRUE(doc);
    Ref<KFXMLCursor> cursor = doc->createCursor();
    EXPECT_EQ(cursor->currentPath(), "/text");
    // The cursor starts inside the root, before its first child. There is no child to open yet,
    // and the root itself cannot be closed.
    EXPECT_EQ(cursor->currentChild(), nullptr);
    EXPECT_THROW(cursor->openElement(), KBException);
    EXPECT_THROW(cursor->closeElement(), KBException);

    ASSERT_TRUE(cursor->peekNextChild());
    // Peeking does not move the cursor; nextChild then steps onto the same p.
    EXPECT_EQ(cursor->peekNextChild()->element->name(), "p");
    cursor->nextChild();
    cursor->openElement();
    EXPECT_EQ(cursor->currentPath(), "/text/p");
    EXPECT_EQ(cursor->nextChild()->text, "one");
    EXPECT_EQ(cursor->nextChild(), nullptr);
    cursor->closeElement();
    // Closing p returns to its parent just after p, so the next child is the loose text. Text
    // cannot be opened.
    const KFXMLNode* loose = cursor->nextChild();
    ASSERT_TRUE(loose && !loose->isElement());
    EXPECT_THROW(cursor->openElement(), KBException);

    // Searches forward from the current position and opens the match, which then needs its own
    // closeElement.
    KFXMLElement* attachments = cursor->openNextChildElementNamed("attachments");
    ASSERT_TRUE(attachments);
    ASSERT_TRUE(cursor->openNextChildElementNamed("attachment"));
    EXPECT_EQ(cursor->attributeNamed("id"), "a1");
    EXPECT_EQ(cursor->currentPath(), "/text/attachments/attachment");
    cursor->closeElement();
    cursor->closeElement();
    EXPECT_EQ(cursor->openNextChildElementNamed("attachments"), nullptr); // already passed
    // The failed search did not move the cursor, so the second p is still next.
    EXPECT_EQ(cursor->nextChild()->element->name(), "p");
}

TEST(KFXMLIdentifierRegistry, GivesEachObjectAFreeIdentifier)
{
    KFXMLIdentifierRegistry registry;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(registry.registerObject(&a, "img1"), "img1");
    // An object that is already registered keeps its identifier.
    EXPECT_EQ(registry.registerObject(&a), "img1");
    const QString forB = registry.registerObject(&b, "img1"); // taken: a fresh one
    EXPECT_NE(forB, "img1");
    EXPECT_FALSE(forB.isEmpty());
    EXPECT_EQ(registry.objectForIdentifier(forB), &b);
    EXPECT_FALSE(registry.registerObject(&c).isEmpty());
    // Removal clears both directions of the lookup. b and c stay, hence the count of 2.
    registry.removeObject(&a);
    EXPECT_EQ(registry.objectForIdentifier("img1"), nullptr);
    EXPECT_TRUE(registry.identifierForObject(&a).isNull());
    EXPECT_EQ(registry.count(), 2);
    EXPECT_NE(KFXMLCreateID(), KFXMLCreateID());
}
