/*
 * Feeds a unit formatter partial entries and checks that empty text, digits of any script in the
 * table and lone signs such as minus, percent or comma pass, while units or blanks alone fail. An
 * accepted entry is still only Intermediate to validate.
 */
#include "geometry/UnitFormatter.h"

#include <gtest/gtest.h>

TEST(UnitFormatter, AcceptsEntriesWithSomethingNumeric)
{
    struct Case {
        const char* partial;
        bool accepted;
    };
    const Case cases[] = {
        {"", true},      {"-", true},     {"%", true},   {"3 cm", true}, {",", true},
        {"\u0663 ft", true}, // a decimal digit of another script
        {"cm", false},   {" ", false},    {"ft in", false},
    };
    UnitFormatter formatter;
    for (const auto& c : cases) {
        // Both out strings start with a marker, so the checks after the call show that neither is
        // written, whether the entry passes or fails.
        QString newEditing = QStringLiteral("untouched");
        QString error = QStringLiteral("untouched");
        const QString partial = QString::fromUtf8(c.partial);
        EXPECT_EQ(formatter.isPartialStringValid(partial, &newEditing, &error), c.accepted)
            << c.partial;
        EXPECT_EQ(newEditing, QStringLiteral("untouched"));
        EXPECT_EQ(error, QStringLiteral("untouched"));
        QString input = partial;
        int position = 0;
        EXPECT_EQ(formatter.validate(input, position),
                  c.accepted ? QValidator::Intermediate : QValidator::Invalid);
    }
}
