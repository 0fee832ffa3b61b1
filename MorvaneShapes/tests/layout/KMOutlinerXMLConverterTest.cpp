// The outliner document reader: columns with the note and outline columns, items with their
// cells and notes, plain text with entity elements, what the writer of the export makes, and the
// documents it refuses (entities, too large, not well-formed).
#include "layout/KMOutlinerXMLConverter.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each call builds its own converter, so no state can pass from one document to the next. A
// refused document shows up here only as an empty map, which is what the refusal test looks for.
QVariantMap readOutline(const QByteArray& xml)
{
    KMOutlinerXMLConverter converter;
    return converter.loadXMLRepresentation(xml);
}

// Wraps the text as one paragraph with one run. The text goes in unescaped, so a caller must pass
// markup characters already escaped.
QByteArray textValue(const char* text)
{
    return QByteArray("<text><p><run><lit>") + text + "</lit></run></p></text>";
}

} // namespace

TEST(OutlinerXMLConverter, NoteColumnFirstIsNumberedLastAndNotesEndTheCells)
{
    // The note column stands first in the document but is numbered after the others: "Topic"
    // becomes 0, the number column 1 and the note column 2. The first item fills both ordinary
    // columns and has a note; its two children sit in separate "children" elements.
    const QByteArray xml = "<outline><columns>"
                           "<column is-note-column=\"yes\" type=\"text\"/>"
                           "<column is-outline-column=\"yes\" type=\"text\"><title>" + textValue("Topic") + "</title></column>"
                           "<column type=\"number\" summary=\"sum\"/>"
                           "</columns><root>"
                           "<item><values>" + textValue("one") + "<number>42</number></values>"
                           "<note>" + textValue("remember") + "</note>"
                           "<children><item><values>" + textValue("two") + "</values></item></children>"
                           "<children><item/></children></item>"
                           "</root></outline>";
    const QVariantMap outline = readOutline(xml);
    EXPECT_EQ(outline.value(QStringLiteral("Version")).toInt(), 5);
    EXPECT_EQ(outline.value(QStringLiteral("OutlineColumn")).toString(), QStringLiteral("0"));
    EXPECT_EQ(outline.value(QStringLiteral("NoteColumn")).toString(), QStringLiteral("2"));
    const QVariantList columns = outline.value(QStringLiteral("Columns")).toList();
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns.at(0).toMap().value(QStringLiteral("Title")).toString(), QStringLiteral("Topic"));
    EXPECT_EQ(columns.at(1).toMap().value(QStringLiteral("summary")).toString(), QStringLiteral("sum"));
    // Comparing the whole map also proves what is absent: a column without a title or summary gets
    // no key for them, and the note flag is not copied in.
    EXPECT_EQ(columns.at(2).toMap(), (QVariantMap{{QStringLiteral("Identifier"), QStringLiteral("2")}, {QStringLiteral("Type"), QStringLiteral("text")}}));
    const QVariantList items = outline.value(QStringLiteral("Root Item")).toMap().value(QStringLiteral("Children")).toList();
    ASSERT_EQ(items.size(), 1);
    const QVariantMap first = items.first().toMap();
    // The values fill positions 0 and 1, so the note lands at 2, the index that "NoteColumn"
    // reports.
    EXPECT_EQ(first.value(QStringLiteral("Cols")).toList(), (QVariantList{QStringLiteral("one"), QStringLiteral("42"), QStringLiteral("remember")}));
    const QVariantList children = first.value(QStringLiteral("Children")).toList();
    // Both "children" elements feed one list, in document order.
    ASSERT_EQ(children.size(), 2);
    // This item gives one value although there are two ordinary columns. The missing number cell
    // is not filled in, so the empty note follows "two" directly and the list has two entries, not
    // three.
    EXPECT_EQ(children.at(0).toMap().value(QStringLiteral("Cols")).toList(), (QVariantList{QStringLiteral("two"), QString()}))
        << "an item without a note ends with the empty string";
    EXPECT_FALSE(children.at(1).toMap().contains(QStringLiteral("Cols"))) << "no values, no cells";
}

TEST(OutlinerXMLConverter, PlainTextJoinsParagraphsAndReadsOnlyEntityElementsAsCharacters)
{
    // Hexadecimal 41 and decimal 65 are the same character, "A". A "#x" without digits gives a
    // string holding one null character, which is not an empty string. 110000 is one past the last
    // Unicode code point, 10FFFF, so that name comes back unchanged, as does an unknown name such
    // as "plain".
    const struct {
        QString name;
        QString expected;
    } entities[] = {
        {QStringLiteral("#x41"), QStringLiteral("A")}, {QStringLiteral("#65"), QStringLiteral("A")},
        {QStringLiteral("lt"), QStringLiteral("<")},   {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("#x"), QString(QChar(0))},     {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("#x110000"), QStringLiteral("#x110000")},
    };
    for (const auto& e : entities)
        EXPECT_EQ(KMOutlinerXMLConverter::stringForEntityName(e.name), e.expected) << qPrintable(e.name);
    // Entity elements inside "lit" are characters; a text or an attachment name that merely
    // spells an entity name is what the topic says.
    const QByteArray xml = "<outline><root>"
                           "<item><values><text><p><run><lit>a</lit></run></p><p><run><lit>b<lt/>&amp;</lit></run>"
                           "<run><lit><cell name=\"c\"/></lit></run>"
                           "<run><style><value>ignored</value></style><lit>d</lit></run></p></text></values></item>"
                           "<item><values><text><p><run><lit>amp</lit></run><run><lit>#65</lit></run>"
                           "<run><lit><cell name=\"lt\"/></lit></run></p></text></values></item>"
                           "</root></outline>";
    const QVariantList items = readOutline(xml).value(QStringLiteral("Root Item")).toMap().value(QStringLiteral("Children")).toList();
    ASSERT_EQ(items.size(), 2);
    // The pieces join without separators, even across the paragraph break: "a", then "b" with "<"
    // from the element and "&" from the parser's own escape, then the cell's name "c", then "d".
    // The style's value is left out. This document declares no note column, so no empty string
    // follows the single cell.
    EXPECT_EQ(items.at(0).toMap().value(QStringLiteral("Cols")).toList(), QVariantList{QStringLiteral("ab<&cd")});
    EXPECT_EQ(items.at(1).toMap().value(QStringLiteral("Cols")).toList(), QVariantList{QStringLiteral("amp#65lt")});
}

TEST(OutlinerXMLConverter, RefusesEntitiesOversizeAndBrokenDocuments)
{
    // The first two documents only declare an entity and never use it, so the declaration alone is
    // enough for refusal. The others are wrongly nested, empty, and one byte over the size limit.
    const QByteArray refused[] = {
        R"(<?xml version="1.0"?><!DOCTYPE outline [<!ENTITY x SYSTEM "file:///etc/hostname">]><outline><root/></outline>)",
        R"(<?xml version="1.0"?><!DOCTYPE outline [<!ENTITY a "aa">]><outline><root/></outline>)",
        "<outline><root><item></outline>",
        "",
        QByteArray(KMOutlinerXMLConverter::kMaximumDocumentBytes + 1, ' '),
    };
    // Only the first 80 bytes go into the failure message, which keeps the oversized document out
    // of the test log.
    for (const QByteArray& xml : refused)
        EXPECT_TRUE(readOutline(xml).isEmpty()) << xml.left(80).constData();
    // A document type that names an outside DTD is read without fetching it.
    const QVariantMap outline = readOutline(R"(<?xml version="1.0"?><!DOCTYPE outline PUBLIC "-//x//y" "http://192.0.2.1/none.dtd">)"
                                            "<outline><root><item/></root></outline>");
    // An item with no content at all still counts as a child, so a size of one shows that the body
    // was read.
    EXPECT_EQ(outline.value(QStringLiteral("Root Item")).toMap().value(QStringLiteral("Children")).toList().size(), 1);
}
