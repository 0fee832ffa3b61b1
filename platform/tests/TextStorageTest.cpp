/*
 * Checks how a TextStorage turns edits into delegate calls, repaired attributes and fresh layout.
 * Edits made between beginEditing and endEditing gather into one mask, one range and one length
 * change, which are processed when the outermost bracket closes; an edit outside a bracket is
 * processed at once. Processing calls the delegate before and after, and puts attributes right
 * paragraph by paragraph. The tests make small edits with counted positions and read the outcome
 * back through the storage, the delegate's log or an attached layout manager.
 */
#include "AppKit/TextLayoutManager.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

namespace TextStorageTestDetail {

// Logs the callbacks as text, so a test can compare their order and contents together. Mask, range
// and delta are taken in the first callback, because the storage clears its mask once processing
// is over.
struct RecordingDelegate : TextStorageDelegate {
    QStringList calls;
    // Optional hook run after "did" is logged. It stays empty unless a test sets it, and calling
    // an empty std::function throws, hence the check before the call.
    std::function<void(TextStorage*)> onDid;
    void textStorageWillProcessEditing(TextStorage* s) override
    {
        calls << QStringLiteral("will mask=%1 range=%2,%3 delta=%4").arg(s->editedMask()).arg(s->editedRange().location)
                     .arg(s->editedRange().length).arg(s->changeInLength());
    }
    void textStorageDidProcessEditing(TextStorage* s) override
    {
        calls << QStringLiteral("did");
        if (onDid)
            onDid(s);
    }
};


QVariant styleWith(NSTextAlignment alignment)
{
    ParagraphStyle style;
    style.setAlignment(alignment);
    return QVariant::fromValue(style);
}


TEST(TextStorage, NestedEditsAreProcessedOnceWithTheirUnion)
{
    TextStorage storage(QStringLiteral("Hello world"));
    RecordingDelegate delegate;
    storage.setDelegate(&delegate);

    storage.beginEditing();
    // The text grows from 11 to 13 characters and the edited range starts as {0, 7}.
    storage.replaceCharactersInRange({0, 5}, QStringLiteral("Goodbye"));   // +2
    storage.beginEditing();
    // Changes no length, but reaches up to index 11, so the union becomes {0, 11}.
    storage.addAttribute(QStringLiteral("k"), 1, {8, 3});
    storage.endEditing();
    EXPECT_TRUE(delegate.calls.isEmpty()); // still inside the outer bracket
    // Index 12 is the final "d" of the 13 characters. Nothing remains of the deleted text, yet its
    // position still stretches the union to {0, 12}; the delta is 2 - 1 = 1.
    storage.deleteCharactersInRange({12, 1});                              // -1
    storage.endEditing();

    ASSERT_EQ(delegate.calls.size(), 2);
    // Mask 3 combines the attribute change with the character changes; the pure character edit
    // further down reports 2.
    EXPECT_EQ(delegate.calls[0], QStringLiteral("will mask=3 range=0,12 delta=1"));
    EXPECT_EQ(storage.string(), QStringLiteral("Goodbye worl"));
    EXPECT_EQ(storage.editedMask(), 0u); // cleared after processing

    // Outside a bracket each edit is processed at once.
    delegate.calls.clear();
    storage.replaceCharactersInRange({0, 0}, QStringLiteral(">"));
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("will mask=2 range=0,1 delta=1"), QStringLiteral("did")}));
    // No bracket is open here, so an unmatched endEditing must throw instead of passing silently.
    EXPECT_THROW(storage.endEditing(), KBException);
}

// An attribute change outside a bracket is normally processed at once. Made from inside the did
// callback it must not start another round, or the delegate would call itself without end.
TEST(TextStorage, DelegateAttributeChangesDoNotRecurse)
{
    TextStorage storage(QStringLiteral("abc"));
    RecordingDelegate delegate;
    int rounds = 0;
    delegate.onDid = [&](TextStorage* s) {
        ++rounds;
        // The length is read after the insertion, so the range is {0, 4} and covers the new "d" at
        // index 3.
        s->addAttribute(QStringLiteral("seen"), true, {0, s->length()});
    };
    storage.setDelegate(&delegate);
    storage.replaceCharactersInRange({3, 0}, QStringLiteral("d"));
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(storage.attributeAtIndex(QStringLiteral("seen"), 3).toBool());
}

TEST(TextStorage, FixingGivesEachParagraphOneStyleAndStripsStrayAttachments)
{
    // The separator sits at index 10, so the paragraphs are {0, 11} and {11, 6}.
    TextStorage storage(QStringLiteral("first line\nsecond"));
    storage.beginEditing();
    storage.addAttribute(NSParagraphStyleAttributeName, styleWith(NSCenterTextAlignment), {0, 3});
    storage.addAttribute(NSParagraphStyleAttributeName, styleWith(NSRightTextAlignment), {3, 4});
    storage.addAttribute(NSParagraphStyleAttributeName, styleWith(NSRightTextAlignment), {14, 2});
    // Indexes 12 to 14 are ordinary letters, not U+FFFC, so the attachment has no character to
    // stand on.
    storage.addAttribute(NSAttachmentAttributeName, QVariant::fromValue(makeRef<TextAttachment>()), {12, 3});
    storage.endEditing();

    NSRange range;
    // Index 5 was given right alignment above. It now reads centered, because the style of the
    // paragraph's first character wins for the whole paragraph.
    EXPECT_EQ(storage.attributeAtIndex(NSParagraphStyleAttributeName, 5, &range).value<ParagraphStyle>().alignment(),
              NSCenterTextAlignment);
    storage.attributeAtIndexLongestEffectiveRange(NSParagraphStyleAttributeName, 0, &range, {0, storage.length()});
    EXPECT_EQ(range, NSMakeRange(0, 11)); // the whole first paragraph, separator included
    // The second paragraph's first character had no style: the paragraph has none.
    EXPECT_TRUE(storage.valuesOfAttribute(NSParagraphStyleAttributeName, {11, 6}).isEmpty());
    EXPECT_TRUE(storage.valuesOfAttribute(NSAttachmentAttributeName, {0, storage.length()}).isEmpty());
}

// A text in one style throughout is fixed as one of many styles would be: a font that is no font
// goes, a paragraph style over several paragraphs stays, an attachment stays only on U+FFFC.
TEST(TextStorage, FixingATextOfOneStyleKeepsWhatIsSoundAndDropsTheRest)
{
    struct Case {
        const char* name;
        QString text;
        TextAttributes attributes;
        QStringList keysAtStart;
        QString strippedFromEnd; // an attribute that must be gone from the last character
    };
    const QVariant font = QVariant::fromValue(Font::userFontOfSize(12));
    const QVariant centered = styleWith(NSCenterTextAlignment);
    const QVariant attachment = QVariant::fromValue(makeRef<TextAttachment>());
    const Case cases[] = {
        {"a font that is no font", QStringLiteral("one\ntwo"),
         {{NSFontAttributeName, QStringLiteral("Helvetica")}, {NSParagraphStyleAttributeName, centered}},
         {NSParagraphStyleAttributeName}, NSFontAttributeName},
        {"sound attributes", QStringLiteral("one\ntwo"),
         {{NSFontAttributeName, font}, {NSParagraphStyleAttributeName, centered}},
         {NSFontAttributeName, NSParagraphStyleAttributeName}, QString()},
        {"an attachment over text", QStringLiteral("ab") + QChar(0xFFFC),
         {{NSAttachmentAttributeName, attachment}}, {}, QString()},
    };
    for (const Case& c : cases) {
        // The storage starts from finished contents and no edit follows, so the next line asks for
        // the fixing of the whole text explicitly.
        TextStorage storage(AttributedString(c.text, c.attributes));
        storage.invalidateAttributesInRange({0, storage.length()});
        QStringList keys = storage.attributesAtIndex(0).keys();
        QStringList expected = c.keysAtStart;
        // Both lists are sorted so that the comparison does not depend on the order in which the
        // keys come.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected) << c.name;
        const TextAttributes last = storage.attributesAtIndex(storage.length() - 1);
        if (!c.strippedFromEnd.isEmpty()) {
            EXPECT_FALSE(last.contains(c.strippedFromEnd)) << c.name;
        }
        // In "ab" plus U+FFFC the last index is 2, the one character that may keep the attachment;
        // index 0 is a plain letter and must have lost it.
        if (c.attributes.contains(NSAttachmentAttributeName)) {
            EXPECT_TRUE(last.contains(NSAttachmentAttributeName)) << c.name;
        }
    }
}

// An edit fixes the paragraphs it touches and no others, whether the text holds one stretch of
// attributes (whose paragraphs are then not looked for unless something is to be fixed) or
// several: a font that is no font stays where no edit reached. The mask marks with 'h' the
// characters that keep it after the edit.
TEST(TextStorage, AnEditFixesTheParagraphsItTouchesAndNoOthers)
{
    const QVariant noFont = QStringLiteral("Helvetica");
    const QVariant font = QVariant::fromValue(Font::userFontOfSize(12));
    const struct {
        const char* name;
        const char* text;
        // A value equal to the text's length leaves no sound font at all, which makes the text one
        // stretch; 4 in "one\ntwo\nthree" makes two.
        qsizetype soundFrom; // characters from here on hold a sound font
        NSRange edit;
        const char* with;
        const char* mask;
    } cases[] = {
        {"inside the middle paragraph", "one\ntwo\nthree", 13, {5, 1}, "W", "hhhh----hhhhh"},
        {"at the very end", "one\ntwo\nthree", 13, {13, 0}, "!", "hhhhhhhh------"},
        {"after a closing separator", "one\ntwo\n", 8, {8, 0}, "x", "hhhhhhhh-"},
        {"a separator ends the paragraphs touched", "one\ntwo", 7, {1, 0}, "\n", "--hhhhhh"},
        {"one stretch of several", "one\ntwo\nthree", 4, {1, 1}, "N", "----sssssssss"},
        {"across stretches", "one\ntwo\nthree", 4, {2, 4}, "", "--sssssss"},
    };
    // Masks are indexed by the text after the edit. Replacing {5, 1} touches the paragraph at 4 to
    // 7, giving four 'h', four '-' and five 'h'. Deleting {2, 4} joins "on" and "o\nthree"; the
    // joined paragraph loses the bad font at 0 and 1, while its third character keeps the sound
    // one.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        AttributedString contents(text, {{NSFontAttributeName, noFont}});
        if (c.soundFrom < text.size())
            contents.addAttribute(NSFontAttributeName, font, {c.soundFrom, text.size() - c.soundFrom});
        TextStorage storage(contents);
        storage.replaceCharactersInRange(c.edit, QString::fromUtf8(c.with));
        QString mask;
        for (qsizetype i = 0; i < storage.length(); ++i) {
            const QVariant held = storage.attributeAtIndex(NSFontAttributeName, i);
            mask += held == noFont ? QLatin1Char('h') : held.isNull() ? QLatin1Char('-') : QLatin1Char('s');
        }
        EXPECT_EQ(mask, QString::fromUtf8(c.mask)) << c.name;
    }
}

TEST(TextStorage, LayoutManagersAttachDetachAndHearEdits)
{
    auto storage = makeRef<TextStorage>(QStringLiteral("one\ntwo"));
    auto manager = makeRef<TextLayoutManager>();
    manager->addTextContainer(makeRef<TextContainer>());
    storage->addLayoutManager(manager.get());
    EXPECT_EQ(manager->textStorage(), storage.get());
    EXPECT_EQ(manager->glyphRangeForTextContainer(manager->textContainers().first().get()), NSMakeRange(0, 7));
    // Six characters are added, so 7 glyphs become 13 and the text has three lines. The manager is
    // not told by the test; it must hear of the edit from the storage.
    storage->replaceCharactersInRange({7, 0}, QStringLiteral("\nthree"));
    EXPECT_EQ(manager->glyphRangeForTextContainer(manager->textContainers().first().get()), NSMakeRange(0, 13));
    EXPECT_EQ(manager->numberOfLines(), 3);
    storage->removeLayoutManager(manager.get());
    EXPECT_EQ(manager->textStorage(), nullptr);
    EXPECT_TRUE(storage->layoutManagers().isEmpty());
    // A layout manager that goes first detaches itself.
    storage->addLayoutManager(manager.get());
    // Drops the test's own reference. The list can only become empty if the storage does not keep
    // its layout managers alive.
    manager.reset();
    EXPECT_TRUE(storage->layoutManagers().isEmpty());
}

} // namespace TextStorageTestDetail
