#pragma once
// KMTextStorage: the text storage of a text area. It keeps its characters in a private
// attributed string and adds what the text area relies on:
// - a fast delegate (the owning text area), told once when the outermost editing group closes
//   and asked to align text typed into an empty storage;
// - zero-length attributes: when all the text is deleted its attributes are kept and given to
//   the next text typed in, so an emptied label keeps its font, colour and paragraph style;
// - a synchronized storage into which every character edit is repeated (the outline editor's
//   copy edits a graphic's text that way);
// - edit processing that survives a platform exception raised while edits are processed.
// Main thread only.
#include "AppKit/TextStorage.h"

#include <atomic>
#include <optional>

class KMTextStorage;

// What the owning text area answers. Both operations are optional.
class KMTextStorageFastDelegate {
public:
    virtual ~KMTextStorageFastDelegate() = default;
    // The contents changed (by the user, or by undo and redo); the argument is always null.
    virtual void textStorageDidProcessEditing(KMTextStorage*) {}
    // Text was typed into an empty storage that had no attributes to give it.
    virtual void adjustAlignment(KMTextStorage*) {}
    // The characters changed, however (typed, replaced, set whole); told before anything else
    // hears of it.
    virtual void charactersDidChange(KMTextStorage*) {}
    // Any edit, of characters or attributes, in a group or not, told once its group ends (so
    // also of edits that textStorageDidProcessEditing does not hear of).
    virtual void textStorageDidEdit(KMTextStorage*) {}
};

class KMTextStorage : public TextStorage {
public:
    KMTextStorage() = default;
    // The string without attributes, or with the given ones.
    explicit KMTextStorage(const QString& string, const TextAttributes& attributes = {});
    explicit KMTextStorage(const AttributedString& string);
    explicit KMTextStorage(AttributedString&& string);
    ~KMTextStorage() override;

    // Primitives, all served by the real storage.
    const QString& string() const override;
    // Out of range answers no attributes and never raises: at or past the end the range is
    // {length, 0}; for the all-ones index (-1, or 0xFFFFFFFF) it is {NSNotFound, 0}.
    TextAttributes attributesAtIndex(qsizetype index, NSRange* effectiveRange = nullptr) const override;
    void replaceCharactersInRange(NSRange range, const QString& string) override;
    // With a synchronized storage only the font is taken, at 12 points; without a font the call
    // does nothing.
    void setAttributes(const TextAttributes& attributes, NSRange range) override;

    void beginEditing() override;
    void endEditing() override;
    void processEditing() override;

    // Replace the whole contents without reporting an edit, mirroring or telling the fast
    // delegate; kept zero-length attributes stay as they are. The caller refreshes itself.
    void setString(const QString& string);
    void setAttributedString(const AttributedString& string);

    const AttributedString& realTextStorage() const { return m_realTextStorage; }
    // Whether the string may hold a text tag (TextTag::hasPossibleTags): asked of every text a
    // canvas places, and kept until the string changes, so that a text built on another thread
    // has it answered there and its placing reads no character of it.
    bool mayHoldTags() const;
    const std::optional<TextAttributes>& zeroLengthAttributes() const { return m_zeroLengthAttributes; }

    // Not owned: whoever sets them sets null before the object they name goes away.
    KMTextStorageFastDelegate* fastDelegate() const { return m_fastDelegate; }
    void setFastDelegate(KMTextStorageFastDelegate* delegate) { m_fastDelegate = delegate; }
    TextStorage* synchronizedStorage() const { return m_synchronizedStorage; }
    void setSynchronizedStorage(TextStorage* storage) { m_synchronizedStorage = storage; }

    // Size of the font a synchronized storage receives.
    static constexpr qreal kSynchronizedFontSize = 12;

private:
    void mirrorReplacement(NSRange range, const QString& string);
    // After every change of the characters: the tag scan is owed again and the delegate told.
    void charactersChanged();

    AttributedString m_realTextStorage;
    KMTextStorageFastDelegate* m_fastDelegate = nullptr;
    std::optional<TextAttributes> m_zeroLengthAttributes;
    TextStorage* m_synchronizedStorage = nullptr;
    int m_editingCount = 0;
    bool m_processingEditing = false;
    enum class TagScan : quint8 { NotScanned, NoTags, MayHoldTags };
    // Any thread that reads the text may ask (a drawing thread among them): each finds the same.
    mutable std::atomic<TagScan> m_tagScan = TagScan::NotScanned;
};
