#pragma once
// Walks a parsed (or built) XML document: the cursor stands in an open element and steps through
// its children; an element child can be opened to walk its own children, then closed again.
#include "KytoFoundation/KFXMLDocument.h"

#include <vector>

class KFXMLCursor : public KFObject {
public:
    // A cursor standing in element (the root when null), which must belong to document. The
    // cursor retains the document, so the document must be held by a Ref.
    KFXMLCursor(Ref<KFXMLDocument> document, KFXMLElement* element = nullptr);

    KFXMLElement* currentElement() const { return m_stack.back().element; }
    QString name() const { return currentElement()->name(); }
    // The names of the open elements from the root, each preceded by "/".
    QString currentPath() const;
    QString attributeNamed(const QString& name) const { return currentElement()->attributeNamed(name); }

    // The next child of the current element without moving, or null at the end.
    const KFXMLNode* peekNextChild() const;
    // The child last returned by nextChild, or null before the first.
    const KFXMLNode* currentChild() const;
    // Moves to the next child and returns it, or null at the end.
    const KFXMLNode* nextChild();
    // Opens the child last returned by nextChild; raises NSInternalInconsistencyException when
    // that is not an element.
    void openElement();
    // Returns to the element that was open before; raises when only the first is open.
    void closeElement();
    // Moves forward to the next child element named name and opens it; null (and the position
    // unchanged) when there is none.
    KFXMLElement* openNextChildElementNamed(const QString& name);

private:
    struct Level {
        KFXMLElement* element;
        qsizetype index; // of the child last returned; -1 before the first
    };
    Ref<KFXMLDocument> m_document; // keeps the elements alive
    std::vector<Level> m_stack;
};

// Reports an element the reader does not accept (the child the cursor last returned); reading
// goes on.
void KFXMLRejectElement(const KFXMLCursor* cursor);
