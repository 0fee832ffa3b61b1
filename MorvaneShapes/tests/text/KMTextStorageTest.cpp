#include "text/KMTextStorage.h"
#include "text/TextTag.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoBase/KBAssert.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace KMTextStorageTestDetail {

struct FastDelegate : KMTextStorageFastDelegate {
    QStringList calls;
    KMTextStorage* storage = nullptr;
    void textStorageDidProcessEditing(KMTextStorage* argument) override
    {
        calls << (argument ? QStringLiteral("did(storage)") : QStringLiteral("did(null)"));
    }
    void adjustAlignment(KMTextStorage* argument) override
    {
        // The edit has been reported (and processed) by the time alignment is asked for.
        calls << QStringLiteral("align length=%1 pending=%2 self=%3")
                     .arg(argument->length()).arg(argument->editedMask()).arg(argument == storage ? QStringLiteral("yes") : QStringLiteral("no"));
    }
};

// Stands for the platform side (layout managers hear exactly what this hears).
struct EditLog : TextStorageDelegate {
    QStringList edits;
    std::function<void()> onWill;
    void textStorageWillProcessEditing(TextStorage* s) override
    {
        edits << QStringLiteral("mask=%1 range=%2,%3 delta=%4").arg(s->editedMask()).arg(s->editedRange().location)
                     .arg(s->editedRange().length).arg(s->changeInLength());
        if (onWill)
            onWill();
    }
};

TextAttributes styled()
{
    return {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 30))},
            {NSForegroundColorAttributeName, QVariant::fromValue(Color::redColor())}};
}

// A styled storage with both delegates recording.
struct Watched {
    KMTextStorage storage;
    EditLog log;
    FastDelegate fast;
    explicit Watched(const QString& text) : storage(text, styled())
    {
        storage.setDelegate(&log);
        storage.setFastDelegate(&fast);
        fast.storage = &storage;
    }
};

TEST(KMTextStorage, DeletingAllTextKeepsItsAttributesForTheNextInsertion)
{
    KMTextStorage storage(QStringLiteral("Label"), styled());
    storage.replaceCharactersInRange({0, 5}, QString());
    ASSERT_TRUE(storage.zeroLengthAttributes().has_value());
    EXPECT_EQ(*storage.zeroLengthAttributes(), styled());

    storage.replaceCharactersInRange({0, 0}, QStringLiteral("X"));
    EXPECT_EQ(storage.string(), QStringLiteral("X"));
    EXPECT_EQ(storage.attributesAtIndex(0), styled());
    EXPECT_FALSE(storage.zeroLengthAttributes().has_value()); // given once, then gone

    // Inside one editing group too (select all, type).
    storage.beginEditing();
    storage.replaceCharactersInRange({0, 1}, QString());
    storage.replaceCharactersInRange({0, 0}, QStringLiteral("New"));
    storage.endEditing();
    NSRange run;
    EXPECT_EQ(storage.attributesAtIndex(0, &run), styled());
    EXPECT_EQ(run, (NSRange{0, 3}));
}

TEST(KMTextStorage, OnlyAWholeDeletionKeepsAttributes)
{
    KMTextStorage partial(QStringLiteral("Label"), styled());
    partial.replaceCharactersInRange({0, 4}, QString());
    EXPECT_FALSE(partial.zeroLengthAttributes().has_value());

    KMTextStorage replaced(QStringLiteral("Label"), styled()); // replaced, not deleted
    replaced.replaceCharactersInRange({0, 5}, QStringLiteral("Y"));
    EXPECT_FALSE(replaced.zeroLengthAttributes().has_value());

    KMTextStorage empty; // deleting nothing from nothing keeps nothing
    empty.replaceCharactersInRange({0, 0}, QString());
    EXPECT_FALSE(empty.zeroLengthAttributes().has_value());
}

TEST(KMTextStorage, WholeReplacementsReportNoEditAndKeepKeptAttributes)
{
    Watched watched(QStringLiteral("Label"));
    KMTextStorage& storage = watched.storage;
    EditLog& log = watched.log;
    FastDelegate& fast = watched.fast;
    storage.replaceCharactersInRange({0, 5}, QString());
    log.edits.clear();

    storage.setString(QStringLiteral("plain"));
    EXPECT_EQ(storage.string(), QStringLiteral("plain"));
    storage.setAttributedString(AttributedString(QStringLiteral("rich"), {{QStringLiteral("k"), 1}}));
    EXPECT_EQ(storage.realTextStorage(), AttributedString(QStringLiteral("rich"), {{QStringLiteral("k"), 1}}));
    EXPECT_TRUE(log.edits.isEmpty());
    EXPECT_TRUE(fast.calls.isEmpty());
    EXPECT_EQ(storage.zeroLengthAttributes(), std::optional<TextAttributes>(styled()));
}

TEST(KMTextStorage, TypingIntoAnEmptyStorageAsksForAlignmentAfterTheEdit)
{
    KMTextStorage storage;
    FastDelegate fast;
    fast.storage = &storage;
    storage.setFastDelegate(&fast);
    storage.replaceCharactersInRange({0, 0}, QStringLiteral("ab"));
    EXPECT_EQ(fast.calls, QStringList{QStringLiteral("align length=2 pending=0 self=yes")});

    // Not for later typing, nor when kept attributes are given, nor with a mirror.
    fast.calls.clear();
    storage.replaceCharactersInRange({2, 0}, QStringLiteral("c"));
    storage.replaceCharactersInRange({0, 3}, QString());
    storage.replaceCharactersInRange({0, 0}, QStringLiteral("d"));
    EXPECT_TRUE(fast.calls.isEmpty());

    KMTextStorage mirrored;
    KMTextStorage mirror;
    mirrored.setFastDelegate(&fast);
    mirrored.setSynchronizedStorage(&mirror);
    mirrored.replaceCharactersInRange({0, 0}, QStringLiteral("e"));
    EXPECT_TRUE(fast.calls.isEmpty());
}

TEST(KMTextStorage, OutOfRangeIndexAnswersNothingAndNeverRaises)
{
    KMTextStorage storage(QStringLiteral("abc"), styled());
    struct Case {
        qsizetype index;
        NSRange range;
    };
    for (const Case& c : {Case{3, {3, 0}}, Case{4, {3, 0}}, Case{1000000, {3, 0}}, Case{-5, {3, 0}},
                          Case{-1, {NSNotFound, 0}}, Case{0xFFFFFFFF, {NSNotFound, 0}}}) {
        NSRange range{42, 42};
        EXPECT_TRUE(storage.attributesAtIndex(c.index, &range).isEmpty()) << c.index;
        EXPECT_EQ(range, c.range) << c.index;
        EXPECT_NO_THROW(storage.attributesAtIndex(c.index)); // no out-range asked for
    }
    NSRange range;
    EXPECT_EQ(storage.attributesAtIndex(2, &range), styled());
    EXPECT_EQ(range, (NSRange{0, 3}));
    EXPECT_THROW(storage.replaceCharactersInRange({2, 2}, QStringLiteral("x")), KBException);
    EXPECT_EQ(storage.string(), QStringLiteral("abc"));
}

TEST(KMTextStorage, NestedEditingCallsTheFastDelegateOnceAfterTheOutermostGroup)
{
    KMTextStorage storage(QStringLiteral("abc"));
    FastDelegate fast;
    EditLog log;
    storage.setFastDelegate(&fast);
    storage.setDelegate(&log);
    for (int i = 0; i < 3; ++i)
        storage.beginEditing();
    storage.replaceCharactersInRange({0, 1}, QStringLiteral("xy"));
    storage.endEditing();
    storage.endEditing();
    EXPECT_TRUE(fast.calls.isEmpty());
    EXPECT_TRUE(log.edits.isEmpty());
    storage.endEditing();
    EXPECT_EQ(fast.calls, QStringList{QStringLiteral("did(null)")});
    EXPECT_EQ(log.edits, QStringList{QStringLiteral("mask=2 range=0,2 delta=1")});

    // An edit outside any group is processed but does not reach the fast delegate, even when
    // processing opens groups of its own to fix attributes.
    fast.calls.clear();
    storage.replaceCharactersInRange({0, 0}, QStringLiteral("z"));
    storage.setAttributes({{NSFontAttributeName, QStringLiteral("not a font")}}, {0, 2});
    EXPECT_EQ(log.edits.size(), 3);
    EXPECT_TRUE(storage.attributesAtIndex(0).isEmpty()); // the bad font was fixed away
    EXPECT_TRUE(fast.calls.isEmpty());

    // An empty group still tells the fast delegate (undo groups may change nothing visible).
    storage.beginEditing();
    storage.endEditing();
    EXPECT_EQ(fast.calls, QStringList{QStringLiteral("did(null)")});
}

TEST(KMTextStorage, CharacterEditsAreMirroredInTheirOwnGroup)
{
    KMTextStorage outline(QStringLiteral("Title"));
    KMTextStorage graphic(QStringLiteral("Title"), styled());
    FastDelegate graphicFast;
    EditLog graphicLog;
    graphic.setFastDelegate(&graphicFast);
    graphic.setDelegate(&graphicLog);
    outline.setSynchronizedStorage(&graphic);

    outline.beginEditing();
    outline.replaceCharactersInRange({5, 0}, QStringLiteral(" page"));
    // The mirror processed its own group at once, inside the outline's open group.
    EXPECT_EQ(graphicLog.edits, QStringList{QStringLiteral("mask=2 range=5,5 delta=5")});
    EXPECT_EQ(graphicFast.calls, QStringList{QStringLiteral("did(null)")});
    outline.replaceCharactersInRange({0, 1}, QStringLiteral("t"));
    outline.endEditing();
    EXPECT_EQ(outline.string(), QStringLiteral("title page"));
    EXPECT_EQ(graphic.string(), outline.string());
    EXPECT_EQ(graphic.attributesAtIndex(7), styled()); // the graphic keeps its own attributes

    // Attribute changes are not mirrored.
    outline.setAttributes(styled(), {0, 5});
    EXPECT_EQ(graphicLog.edits.size(), 2);

    // A mirror that has diverged is left alone; the edit here still stands.
    LogCapture capture;
    graphic.setString(QStringLiteral("x"));
    outline.replaceCharactersInRange({3, 2}, QString());
    EXPECT_EQ(outline.string(), QStringLiteral("tit page"));
    EXPECT_EQ(graphic.string(), QStringLiteral("x"));
    EXPECT_EQ(graphic.editingDepth(), 0);
}

TEST(KMTextStorage, WithAMirrorOnlyTheFontIsSetAtTwelvePoints)
{
    KMTextStorage outline(QStringLiteral("Title"));
    KMTextStorage graphic(QStringLiteral("Title"));
    outline.setSynchronizedStorage(&graphic);
    EditLog log;
    outline.setDelegate(&log);

    outline.setAttributes({{NSForegroundColorAttributeName, QVariant::fromValue(Color::redColor())}}, {0, 5});
    outline.setAttributes({{NSFontAttributeName, 7}}, {0, 5}); // not a font: nothing either
    EXPECT_TRUE(outline.attributesAtIndex(0).isEmpty());
    EXPECT_TRUE(log.edits.isEmpty());

    outline.setAttributes(styled(), {1, 2});
    NSRange run;
    const TextAttributes set = outline.attributesAtIndex(1, &run);
    EXPECT_EQ(run, (NSRange{1, 2}));
    ASSERT_EQ(set.size(), 1);
    const Font font = set.value(NSFontAttributeName).value<Font>();
    EXPECT_EQ(font.fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(log.edits, QStringList{QStringLiteral("mask=1 range=1,2 delta=0")});
    EXPECT_TRUE(graphic.attributesAtIndex(1).isEmpty());
}

TEST(KMTextStorage, PlatformExceptionsWhileProcessingAreContained)
{
    Watched watched(QStringLiteral("abc"));
    KMTextStorage& storage = watched.storage;
    EditLog& log = watched.log;
    FastDelegate& fast = watched.fast;
    log.onWill = [] { KBRaise(NSInternalInconsistencyException, QStringLiteral("layout failed")); };

    LogCapture capture;
    storage.beginEditing();
    storage.replaceCharactersInRange({3, 0}, QStringLiteral("d"));
    EXPECT_NO_THROW(storage.endEditing());
    EXPECT_EQ(storage.string(), QStringLiteral("abcd")); // the edit stands
    EXPECT_EQ(storage.attributesAtIndex(3), styled());
    EXPECT_EQ(storage.editingDepth(), 0);
    EXPECT_EQ(fast.calls, QStringList{QStringLiteral("did(null)")});

    // Anything else goes on to the caller, and the storage is still usable afterwards.
    log.onWill = [] { throw std::runtime_error("not ours"); };
    storage.beginEditing();
    storage.replaceCharactersInRange({0, 1}, QString());
    EXPECT_THROW(storage.endEditing(), std::runtime_error);
    EXPECT_EQ(storage.editingDepth(), 0);
    log.onWill = nullptr;
    fast.calls.clear();
    storage.beginEditing();
    storage.replaceCharactersInRange({0, 0}, QStringLiteral("a"));
    storage.endEditing();
    EXPECT_EQ(storage.string(), QStringLiteral("abcd"));
    EXPECT_EQ(fast.calls, QStringList{QStringLiteral("did(null)")});
}

TEST(KMTextStorage, ConstructorsFillTheRealStorage)
{
    EXPECT_EQ(KMTextStorage().realTextStorage(), AttributedString());
    EXPECT_EQ(KMTextStorage(QStringLiteral("a")).realTextStorage(), AttributedString(QStringLiteral("a")));
    EXPECT_EQ(KMTextStorage(QStringLiteral("a"), styled()).realTextStorage(),
              AttributedString(QStringLiteral("a"), styled()));
    AttributedString source(QStringLiteral("ab"));
    source.setAttributes(styled(), {1, 1});
    KMTextStorage copy(source);
    copy.replaceCharactersInRange({0, 1}, QStringLiteral("z"));
    EXPECT_EQ(source.string(), QStringLiteral("ab")); // a copy, not shared
    EXPECT_EQ(copy.attributedString().attributesAtIndex(1), styled());
    EXPECT_EQ(copy.fastDelegate(), nullptr);
    EXPECT_EQ(copy.synchronizedStorage(), nullptr);
    EXPECT_FALSE(copy.zeroLengthAttributes().has_value());
}

} // namespace KMTextStorageTestDetail

// A text found to hold no tag keeps that answer through edits that cannot make one, and is
// looked at again after any edit that may: each answer is the one a fresh scan gives.
TEST(KMTextStorage, TheTagAnswerAfterAnEditIsTheOneAFreshScanGives)
{
    const struct {
        const char* text;
        NSRange range;
        const char* replacement;
        bool tags;
    } cases[] = {
        {"Shape 1 says hello", {13, 5}, "goodbye", false},
        {"<%Canvas", {2, 6}, "Page", false},           // an opened tag never closed
        {"<% x", {2, 2}, "%>", true},                    // the new characters close it
        {"a <%Canvas%", {11, 0}, ">", true},            // typed at the end
        {"<X%Page%>", {1, 1}, "", true},                 // a deletion joins "<" and "%"
        {"<%Page%x>", {7, 1}, "", true},                 // and "%" and ">"
        {"%x>", {1, 1}, "", false},                      // a closing pair alone
        {"<%Page x>", {7, 1}, "y", false},               // the sides meet no mark
        {"Page%>", {0, 0}, "<", false},                  // "<" meets "P", not "%"
        {"%>", {0, 0}, "<%", true},                      // the new marks meet the old
        {"x%>", {0, 1}, "<%", true},
    };
    for (const auto& c : cases) {
        KMTextStorage storage(QString::fromUtf8(c.text));
        ASSERT_FALSE(storage.mayHoldTags()) << c.text;
        storage.replaceCharactersInRange(c.range, QString::fromUtf8(c.replacement));
        EXPECT_EQ(storage.mayHoldTags(), c.tags) << c.text << " -> " << qPrintable(storage.string());
        EXPECT_EQ(storage.mayHoldTags(), TextTag::hasPossibleTags(storage.string())) << c.text;
    }
}
