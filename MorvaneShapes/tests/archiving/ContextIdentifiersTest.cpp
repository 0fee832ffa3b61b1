/*
 * Checks how numbers, indices and live objects turn into the QVariant identifiers that contexts
 * write, and how they are read back. Readers answer nullopt or null for a value they cannot use,
 * and the writers have fixed values for an index that was not found. The last test covers the
 * errors that go with such reading: their placeholders and the keys their text is stored under.
 */
#include "archiving/ContextIdentifiers.h"
#include "archiving/NonFatalErrors.h"

#include "Foundation/NSRange.h"

#include <gtest/gtest.h>

TEST(ContextIdentifiers, ReadsStoredNumbersAndRejectsEverythingElse)
{
    // One stored value and what each reader makes of it; nullopt means rejected. The index reader
    // also demands the quint32 range: 4294967295 passes both readers, while 4294967296 and -1 pass
    // only the integer one.
    struct Case {
        QVariant identifier;
        std::optional<qint64> integer;
        std::optional<quint32> index;
    } cases[] = {
        {QVariant(), std::nullopt, std::nullopt},
        {qint64(7), 7, 7u},
        {int(3), 3, 3u},
        {7.9, 7, 7u}, // reals truncate, as stored numbers are read as integers
        {QStringLiteral(" 12 "), 12, 12u},
        {QStringLiteral("x"), std::nullopt, std::nullopt},
        {qint64(-1), -1, std::nullopt},
        {qint64(4294967295), 4294967295, 4294967295u},
        {qint64(4294967296), 4294967296, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {qulonglong(1) << 63, std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {QVariantMap{{"a", 1}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toString().toStdString());
        EXPECT_EQ(ContextIdentifiers::integerValue(c.identifier), c.integer);
        EXPECT_EQ(ContextIdentifiers::unsignedIndexValue(c.identifier), c.index);
    }
}

TEST(ContextIdentifiers, NotFoundIndicesBecomeTheAbsentIdentifiers)
{
    // Both -1 and NSNotFound become the largest value of the identifier's width, 2147483647 for
    // the signed form and 4294967295 for the unsigned one, so the two forms must not be mixed up.
    EXPECT_EQ(ContextIdentifiers::indexIdentifier(-1), QVariant(qint64(2147483647)));
    EXPECT_EQ(ContextIdentifiers::indexIdentifier(5), QVariant(qint64(5)));
    EXPECT_EQ(ContextIdentifiers::unsignedIndexIdentifier(-1), QVariant(qint64(4294967295)));
    EXPECT_EQ(ContextIdentifiers::unsignedIndexIdentifier(NSNotFound), QVariant(qint64(4294967295)));
    EXPECT_EQ(ContextIdentifiers::indexIdentifier(NSNotFound), QVariant(qint64(2147483647)));
    EXPECT_EQ(ContextIdentifiers::unsignedIndexIdentifier(0), QVariant(qint64(0)));
}

TEST(ContextIdentifiers, LiveObjectsTravelAsThemselvesAndStayRetained)
{
    Ref<KFObject> object = makeRef<KFObject>();
    QVariant identifier = ContextIdentifiers::objectIdentifier(object.get());
    // One count belongs to the local Ref and one to the variant. Clearing the variant at the end
    // of the test gives its count back.
    EXPECT_EQ(object->retainCount(), 2);
    EXPECT_EQ(ContextIdentifiers::objectFromIdentifier(identifier), object.get());
    EXPECT_FALSE(ContextIdentifiers::objectIdentifier(nullptr).isValid());
    // A variant that holds a name instead of an object reads as null, not as an error.
    EXPECT_EQ(ContextIdentifiers::objectFromIdentifier(QStringLiteral("Rectangle")), nullptr);
    identifier.clear();
    EXPECT_EQ(object->retainCount(), 1);
}

TEST(NonFatalErrors, CarryOneTextUnderBothKeys)
{
    // Arguments fill the placeholders from left to right, so the first %@ becomes Blob and the
    // second Rectangle.
    const KMError error = NonFatalErrors::error(5, QStringLiteral("Unknown shape \"%@\", will replace with %@"),
                                                {QStringLiteral("Blob"), QStringLiteral("Rectangle")});
    EXPECT_EQ(error.domain(), KMErrorDomain);
    EXPECT_EQ(error.code(), 5);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown shape \"Blob\", will replace with Rectangle"));
    EXPECT_EQ(error.localizedFailureReason(), error.localizedDescription());
    EXPECT_EQ(error.userInfo().value(NSLocalizedDescriptionKey), error.localizedDescription());

    // Placeholders without an argument left, and other percent signs, stay as written.
    EXPECT_EQ(NonFatalErrors::localizedText(QStringLiteral("#%d of %d, 100%"), {QStringLiteral("2")}),
              QStringLiteral("#2 of %d, 100%"));
}
