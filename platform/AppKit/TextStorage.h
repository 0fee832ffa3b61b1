#pragma once
// Text storage: an attributed string that layout managers attach to. Edits are reported with
// edited() and processed once the outermost editing bracket closes: the delegate is told
// before and after, attributes in the edited paragraphs are fixed, and every attached layout
// manager hears what changed. Subclasses may keep their own contents by overriding the four
// primitives (string, attributesAtIndex, replaceCharactersInRange, setAttributes); every other
// operation goes through them.
#include "Foundation/AttributedString.h"
#include "KytoFoundation/KFObject.h"

#include <QList>

class TextLayoutManager;
class TextStorage;

enum : unsigned {
    NSTextStorageEditedAttributes = 1,
    NSTextStorageEditedCharacters = 2,
};

// The delegate is told around each processing of edits; it may change attributes (not
// characters) in its will/did callbacks.
class TextStorageDelegate {
public:
    virtual ~TextStorageDelegate() = default;
    virtual void textStorageWillProcessEditing(TextStorage*) {}
    virtual void textStorageDidProcessEditing(TextStorage*) {}
};

class TextStorage : public KFObject {
public:
    TextStorage() = default;
    explicit TextStorage(const QString& string, const TextAttributes& attributes = {});
    explicit TextStorage(const AttributedString& string);
    ~TextStorage() override;

    // Primitives.
    virtual const QString& string() const;
    virtual TextAttributes attributesAtIndex(qsizetype index, NSRange* effectiveRange = nullptr) const;
    virtual void replaceCharactersInRange(NSRange range, const QString& string);
    virtual void setAttributes(const TextAttributes& attributes, NSRange range);

    // Built on the primitives.
    qsizetype length() const { return string().size(); }
    virtual void replaceCharactersInRangeWithAttributedString(NSRange range, const AttributedString& string);
    void deleteCharactersInRange(NSRange range) { replaceCharactersInRange(range, QString()); }
    void insertAttributedString(const AttributedString& string, qsizetype index);
    void appendAttributedString(const AttributedString& string);
    // Replaces everything (characters and attributes) in one edit.
    void setAttributedString(const AttributedString& string);
    void addAttribute(const QString& name, const QVariant& value, NSRange range);
    void addAttributes(const TextAttributes& attributes, NSRange range);
    void removeAttribute(const QString& name, NSRange range);

    QVariant attributeAtIndex(const QString& name, qsizetype index, NSRange* effectiveRange = nullptr) const;
    TextAttributes attributesAtIndexLongestEffectiveRange(qsizetype index, NSRange* longestRange,
                                                          NSRange rangeLimit) const;
    QVariant attributeAtIndexLongestEffectiveRange(const QString& name, qsizetype index,
                                                   NSRange* longestRange, NSRange rangeLimit) const;
    void enumerateAttributesInRange(NSRange range, const AttributedString::RunVisitor& body) const;
    void enumerateAttribute(const QString& name, NSRange range, const AttributedString::ValueVisitor& body) const;
    QVariantList valuesOfAttribute(const QString& name, NSRange range) const;
    AttributedString attributedSubstringFromRange(NSRange range) const;
    AttributedString attributedString() const { return attributedSubstringFromRange({0, length()}); }

    // Editing.
    virtual void beginEditing();
    virtual void endEditing();
    int editingDepth() const { return m_editingDepth; }
    // Reports an edit: range is the range before the edit, delta the change in length. Outside
    // an editing bracket (and outside processing) the edit is processed at once.
    void edited(unsigned mask, NSRange range, qsizetype delta);
    unsigned editedMask() const { return m_editedMask; }
    NSRange editedRange() const { return m_editedRange; } // in the text after the edits
    qsizetype changeInLength() const { return m_changeInLength; }
    virtual void processEditing();

    TextStorageDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextStorageDelegate* delegate) { m_delegate = delegate; }

    // After the contents were replaced without an edit report: repairs the attributes of range
    // and has every attached layout manager lay the whole text out again.
    void invalidateAttributesInRange(NSRange range);

    // Attribute fixing of the paragraphs range touches, run on the edited ones while edits are
    // processed.
    virtual void fixAttributesInRange(NSRange range);
    // Removes font values that are not fonts (hostile documents), so layout falls back.
    virtual void fixFontAttributeInRange(NSRange range);
    // Gives each paragraph the paragraph style of its first character throughout.
    virtual void fixParagraphStyleAttributeInRange(NSRange range);
    // Removes attachments from characters other than U+FFFC.
    virtual void fixAttachmentAttributeInRange(NSRange range);

    // Layout managers attached (not retained: a layout manager detaches itself before it goes).
    void addLayoutManager(TextLayoutManager* layoutManager);
    void removeLayoutManager(TextLayoutManager* layoutManager);
    const QList<TextLayoutManager*>& layoutManagers() const { return m_layoutManagers; }

private:
    template <typename Edit> void editRuns(NSRange range, Edit edit);

    AttributedString m_contents;
    TextStorageDelegate* m_delegate = nullptr;
    QList<TextLayoutManager*> m_layoutManagers;
    int m_editingDepth = 0;
    bool m_processing = false;
    unsigned m_editedMask = 0;
    NSRange m_editedRange{NSNotFound, 0};
    qsizetype m_changeInLength = 0;
};
