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
