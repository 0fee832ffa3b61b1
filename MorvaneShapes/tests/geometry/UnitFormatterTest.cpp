/*
 * Checks a distance formatter in its two roles, as a filter on partial text and as the validator
 * of a line edit. The filter is loose, so that a half-typed distance can stand, while Acceptable
 * is kept for complete distances, because the line edit reports an entry on that state alone.
 */
#include "geometry/UnitFormatter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(UnitFormatter, AcceptsEntriesWithSomethingNumeric)
{
    struct Case {
        const char* partial;
        bool accepted;
    };
    // One numeric character is enough, be it a sign, a percent sign, a comma or a digit. Empty
    // text passes too, so a field can be cleared.
    const Case cases[] = {
        {"", true},      {"-", true},     {"%", true},   {",", true},
        {"\u0663 ft", true}, // a decimal digit of another script
        {"cm", false},   {" ", false},    {"ft in", false},
    };
    UnitFormatter formatter;
    for (const auto& c : cases) {
        // Marker texts show that the call leaves both output strings alone, also when it rejects
        // the entry.
        QString newEditing = QStringLiteral("untouched");
        QString error = QStringLiteral("untouched");
        const QString partial = QString::fromUtf8(c.partial);
        EXPECT_EQ(formatter.isPartialStringValid(partial, &newEditing, &error), c.accepted)
            << c.partial;
        EXPECT_EQ(newEditing, QStringLiteral("untouched"));
        EXPECT_EQ(error, QStringLiteral("untouched"));
        QString input = partial;
        int position = 0;
        // Intermediate counts as accepted here; just Invalid would block the typing.
        EXPECT_EQ(formatter.validate(input, position) != QValidator::Invalid, c.accepted) << c.partial;
    }
}

// A line edit reports an entry (returnPressed, editingFinished) only when its validator calls the
// entry Acceptable: a complete distance is, a partial one is not.
TEST(UnitFormatter, LineEditReportsCompleteDistances)
{
    struct Case {
        const char* text;
        int defaultUnits;
        QValidator::State state;
    };
    // A bare "12" is incomplete with default units 0 and complete with 1, and a trailing "-" makes
    // "12 in" incomplete again.
    const Case cases[] = {
        {"12 in", 0, QValidator::Acceptable},   {"5 ft 3 1/2 in", 0, QValidator::Acceptable},
        {"3 cm", 0, QValidator::Acceptable},    {"12", 0, QValidator::Intermediate},
        {"12", 1, QValidator::Acceptable},      {"12 in -", 0, QValidator::Intermediate},
        {"-", 0, QValidator::Intermediate},     {"", 0, QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        // Declared before the line edit, which does not own its validator, so the formatter
        // outlives it.
        UnitFormatter formatter;
        formatter.setDefaultUnits(c.defaultUnits);
        QLineEdit edit;
        edit.setValidator(&formatter);
        edit.setText(QString::fromUtf8(c.text));
        int returns = 0, finished = 0;
        QObject::connect(&edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
        QObject::connect(&edit, &QLineEdit::editingFinished, [&finished] { ++finished; });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so both counters are final on the next
        // line.
        QCoreApplication::sendEvent(&edit, &press);
        const bool reported = c.state == QValidator::Acceptable;
        EXPECT_EQ(edit.hasAcceptableInput(), reported) << c.text;
        EXPECT_EQ(returns, reported ? 1 : 0) << c.text;
        EXPECT_EQ(finished, reported ? 1 : 0) << c.text;
        QString input = QString::fromUtf8(c.text);
        int position = 0;
        EXPECT_EQ(formatter.validate(input, position), c.state) << c.text;
    }
}
