// The old ASCII text of property lists: what it writes reads back through the property-list
// reader as the same tree with every scalar a string, whatever the strings hold.
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListOpenStepWriter.h"

#include <QVariant>

#include <gtest/gtest.h>

// Writes one tree as old ASCII text, checks that the text is pure ASCII, reads it back and
// compares it with a second tree in which numbers and flags have become strings.
TEST(PropertyListOpenStepWriter, WhatItWritesReadsBackWithScalarsAsText)
{
    // The "needs quotes" value holds a quote, a backslash, a newline, a tab and the form's own
    // delimiters, so leaving one of them unescaped would change the tree. The data is given its
    // length of 3 because its first byte is zero, where a plain C string would end.
    const QVariantMap written{
        {QStringLiteral("bare"), QStringLiteral("Helvetica-Bold")},
        {QStringLiteral("needs quotes"), QStringLiteral("a \"quoted\" \\ line\nand\ttab; {x} = (y)")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("accents"), QStringLiteral("Caf\u00e9 \u2192 \U0001F600")},
        {QStringLiteral("number"), 2.5},
        {QStringLiteral("integer"), qint64(-7)},
        {QStringLiteral("flag"), true},
        {QStringLiteral("data"), QByteArray("\x00\x01\xfe", 3)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("{0.5, 0}"), QVariantList{}, QVariantMap{}}},
    };
    const QString text = PropertyList::openStepText(written);
    for (QChar c : text)
        ASSERT_LT(c.unicode(), 0x80) << "the text is ASCII";
    // The format starts as XML, which is wrong here, so the later check passes only if the reader
    // sets it.
    KMError error;
    PropertyList::Format format = PropertyList::Format::XML;
    const QVariantMap read = PropertyList::read(text.toUtf8(), &error, &format).toMap();
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(format, PropertyList::Format::OpenStep);
    const QVariantMap expected{
        {QStringLiteral("bare"), QStringLiteral("Helvetica-Bold")},
        {QStringLiteral("needs quotes"), written.value(QStringLiteral("needs quotes"))},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("accents"), written.value(QStringLiteral("accents"))},
        {QStringLiteral("number"), QStringLiteral("2.5")},
        {QStringLiteral("integer"), QStringLiteral("-7")},
        {QStringLiteral("flag"), QStringLiteral("1")},
        {QStringLiteral("data"), QByteArray("\x00\x01\xfe", 3)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("{0.5, 0}"), QVariantList{}, QVariantMap{}}},
    };
    // Comparing key by key lets a failure name its key. A missing key reads as an invalid variant
    // and fails here, and the size check below catches extra keys.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(read.size(), expected.size());
}
