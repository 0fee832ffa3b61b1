// Outliner documents: the columns, the item tree, rich text runs with their font styles, notes,
// background colours, links and table cells, each document checked by xmllint as well.
#include "export/KMKytoOutlinerExportFilter.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextTableBlock.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/UndoManager.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/KMOutlinerFormat.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// xmllint's complaints about the document (empty when it is well-formed), never fetching the DTD.
QString xmllintErrors(const QByteArray& document)
{
    // The folder and the file in it are deleted when the function returns, by which time xmllint
    // has finished.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("contents.xml"));
    QFile file(path);
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
    // can't be used in a function that returns a string.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    EXPECT_TRUE(lint.waitForFinished(30000));
    // Only the exit code decides. On failure the document is appended to the complaints, so the
    // failed comparison prints both together.
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + QString::fromUtf8(document);
}

// Fixture with a document, its first canvas and the filter. Tests place shapes with shape(),
// arrange them into a tree with node() and pass the roots to dataForNodes(). The canvas has to
// keep the shapes alive, since shape() returns a bare pointer.
struct Outline {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    KMKytoOutlinerExportFilter filter;

    ShapedGraphic* shape(const AttributedString& text)
    {
        Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
        // Shapes made here share the same bounds, so the nesting in the output can only come from
        // the nodes and not from where the shapes lie.
        graphic->reallySetBounds(QRectF(10, 10, 80, 30));
        canvas->addGraphicToFirstVisibleUnlockedLayer(graphic);
        UndoManager* undo = document->undoManager();
        // Undo is off just for the text edit and on again afterwards, so the two calls have to
        // stay paired.
        undo->disableUndoRegistration();
        graphic->textArea()->setContents(text);
        undo->enableUndoRegistration();
        return graphic.get();
    }
    static Ref<KMOutlineNode> node(Graphic* graphic, const QList<Ref<KMOutlineNode>>& children = {})
    {
        // Children are passed in ready made, so a tree is built from the leaves up: the inner
        // node() calls run before the outer one.
        const Ref<KMOutlineNode> made = makeRef<KMOutlineNode>(graphic);
        made->setChildren(children);
        return made;
    }
    // The document of one item showing text; checked by xmllint on the way.
    QString itemOf(const AttributedString& text)
    {
        const QByteArray data = filter.dataForNodes({node(shape(text))});
        EXPECT_EQ(xmllintErrors(data), QString());
        const QString xml = QString::fromUtf8(data);
        const qsizetype root = xml.indexOf(QStringLiteral("<root>"));
        // Cuts off the columns, whose titles contain runs and lit elements too and could otherwise
        // satisfy a check meant for the item. Without a root start tag the whole document is
        // returned, so that the failure message shows it.
        return root < 0 ? xml : xml.mid(root);
    }
};

// Adds the font to a copy of the given attributes; a font already among them is replaced.
TextAttributes inFont(const char* name, qreal size, TextAttributes more = {})
{
    more.insert(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QString::fromLatin1(name), size)));
    return more;
}

} // namespace

TEST(KMKytoOutlinerExportFilter, AnEmptyListGivesBothColumnsAndAnEmptyRoot)
{
    Outline f;
    const QByteArray data = f.filter.dataForNodes({});
    EXPECT_EQ(xmllintErrors(data), QString());
    const QString xml = QString::fromUtf8(data);
    // Pins the prologue up to the opening of the columns; the identifiers come from the format's
    // own constants, so they aren't spelled out a second time here.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE outline PUBLIC \"%1\" \"%2\">\n"
                                              "<outline xmlns=\"%3\"><columns>")
                                   .arg(QLatin1String(KMOutlinerFormat::KMOutlinerDTDPublicIdentifier),
                                        QLatin1String(KMOutlinerFormat::KMOutlinerDTDSystemIdentifier),
                                        QLatin1String(KMOutlinerFormat::KMOutlinerNamespace))))
        << xml.toStdString();
    // Compared as one string, so the order of attributes and of the two columns counts as well.
    // The note column has an empty run for its title, and the closing part shows that an empty
    // list gives a self-closed root.
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<column is-outline-column=\"no\" id=\":0\" is-note-column=\"yes\" maximum-width=\"1000000\" minimum-width=\"13\" "
        "prints=\"yes\" sort=\"none\" status-sort=\"none\" text-export-width=\"40\" width=\"100\" type=\"text\">"
        "<title><text><p><run/></p></text></title></column>"
        "<column is-outline-column=\"yes\" id=\":1\" is-note-column=\"no\" maximum-width=\"1000000\" minimum-width=\"13\" "
        "prints=\"yes\" sort=\"none\" status-sort=\"none\" text-export-width=\"40\" width=\"200\" type=\"text\">"
        "<title><text><p><run><lit>Title</lit></run></p></text></title></column></columns><root/></outline>")))
        << xml.toStdString();
}

TEST(KMKytoOutlinerExportFilter, EachChildHasAChildrenElementOfItsOwn)
{
    Outline f;
    const Ref<KMOutlineNode> tree = Outline::node(f.shape(AttributedString("parent")),
                                                  {Outline::node(f.shape(AttributedString("one"))), Outline::node(f.shape(AttributedString("two")))});
    const QByteArray data = f.filter.dataForNodes({tree});
    EXPECT_EQ(xmllintErrors(data), QString());
    const QString xml = QString::fromUtf8(data);
    // The same start tag serves parent and leaves, so counting it counts the items: one parent and
    // two children.
    const QString item = QStringLiteral("<item children-are-sections=\"no\" expanded=\"yes\" state=\"unchecked\">");
    EXPECT_EQ(xml.count(item), 3);
    // Two children elements for two children, not one shared by both. The leaves write none, or
    // the count would be higher.
    EXPECT_EQ(xml.count(QStringLiteral("<children>")), 2);
    EXPECT_TRUE(xml.contains(QStringLiteral("<lit>parent</lit></run></p></text></values><children>") + item)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<lit>one</lit></run></p></text></values></item></children><children>") + item));
    // The closing tags after the last text end, in turn, the second child, its children element,
    // the parent and the root.
    EXPECT_TRUE(xml.contains(QStringLiteral("<lit>two</lit></run></p></text></values></item></children></item></root>")));
}

TEST(KMKytoOutlinerExportFilter, RunsWriteTheirFontStyleUnlessPlain)
{
    const Color black = Color::colorWithCalibratedRed(0, 0, 0, 1);
    // Helvetica 12 without a colour counts as plain and gets no style, yet the same font in
    // explicit black is written in full. A font that differs from plain but has no colour gets an
    // empty font-fill, as the italic row shows. A colour without any font gives no style at all.
    const struct {
        const char* name;
        // Underline values are flags joined with a bitwise or. One number such as double, dash-dot
        // and by word comes out as three separate keys: style, pattern and affinity.
        TextAttributes attributes;
        QStringList expected;   // fragments of the run
        // Fragments that must not appear. The strikethrough row lists underline here, since both
        // attributes use the same flag constants and must not end up under each other's keys.
        QStringList absent;
    } cases[] = {
        {"Helvetica 12 without colour", inFont("Helvetica", 12), {"<run><lit>x</lit></run>"}, {"<run><style>"}},
        {"the same in black",
         inFont("Helvetica", 12, {{NSForegroundColorAttributeName, QVariant::fromValue(black)}}),
         {"<run><style><value key=\"font-family\">Helvetica</value><value key=\"font-size\">12.000000</value>"
          "<value key=\"font-fill\"><color space=\"rgb\" r=\"0\" g=\"0\" b=\"0\" a=\"1\"/></value></style><lit>x</lit></run>"},
         {"font-weight", "font-italic"}},
        {"bold is written at the bold weight", inFont("Helvetica-Bold", 12), {"<value key=\"font-weight\">9.000000</value>"}, {}},
        {"italic", inFont("Helvetica-Oblique", 14), {"<value key=\"font-size\">14.000000</value>", "<value key=\"font-italic\">yes</value>", "<value key=\"font-fill\"/>"}, {}},
        {"double dash-dot underline by word",
         inFont("Helvetica", 12, {{NSUnderlineStyleAttributeName, NSUnderlineStyleDouble | NSUnderlinePatternDashDot | NSUnderlineByWordMask},
                                  {NSUnderlineColorAttributeName, QVariant::fromValue(black)}}),
         {"<value key=\"underline-style\">double</value><value key=\"underline-color\"><color space=\"rgb\" r=\"0\" g=\"0\" b=\"0\" a=\"1\"/>"
          "</value><value key=\"underline-affinity\">by word</value><value key=\"underline-pattern\">dash dot</value>"},
         {}},
        {"thick dotted strikethrough",
         inFont("Helvetica", 12, {{NSStrikethroughStyleAttributeName, NSUnderlineStyleThick | NSUnderlinePatternDot}}),
         {"<value key=\"strikethrough-style\">thick</value><value key=\"strikethrough-pattern\">dot</value>"},
         {"underline"}},
        {"shadow and kerning",
         inFont("Helvetica", 12, {{NSShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(3, -1.5), 2, Qt::red))},
                                  {NSKernAttributeName, 0.5}}),
         {"<value key=\"shadow-color\"><color space=\"rgb\" r=\"1\" g=\"0\" b=\"0\" a=\"1\"/></value>"
          "<value key=\"shadow-offset\">{3, -1.5}</value><value key=\"shadow-radius\">2.000000</value>"
          "<value key=\"kerning-adjust\">0.500000</value>"},
         {}},
        {"no font, no style", {{NSForegroundColorAttributeName, QVariant::fromValue(black)}}, {"<run><lit>x</lit></run>"}, {"<run><style>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so the item under test is the only one in its document.
        Outline f;
        const QString xml = f.itemOf(AttributedString(QStringLiteral("x"), c.attributes));
        for (const QString& fragment : c.expected)
            EXPECT_TRUE(xml.contains(fragment)) << xml.toStdString();
        for (const QString& fragment : c.absent)
            EXPECT_FALSE(xml.contains(fragment)) << xml.toStdString();
    }
}

TEST(KMKytoOutlinerExportFilter, LitKeepsTheTextExactlyAndLinksBecomeCells)
{
    Outline f;
    // Leading spaces, the line break and the tab have to survive. Angle brackets and the ampersand
    // are escaped, while quotes may stay as they are in element text. The final control character
    // isn't allowed in XML 1.0 and has to be dropped.
    AttributedString text(QStringLiteral("  a <b> & \"c\"\n\tend\x01"), inFont("Helvetica", 12));
    // The link makes this a run of its own. Its text moves into the cell's name attribute, so the
    // ampersand has to be escaped there just as in the address.
    text.appendAttributedString(AttributedString(QStringLiteral("here & there"),
                                                 inFont("Helvetica", 12, {{NSLinkAttributeName, QUrl(QStringLiteral("https://example.org/?a=1&b=2"))}})));
    const QString xml = f.itemOf(text);
    // The closing tag directly after the last word shows that the control character is gone and
    // nothing was put in its place.
    EXPECT_TRUE(xml.contains(QStringLiteral("<lit>  a &lt;b&gt; &amp; \"c\"\n\tend</lit>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<lit><cell href=\"https://example.org/?a=1&amp;b=2\" name=\"here &amp; there\"/></lit>")))
        << xml.toStdString();
}

TEST(KMKytoOutlinerExportFilter, CellsBeforeTheLastColumnEndInATab)
{
    Outline f;
    AttributedString row;
    // The first cell has line breaks on both sides, the second none, the third one at its end.
    // Expected are a and b with a tab each, their line breaks removed, and c with its line break
    // kept.
    const char* letters[] = {"\na\n", "b", "c\n"};
    for (int column = 0; column < 3; ++column) {
        // The column runs from 0 to 2 against a count of 3, so only the third cell is the last of
        // its row.
        const QList<TextTableBlock> cell{TextTableBlock{0, 1, column, 1, 3}};
        row.appendAttributedString(AttributedString(QString::fromLatin1(letters[column]),
                                                    inFont("Helvetica", 12, {{NSTextBlocksAttributeName, QVariant::fromValue(cell)}})));
    }
    const QString xml = f.itemOf(row);
    // The three runs are matched as one string, which also shows that they stay separate, in order
    // and without a style.
    EXPECT_TRUE(xml.contains(QStringLiteral("<run><lit>a\t</lit></run><run><lit>b\t</lit></run><run><lit>c\n</lit></run>"))) << xml.toStdString();
}

TEST(KMKytoOutlinerExportFilter, NotesAndFillColourBelongToTheGraphicsRow)
{
    // fillDraws is both the setting and the expectation for the background colour; hasNote is the
    // expectation for the note. The row with three spaces shows that a note is left out only when
    // it is empty, not when it is blank.
    const struct {
        const char* name;
        const char* notes;
        bool fillDraws;
        bool hasNote;
    } cases[] = {
        {"no notes, no fill", "", false, false},
        {"notes of spaces still are notes", "   ", true, true},
        {"notes", "remember", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outline f;
        ShapedGraphic* graphic = f.shape(AttributedString("topic"));
        graphic->setNotes(AttributedString(QString::fromLatin1(c.notes)));
        graphic->style()->fillStyle()->setDraws(c.fillDraws);
        // The colour is set in each row, even where the fill doesn't draw, so the first row shows
        // that an undrawn fill's colour is not exported.
        graphic->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0.5, 0, 1));
        const QByteArray data = f.filter.dataForNodes({Outline::node(graphic)});
        EXPECT_EQ(xmllintErrors(data), QString());
        const QString xml = QString::fromUtf8(data);
        // Comparing contains() with the flag tests presence and absence in one check. The style
        // has to sit directly inside the item, ahead of its values, so the colour covers the row
        // and not a run of text.
        EXPECT_EQ(xml.contains(QStringLiteral("<item children-are-sections=\"no\" expanded=\"yes\" state=\"unchecked\"><style>"
                                              "<value key=\"text-background-color\"><color space=\"rgb\" r=\"1\" g=\"0.5\" b=\"0\" a=\"1\"/></value></style><values>")),
                  c.fillDraws)
            << xml.toStdString();
        // The note follows the values within the same item, and its text is matched with its
        // spaces untouched.
        EXPECT_EQ(xml.contains(QStringLiteral("</values><note expanded=\"no\"><text><p><run><lit>%1</lit>").arg(QLatin1String(c.notes))), c.hasNote)
            << xml.toStdString();
    }
}
