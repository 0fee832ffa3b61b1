// Masking text for feedback: the shape of the text stays (spaces, line ends, punctuation), its
// letters, digits and symbols do not.
#include "shell/KMObscureText.h"

#include <gtest/gtest.h>

// Masking is done per character, not per byte: the two UTF-8 bytes of the accented letter count as
// one, so the bracketed pair of letters becomes "(xx)". Symbols such as +, = and $ turn into x
// too, which makes "a+b=c" a solid "xxxxx".
TEST(KMObscureText, LettersDigitsAndSymbolsBecomeXWhileSpacesAndPunctuationStay)
{
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Hello, world 42!", "xxxxx, xxxxx xx!"},
        {"line one\nline\ttwo.", "xxxx xxx\nxxxx\txxx."},
        {"a+b=c $5 (n\xC3\xA9)", "xxxxx xx (xx)"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(obscureString(QString::fromUtf8(test.text)), QString::fromUtf8(test.masked)) << test.text;
    // A null string must stay null, and the comparison above can't show that, because QString
    // treats null and empty as equal.
    EXPECT_TRUE(obscureString(QString()).isNull());

    // Keys are masked as well as values, lists are masked entry by entry, and the number 12 comes
    // back as the text "xx" instead of a number.
    const QVariantMap masked = obscureUserData({
        {QStringLiteral("Client"), QStringLiteral("Acme Inc.")},
        {QStringLiteral("Tags"), QVariantList{QStringLiteral("red"), QStringLiteral("v2")}},
        {QStringLiteral("Count"), 12},
    });
    EXPECT_EQ(masked, (QVariantMap{
                          {QStringLiteral("xxxxxx"), QStringLiteral("xxxx xxx.")},
                          {QStringLiteral("xxxx"), QVariantList{QStringLiteral("xxx"), QStringLiteral("xx")}},
                          {QStringLiteral("xxxxx"), QStringLiteral("xx")},
                      }));
}
