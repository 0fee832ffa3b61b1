#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

// The reader answers exactly what the map answers: keys that share their length and first
// characters, that are prefixes of each other or that differ only past the third character are
// told apart, in a dictionary of a few keys and in one of as many as the reader indexes (where
// keys of one tag crowd together), and a dictionary too large to index is read through the map.
// Keys whose lengths differ by 64 share a bit of the filter that turns most absent keys away.
TEST(KFDictionaryReader, FindsWhatTheMapFinds)
{
    const auto key = [](const char* text) { return QString::fromUtf8(text); };
    const QStringList stored = {key("TextPlacement"), key("TextPlacemenT"), key("Tex"), key("Te"), key(""),
                                key("Text"), key("ID"), key("\u00e9t\u00e9"), key("Shape"),
                                // Lengths 64 apart: one bit of the reader's length filter.
                                QString(66, u'I')};
    const QStringList asked = stored + QStringList{key("TextPlacemen"), key("TextPlacementX"), key("T"),
                                                   key("Textx"), key("ete"), key("Bounds"), key("Shap"),
                                                   QString(66, u'J'), QString(130, u'I')};
    QVariantMap small;
    for (qsizetype i = 0; i < stored.size(); ++i)
        small.insert(stored[i], qint64(i));
    QVariantMap full = small;
    for (int i = 0; full.size() < 32; ++i)
        full.insert(QStringLiteral("Filler%1").arg(i), i);
    QVariantMap large = full;
    for (int i = 0; i < 40; ++i)
        large.insert(QStringLiteral("Extra%1").arg(i), i);
    const QStringList askedOfFull = asked + QStringList{key("Filler0"), key("Filler22"), key("Filler23"),
                                                        key("Filler9"), key("Fillerx")};

    for (const QVariantMap* dictionary : {&small, &full, &large}) {
        const KFDictionaryReader reader(*dictionary);
        for (const QString& name : askedOfFull) {
            // A key built anew, so no lookup can succeed by sharing the stored key's text.
            const QString fresh(name.constData(), name.size());
            const auto it = dictionary->constFind(fresh);
            const QVariant* found = reader.find(fresh);
            ASSERT_EQ(found != nullptr, it != dictionary->cend()) << qPrintable(name) << " of " << dictionary->size();
            if (found) {
                EXPECT_EQ(*found, *it) << qPrintable(name);
            }
            EXPECT_EQ(reader.value(fresh), dictionary->value(fresh)) << qPrintable(name);
        }
    }
}

// Keys that share their tag are compared past it a word at a time, the last word overlapping the
// one before: a key that differs from a stored one in any single character past the third, at
// every length from one unit past the tag to several words, is another key.
TEST(KFDictionaryReader, AKeyDifferingInAnyOneCharacterPastTheTagIsAnother)
{
    for (qsizetype length = 4; length <= 14; ++length) {
        QString stored = QStringLiteral("Abc");
        for (qsizetype i = 3; i < length; ++i)
            stored += QChar(u'd' + char16_t(i));
        const QVariantMap dictionary{{stored, 1}, {QStringLiteral("Other"), 2}};
        const KFDictionaryReader reader(dictionary);
        EXPECT_NE(reader.find(QString(stored.constData(), stored.size())), nullptr) << length;
        for (qsizetype at = 3; at < length; ++at) {
            QString asked(stored.constData(), stored.size());
            asked[at] = QChar(asked[at].unicode() ^ 0x100); // differs in the high byte only
            EXPECT_EQ(reader.find(asked), nullptr) << "length " << length << ", at " << at;
            asked[at] = u'!';
            EXPECT_EQ(reader.find(asked), nullptr) << "length " << length << ", at " << at;
        }
    }
}

// A key's tag keeps only the low bits of its length, so a key of a hostile file can share the tag
// of a short one: neither is taken for the other, nor compared past the shorter's end.
TEST(KFDictionaryReader, KeysWhoseLengthsDifferByTheTagsRangeAreTwoKeys)
{
    const QString shortKey = QStringLiteral("Tex");
    const QString longKey = shortKey + QString(65536, u't');
    for (const auto& [stored, asked] : {std::pair{shortKey, longKey}, std::pair{longKey, shortKey}}) {
        const QVariantMap dictionary{{stored, 1}};
        const KFDictionaryReader reader(dictionary);
        EXPECT_EQ(reader.find(asked), nullptr) << asked.size();
        EXPECT_NE(reader.find(QString(stored.constData(), stored.size())), nullptr) << stored.size();
    }
}

// Every typed reader gives over a reader what it gives over the map, for values of every kind.
TEST(KFDictionaryReader, TypedReadersAgreeWithTheMapForms)
{
    const QVariantMap values{
        {QStringLiteral("text"), QStringLiteral("YES")},
        {QStringLiteral("number text"), QStringLiteral(" 12 ")},
        {QStringLiteral("integer"), qint64(1) << 40},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("nan"), std::nan("")},
        {QStringLiteral("bool"), true},
        {QStringLiteral("rect"), QStringLiteral("{{1, 2}, {3, 4}}")},
        {QStringLiteral("point"), QStringLiteral("{5, 6}")},
        {QStringLiteral("dict"), QVariantMap{{QStringLiteral("a"), 1}}},
        {QStringLiteral("list"), QVariantList{1, 2}},
    };
    const KFDictionaryReader reader(values);
    QStringList keys = values.keys();
    keys.append(QStringLiteral("absent"));
    for (const QString& k : keys) {
        EXPECT_EQ(stringForKey(reader, k), stringForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(dictionaryForKey(reader, k), dictionaryForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(arrayForKey(reader, k), arrayForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(integerForKey(reader, k), integerForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(booleanForKey(reader, k), booleanForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(isYesForKey(reader, k), isYesForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(clampedIntForKey(reader, k), clampedIntForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(finiteRealForKey(reader, k, 1e6), finiteRealForKey(values, k, 1e6)) << qPrintable(k);
        EXPECT_EQ(finiteFloatForKey(reader, k), finiteFloatForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(finitePointForKey(reader, k), finitePointForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(finiteRectForKey(reader, k), finiteRectForKey(values, k)) << qPrintable(k);
        EXPECT_EQ(boolForKey(reader, k, true), boolForKey(values, k, true)) << qPrintable(k);
        const float readerFloat = floatForKey(reader, k, -1), mapFloat = floatForKey(values, k, -1);
        EXPECT_TRUE(readerFloat == mapFloat || (std::isnan(readerFloat) && std::isnan(mapFloat))) << qPrintable(k);
        EXPECT_EQ(intForKey(reader, k, -1), intForKey(values, k, -1)) << qPrintable(k);
        EXPECT_EQ(unsignedIntForKey(reader, k, 9), unsignedIntForKey(values, k, 9)) << qPrintable(k);
        EXPECT_EQ(rectForKey(reader, k, QRectF(9, 9, 9, 9)), rectForKey(values, k, QRectF(9, 9, 9, 9))) << qPrintable(k);
        // realForKey lets NaN through; compare what it found and its finiteness.
        const std::optional<double> r = realForKey(reader, k), m = realForKey(values, k);
        EXPECT_EQ(r.has_value(), m.has_value()) << qPrintable(k);
        if (r && m && std::isfinite(*m)) {
            EXPECT_EQ(*r, *m) << qPrintable(k);
        }
    }
}
