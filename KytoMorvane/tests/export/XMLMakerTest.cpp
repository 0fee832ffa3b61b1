// The XML maker and its tree sink: start tags, namespace prefixes, escaping that always gives
// well-formed XML, a second sink writing into an existing tree, and the caller's errors.
#include "export/XMLCFXMLTreeSink.h"

#include "KytoBase/KBAssert.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QString textOf(XMLCFXMLTreeSink& sink)
{
    sink.close();
    return QString::fromUtf8(sink.xmlData());
}

bool isWellFormed(const QString& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

TEST(XMLMaker, StartTagEndsEmptyOnlyWhenNothingWasAdded)
{
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("r"));
    root->openElement(QStringLiteral("a"))->addAttribute(QStringLiteral("x"), QStringLiteral("1"))->close();
    root->openElement(QStringLiteral("b"))->addString(QString());
    root->openChild()->close();
    root->addComment(QStringLiteral("c"))->addEOL();
    root->close();
    EXPECT_EQ(textOf(*sink), QStringLiteral("<r><a x=\"1\"/><b></b><!--c-->\n</r>"));
}

TEST(XMLMaker, PrefixesFollowHintsThenNumbers)
{
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("r"));
    EXPECT_EQ(root->prefixForNamespace(QStringLiteral("urn:a"), QStringLiteral("xl")), QStringLiteral("xl"));
    EXPECT_EQ(root->prefixForNamespace(QStringLiteral("urn:b"), QStringLiteral("xl")), QStringLiteral("ns1"));
    EXPECT_EQ(root->prefixForNamespace(QStringLiteral("urn:c"), QString()), QStringLiteral("ns2"));
    // A namespace keeps its document-wide prefix; a child sees its parent's declaration.
    auto child = root->openElement(QStringLiteral("c"), QStringLiteral("urn:b"));
    child->addAttribute(QStringLiteral("href"), QStringLiteral("urn:a"), QStringLiteral("#x"));
    root->close();
    // Once a start tag is written, nothing can be declared on it any more.
    EXPECT_TRUE(root->prefixForNamespace(QStringLiteral("urn:d"), QString()).isNull());
    EXPECT_EQ(textOf(*sink), QStringLiteral("<r xmlns:xl=\"urn:a\" xmlns:ns1=\"urn:b\" xmlns:ns2=\"urn:c\">"
                                            "<ns1:c xl:href=\"#x\"/></r>"));
}

TEST(XMLMaker, DefaultNamespaceIsDeclaredOnceAndBindingsStayWithTheirElement)
{
    const QString svg = QStringLiteral("http://www.w3.org/2000/svg");
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("svg"), svg, svg);
    auto first = root->openElement(QStringLiteral("g"), svg, svg);
    first->prefixForNamespace(QStringLiteral("urn:x"), QStringLiteral("x"));
    first->close();
    // The sibling does not see the first child's binding: it declares the namespace itself.
    auto second = root->openElement(QStringLiteral("g"), QStringLiteral("urn:x"));
    second->close();
    root->close();
    EXPECT_EQ(textOf(*sink), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><g xmlns:x=\"urn:x\"/>"
                                            "<x:g xmlns:x=\"urn:x\"/></svg>"));
}

TEST(XMLMaker, EscapingGivesWellFormedXMLForAnyText)
{
    struct Case {
        QString value;
        QString attribute; // as written, with its quotes
    };
    const Case cases[] = {
        {QStringLiteral("it's \"so\""), QStringLiteral("\"it's &quot;so&quot;\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("'say \"hi\"'")},
        {QStringLiteral("a&b"), QStringLiteral("\"a&amp;b\"")},
        {QStringLiteral("a<b>c"), QStringLiteral("\"a&lt;b>c\"")},
        {QStringLiteral("bell\x07 and\x1b escape"), QStringLiteral("\"bell and escape\"")},
        {QStringView(u"lone\xD800 half, pair \xD83D\xDE00").toString(), QStringView(u"\"lone half, pair \xD83D\xDE00\"").toString()},
        {QStringView(u"plain \x00E9\tx").toString(), QStringView(u"\"plain \x00E9\tx\"").toString()},
    };
    for (const Case& c : cases) {
        auto sink = makeRef<XMLCFXMLTreeSink>();
        auto root = sink->openElement(QStringLiteral("r"));
        root->addAttribute(QStringLiteral("v"), c.value);
        root->addString(c.value);
        root->addComment(c.value + QStringLiteral("--x-"));
        root->close();
        const QString xml = textOf(*sink);
        EXPECT_TRUE(xml.startsWith(QStringLiteral("<r v=") + c.attribute + QLatin1Char('>'))) << qPrintable(xml);
        EXPECT_TRUE(isWellFormed(xml)) << qPrintable(xml);
    }

    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("r"));
    root->addString(QStringLiteral("1 < 2 & 3 > 2"));
    root->addComment(QStringLiteral("1 < 2 & 3 > 2"));
    root->close();
    EXPECT_EQ(textOf(*sink), QStringLiteral("<r>1 &lt; 2 &amp; 3 &gt; 2<!--1 &lt; 2 &amp; 3 &gt; 2--></r>"));
}

TEST(XMLMaker, SinkOnAnExistingTreeReusesItsAncestorsDeclarations)
{
    const QString svg = QStringLiteral("http://www.w3.org/2000/svg");
    const QString xlink = QStringLiteral("http://www.w3.org/1999/xlink");
    auto document = makeRef<XMLCFXMLTreeSink>();
    document->addXMLDeclaration();
    document->addDoctype(QStringLiteral("svg"), QStringLiteral("-//W3C//DTD SVG 1.1//EN"),
                         QStringLiteral("http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"));
    auto root = document->openElement(QStringLiteral("svg"), svg, svg);
    root->prefixForNamespace(xlink, QStringLiteral("xl"));
    auto defs = root->openElement(QStringLiteral("defs"), svg, svg);
    defs->addEOL(); // the start tag is written: the tree has the node now

    auto definitions = makeRef<XMLCFXMLTreeSink>(
        document->currentTreeNode()->parent()->sharedChild(document->currentTreeNode()));
    definitions->learnAncestralNamespaces();
    auto gradient = definitions->openElement(QStringLiteral("linearGradient"), svg, svg);
    gradient->addAttribute(QStringLiteral("href"), xlink, QStringLiteral("#a"));
    gradient->close();
    definitions->close();

    defs->close();
    root->openElement(QStringLiteral("rect"), svg, svg)->close();
    root->close();
    EXPECT_EQ(textOf(*document),
              QStringLiteral("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                             "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xl=\"http://www.w3.org/1999/xlink\">"
                             "<defs>\n<linearGradient xl:href=\"#a\"/></defs><rect/></svg>"));
}

TEST(XMLMaker, CallerErrorsRaiseWithBothNames)
{
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("outer"));
    root->openElement(QStringLiteral("inner"));
    const auto reasonOf = [](auto&& call) {
        try {
            call();
        } catch (const KBException& e) {
            EXPECT_EQ(e.name(), NSGenericException);
            return e.reason();
        }
        return QString();
    };
    const QString content = reasonOf([&] { root->addString(QStringLiteral("x")); });
    EXPECT_TRUE(content.contains(QStringLiteral("outer")) && content.contains(QStringLiteral("<inner>")))
        << qPrintable(content);
    const QString second = reasonOf([&] { root->openElement(QStringLiteral("next")); });
    EXPECT_TRUE(second.contains(QStringLiteral("old=<inner>")) && second.contains(QStringLiteral("new=<next>")))
        << qPrintable(second);
    sink->close();
    EXPECT_EQ(QString::fromUtf8(sink->xmlData()), QStringLiteral("<outer><inner/></outer>"));
    EXPECT_THROW(sink->addEOL(), KBException);

    // The abstract sink has no destination of its own.
    auto bare = makeRef<XMLSink>();
    EXPECT_THROW(bare->openElement(QStringLiteral("x")), std::logic_error);
}

// Names, values and texts reach the tree as UTF-8 in whichever string kind the caller has, and
// the escaping works on those bytes: every special byte and every length of UTF-8 sequence.
TEST(XMLMaker, EscapingOnUTF8BytesKeepsEveryCharacterXMLCanCarry)
{
    struct Case {
        QString value;
        const char* attribute; // as written, with its quotes
        const char* text;
        // The value as UTF-8 where it is not the value's own (which has no lone halves).
        const char* utf8 = nullptr;
    };
    const Case cases[] = {
        {QStringLiteral("&<>\"'"), "\"&amp;&lt;>&quot;'\"", "&amp;&lt;&gt;\"'"},
        {QStringLiteral("a\"b"), "'a\"b'", "a\"b"},
        {QStringLiteral("a'b"), "\"a'b\"", "a'b"},
        {QStringLiteral("\t\n\r"), "\"\t\n\r\"", "\t\n\r"},
        // Two-, three- and four-byte sequences stay; the two non-characters and lone halves go.
        {QStringView(u"\x00E9\x20AC\xD83D\xDE00\xFFFD\xD7FF\xE000").toString(),
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xED\x9F\xBF\xEE\x80\x80\"",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xED\x9F\xBF\xEE\x80\x80"},
        {QStringView(u"x\xFFFEy\xFFFFz\xDC00!\xD800").toString(), "\"xyz!\"", "xyz!",
         "x\xEF\xBF\xBEy\xEF\xBF\xBFz\xED\xB0\x80!\xED\xA0\x80"},
        {QStringView(u"\x0001\x001F&\x007F").toString(), "\"&amp;\x7F\"", "&amp;\x7F"},
    };
    for (const Case& c : cases) {
        const QByteArray utf8 = c.utf8 ? QByteArray(c.utf8) : c.value.toUtf8();
        for (int kind = 0; kind < 2; ++kind) {
            auto sink = makeRef<XMLCFXMLTreeSink>();
            auto root = sink->openElement(QStringLiteral("r"));
            if (kind == 0) {
                root->addAttribute(QStringLiteral("v"), c.value);
                root->addString(c.value);
            } else {
                root->addAttribute("v", QUtf8StringView(utf8));
                root->addString(QUtf8StringView(utf8));
            }
            root->close();
            sink->close();
            EXPECT_EQ(sink->xmlData(), QByteArray("<r v=") + c.attribute + '>' + c.text + "</r>")
                << qPrintable(c.value.toHtmlEscaped()) << " kind " << kind;
            EXPECT_TRUE(isWellFormed(QString::fromUtf8(sink->xmlData())));
        }
    }

    // Latin-1 text past ASCII, and names past ASCII, are written as UTF-8.
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringView(u"caf\x00E9").toString());
    root->addAttribute(QLatin1StringView("na\xEFve"), QLatin1StringView("d\xE9j\xE0"));
    root->addComment(QLatin1StringView("\xA0--\xFF-"));
    root->close();
    sink->close();
    EXPECT_EQ(sink->xmlData(), QByteArray("<caf\xC3\xA9 na\xC3\xAFve=\"d\xC3\xA9j\xC3\xA0\"><!--\xC2\xA0- -\xC3\xBF- --></caf\xC3\xA9>"));
}

// Attributes of plain ASCII are put together whole when they are short: every string kind, and
// lengths on both sides of that, give the same bytes; a last character past ASCII still encodes.
TEST(XMLMaker, PlainAttributesOfAnyStringKindAndLengthAreWrittenAlike)
{
    for (const qsizetype length : {0, 1, 60, 61, 62, 63, 123, 124, 125, 200}) {
        for (const char last : {'a', '\xE9'}) {
            const QByteArray name(length / 2 + 1, 'n');
            QByteArray value(length, 'v');
            if (length > 0)
                value.back() = last;
            const QString value16 = QString::fromLatin1(value);
            const QByteArray expected = "<r " + name + "=\"" + value16.toUtf8() + "\"/>";
            for (int kind = 0; kind < 3; ++kind) {
                auto sink = makeRef<XMLCFXMLTreeSink>();
                auto root = sink->openElement(QStringLiteral("r"));
                const QUtf8StringView name8(name.constData(), name.size());
                const QByteArray value8 = value16.toUtf8();
                if (kind == 0)
                    root->addAttribute(QString::fromLatin1(name), value16);
                else if (kind == 1)
                    root->addAttribute(QLatin1StringView(name), QLatin1StringView(value));
                else
                    root->addAttribute(name8, QUtf8StringView(value8.constData(), value8.size()));
                root->close();
                sink->close();
                EXPECT_EQ(sink->xmlData(), expected) << "length " << length << " kind " << kind << " last " << int(uchar(last));
            }
        }
    }
}

// Texts are escaped as they are narrowed while they are ASCII, a piece at a time: entities and left
// out controls across the pieces' ends, and a last character past ASCII, give the bytes of the
// UTF-8 path.
TEST(XMLMaker, TextsOfAnyStringKindAndLengthAreWrittenAlike)
{
    for (const qsizetype length : {1, 120, 123, 124, 125, 126, 127, 128, 129, 300}) {
        for (const char16_t last : {u'a', u'&', u'\x01', u'\x00E9'}) {
            QString text;
            for (qsizetype i = 0; i + 1 < length; ++i)
                text += QChar(i % 7 == 3 ? u'<' : i % 11 == 5 ? u'\x02' : u'x');
            text += QChar(last);
            const QByteArray utf8 = text.toUtf8();
            QByteArray written[2];
            for (int kind = 0; kind < 2; ++kind) {
                auto sink = makeRef<XMLCFXMLTreeSink>();
                auto root = sink->openElement(QStringLiteral("r"));
                if (kind == 0)
                    root->addString(text);
                else
                    root->addString(QUtf8StringView(utf8));
                root->close();
                sink->close();
                written[kind] = sink->xmlData();
            }
            EXPECT_EQ(written[0], written[1]) << "length " << length << " last " << int(last);
            EXPECT_EQ(written[0].count("&lt;"), text.count(QLatin1Char('<')));
            EXPECT_FALSE(written[0].contains('\x02'));
        }
    }
}

// Whatever a document holds, a parser reads back exactly the characters XML can carry.
TEST(XMLMaker, EveryCharacterReadsBackThroughAParser)
{
    QString all;
    for (char16_t unit = 1; unit < 0x100; ++unit)
        all += QChar(unit);
    all += QStringView(u"\x0394\x20AC\xFFFD\xFFFE\xFFFF\xD83D\xDE00\xDBFF");
    QString carried;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t unit = all.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < all.size() && all.at(i + 1).isLowSurrogate()) {
            carried += all.mid(i++, 2);
        } else if ((unit >= 0x20 || unit == 0x9 || unit == 0xA || unit == 0xD) && unit != 0xFFFE && unit != 0xFFFF
                   && !QChar::isSurrogate(unit)) {
            carried += QChar(unit);
        }
    }
    auto sink = makeRef<XMLCFXMLTreeSink>();
    auto root = sink->openElement(QStringLiteral("r"));
    root->addAttribute(QStringLiteral("v"), all);
    root->addString(all);
    root->addComment(all);
    root->close();
    sink->close();
    QXmlStreamReader reader(sink->xmlData());
    ASSERT_TRUE(reader.readNextStartElement());
    // A parser reads a return as a line end, and white space in an attribute value as spaces.
    QString spaced = carried;
    spaced.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    spaced.replace(QLatin1Char('\r'), QLatin1Char(' '));
    EXPECT_EQ(reader.attributes().value(QStringLiteral("v")).toString(), spaced);
    QString text;
    while (reader.readNext() == QXmlStreamReader::Characters)
        text += reader.text();
    EXPECT_EQ(text, QString(carried).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    EXPECT_EQ(reader.tokenType(), QXmlStreamReader::Comment);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
}

// The document's sink and the definitions' sink write into one tree in turns: an element of one
// keeps its pending attributes, in order, while the other writes whole elements.
TEST(XMLMaker, TwoSinksOnOneTreeKeepEachElementsAttributes)
{
    const QString svg = QStringLiteral("http://www.w3.org/2000/svg");
    const QString odd = QStringLiteral("urn:a&b<c");
    auto document = makeRef<XMLCFXMLTreeSink>();
    auto root = document->openElement(QStringLiteral("svg"), svg, svg);
    root->prefixForNamespace(odd, QStringLiteral("o"));
    auto defs = root->openElement(QStringLiteral("defs"));
    defs->addString(QString());
    defs->close();
    XMLTreeNode* rootNode = document->currentTreeNode();
    auto definitions = makeRef<XMLCFXMLTreeSink>(rootNode->sharedChild(rootNode->lastChild()));
    definitions->learnAncestralNamespaces();

    auto shape = root->openElement(QStringLiteral("path"));
    shape->addAttribute("d", "M 0 0");
    auto marker = definitions->openElement(QStringLiteral("marker"), svg, svg);
    marker->addAttribute(QStringLiteral("id"), QStringLiteral("m"));
    // Learnt from the ancestor as declared, not as escaped: no second declaration.
    marker->addAttribute(QStringLiteral("k"), odd, QStringLiteral("1"));
    marker->openElement(QStringLiteral("g"))->addAttribute("fill", "none");
    marker->openChild()->close();
    marker->close();
    shape->addAttribute("marker-end", "url(#m)");
    shape->close();
    definitions->close();
    root->close();
    document->close();
    EXPECT_EQ(document->xmlData(), QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:o=\"urn:a&amp;b&lt;c\">"
                                              "<defs><marker id=\"m\" o:k=\"1\"><g fill=\"none\"/></marker></defs>"
                                              "<path d=\"M 0 0\" marker-end=\"url(#m)\"/></svg>"));
    // The nodes handed out keep the tree: the definitions' node outlives both sinks.
    const std::shared_ptr<XMLTreeNode> kept = rootNode->sharedChild(rootNode->firstChild());
    definitions = {};
    document = {};
    root = {};
    defs = {};
    shape = {};
    marker = {};
    EXPECT_EQ(kept->name(), QStringLiteral("defs"));
    EXPECT_EQ(kept->xmlData(), QByteArray("<defs><marker id=\"m\" o:k=\"1\"><g fill=\"none\"/></marker></defs>"));
    EXPECT_FALSE(kept->sharedChild(kept.get()));
}
