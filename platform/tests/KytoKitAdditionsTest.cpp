// The small kit operations the panes build on: kind-of-class predicates over model objects and
// views, dictionary copies with a key set or removed, text set only when it differs, labels
// coloured as enabled or dimmed, start-up hooks and replaceable methods.
#include "KytoAppKit/KAApplicationAdditions.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoBase/KBDidLoad.h"
#include "KytoFoundation/KFDictionaryWithObject.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFPredicate.h"
#include "KytoFoundation/Ref.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Derived reaches KFObject through Base, while Other shares only KFObject with them, so a
// predicate for Base meets an exact match, a subclass match and a miss.
class Base : public KFObject {};
class Derived : public Base {};
class Other : public KFObject {};

} // namespace

TEST(KytoKitAdditions, AKindOfClassPredicateMatchesTheClassAndItsSubclassesAmongObjectsAndViews)
{
    Ref<Base> base = makeRef<Base>();
    Ref<Derived> derived = makeRef<Derived>();
    Ref<Other> other = makeRef<Other>();
    QWidget widget;
    QLineEdit field;
    const KFPredicate bases = KFPredicate::isKindOfClassPredicate<Base>();
    const KFPredicate widgets = KFPredicate::isKindOfClassPredicate<QWidget>();
    // The answers are computed while the array is built, and the loop below only compares them.
    // The null pointer is cast to KFObject because evaluate takes views as well as objects. Null,
    // an argument from the other hierarchy and a default-constructed predicate all have to answer
    // false.
    const struct {
        bool got;
        bool expected;
    } cases[] = {
        {bases.evaluate(base.get()), true},          {bases.evaluate(derived.get()), true},
        {bases.evaluate(other.get()), false},        {bases.evaluate(static_cast<KFObject*>(nullptr)), false},
        {bases.evaluate(&widget), false},            {widgets.evaluate(&field), true},
        {widgets.evaluate(base.get()), false},       {KFPredicate().evaluate(base.get()), false},
    };
    // Both columns are plain bools, so the index is what identifies a failing row. It counts from
    // zero in reading order: case 3 is the null object and case 7 the default-constructed
    // predicate.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(KytoKitAdditions, AnswersRememberedByClassServeOnlyPredicatesThatDependOnTheClassAlone)
{
    // Two objects of one class: a kind-of-class predicate may answer the second from the first,
    // a predicate on the object itself must look at each.
    Ref<Base> first = makeRef<Base>();
    Ref<Base> second = makeRef<Base>();
    int evaluations = 0;
    // The function captures first and evaluations by reference, so both have to outlive the
    // predicate. It compares identity, which the class of an object can't tell.
    const KFPredicate onlyFirst([&](const KFObject* object) { ++evaluations; return object == first.get(); }, {});
    const KFPredicate bases = KFPredicate::isKindOfClassPredicate<Base>();
    EXPECT_TRUE(bases.dependsOnlyOnClass());
    EXPECT_FALSE(onlyFirst.dependsOnlyOnClass());
    // The two predicates get a store each, because an answer remembered for Base by one of them
    // would be wrong for the other.
    KFClassAnswers byObject;
    EXPECT_TRUE(onlyFirst.evaluate(first.get(), byObject));
    EXPECT_FALSE(onlyFirst.evaluate(second.get(), byObject));
    // Both objects are of class Base. Had the true given for first been reused, the second call
    // would have returned true and the count would have stayed at 1.
    EXPECT_EQ(evaluations, 2);
    KFClassAnswers byClass;
    const Ref<Derived> derived = makeRef<Derived>();
    const Ref<Other> other = makeRef<Other>();
    // The order matters: Base and Other are each met once as a new class and once again later, so
    // a remembered true and a remembered false are both read back. Derived comes after Base is
    // known and still needs its own answer.
    const struct {
        const KFObject* object;
        bool expected;
    } cases[] = {{first.get(), true}, {other.get(), false}, {second.get(), true}, {derived.get(), true}, {other.get(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(bases.evaluate(c.object, byClass), c.expected);
    // A class the caller read before is taken as given.
    EXPECT_TRUE(bases.evaluate(other.get(), byClass, &typeid(Base)));
}

TEST(KytoKitAdditions, ADictionaryCopySetsTheKeyOrRemovesItForNoObject)
{
    const QVariantMap original{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    // An invalid QVariant stands for "no object" and asks for the key to be removed; a valid one
    // replaces the value, here 1 by 3.
    const struct {
        QVariant object;
        QVariantMap expected;
    } cases[] = {
        {3, {{QStringLiteral("a"), 3}, {QStringLiteral("b"), 2}}},
        {QVariant(), {{QStringLiteral("b"), 2}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dictionaryWithObject(original, c.object, QStringLiteral("a")), c.expected);
    // Removing a key that isn't there is no error and gives a map equal to the original.
    EXPECT_EQ(dictionaryWithObject(original, QVariant(), QStringLiteral("absent")), original);
    EXPECT_EQ(original.value(QStringLiteral("a")), 1) << "the receiver is not changed";
}

TEST(KytoKitAdditions, TextIsSetOnlyWhenItDiffersAndALabelIsColouredWithoutChangingItsState)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setText(QStringLiteral("12 pt"));
    // Position 2 lies inside the five characters of "12 pt". QLineEdit::setText moves the cursor
    // to the end, so a needless set would show as position 5.
    field->setCursorPosition(2);
    EXPECT_FALSE(setStringValueIfDifferent(field, QStringLiteral("12 pt")));
    EXPECT_EQ(field->cursorPosition(), 2) << "an unchanged text keeps the caret";
    EXPECT_TRUE(setStringValueIfDifferent(field, QStringLiteral("14 pt")));
    EXPECT_EQ(field->text(), QStringLiteral("14 pt"));

    auto* label = new QLabel(QStringLiteral("Width"), &window);
    // The label has to look disabled while staying enabled, so its Active colour must become the
    // window's Disabled one. The window's own palette is never touched and serves as the
    // reference.
    changeColorAsIfEnabledStateWas(label, false);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText),
              window.palette().color(QPalette::Disabled, QPalette::WindowText));
    // The opposite case: a disabled widget paints from its Disabled group, so that is the group
    // that has to take the window's Active colour.
    label->setEnabled(false);
    changeColorAsIfEnabledStateWas(label, true);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText),
              window.palette().color(QPalette::Active, QPalette::WindowText));
}

TEST(KytoKitAdditions, AReplacedMethodHandsBackTheOneItReplacesAndHelpOpensAtItsAnchor)
{
    KBReplaceableMethod<int(int)> method([](int x) { return x + 1; });
    // The returned callable still runs the first body: for 2 it gives 2 + 1 = 3, while the method
    // itself now gives 2 * 10 = 20.
    auto original = KBReplaceMethodImplementationWithSelector(method, [](int x) { return x * 10; });
    EXPECT_EQ(method(2), 20);
    EXPECT_EQ(original(2), 3);

    // A hook registered twice under one class runs once.
    int runs = 0;
    KBRegisterDidLoad("KytoKitAdditionsTest", [&runs] { ++runs; });
    EXPECT_FALSE(KBRegisterDidLoad("KytoKitAdditionsTest", [&runs] { ++runs; }));
    KBRunDidLoadHooks();
    // The second call must not repeat a hook that has already run. With both registrations kept
    // and both calls effective, runs would be 4.
    KBRunDidLoadHooks();
    EXPECT_EQ(runs, 1);

    QUrl opened;
    setHelpOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(showHelpURL(QStringLiteral("inspectors")));
    EXPECT_EQ(opened.fragment(), QStringLiteral("inspectors"));
    // The opener set above refers to the local variable opened and would outlive it, so it is
    // replaced before the test returns.
    setHelpOpener([](const QUrl&) { return false; });
}
