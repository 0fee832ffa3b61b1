#pragma once
// An XML document held in memory, written by pushing and popping elements and serialised to
// UTF-8, or parsed from data (strictly: no network, no external entities, a depth limit) and
// walked with a KFXMLCursor. Each document has an identifier registry and per-document objects.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFXMLElement.h"
#include "KytoFoundation/KFXMLIdentifierRegistry.h"
#include "KytoFoundation/KFXMLWhitespaceBehavior.h"

#include <QHash>
#include <vector>

class KFXMLCursor;

class KFXMLDocument : public KFObject {
public:
    // Deepest element nesting accepted when parsing.
    static constexpr int kMaximumDepth = 256;

    // A new document to write, with an empty root element; publicID and systemID, when given,
    // go into a document-type declaration.
    explicit KFXMLDocument(const QString& rootElementName, const QString& publicID = {},
                           const QString& systemID = {}, KFXMLWhitespaceBehavior behavior = {});
    // Parses data; null with error set when it is not well-formed or nests too deeply.
    static Ref<KFXMLDocument> createFromData(const QByteArray& data,
                                             const KFXMLWhitespaceBehavior& behavior,
                                             KMError* error);

    KFXMLElement* rootElement() const { return m_root.get(); }
    const KFXMLWhitespaceBehavior& whitespaceBehavior() const { return m_behavior; }

    // Documents are reference counted: make them with makeRef (cursors retain them).
    // Writing: the top element is the one most recently pushed and not popped (the root at
    // first). pushElement appends a new child to it and makes that the top.
    KFXMLElement* topElement() const { return m_stack.back(); }
    KFXMLElement* pushElement(const QString& name);
    // Raises NSInternalInconsistencyException when only the root is open.
    void popElement();
    void appendString(const QString& text) { topElement()->appendString(text); }
    KFXMLElement* appendElement(const QString& name, const QString& text = {})
    {
        return topElement()->appendElement(name, text);
    }
    void appendChild(Ref<KFXMLElement> element) { topElement()->appendChild(std::move(element)); }
    void setAttribute(const QString& name, const QString& value) { topElement()->setAttribute(name, value); }
    void setAttribute(const QString& name, qint64 value) { topElement()->setAttribute(name, value); }

    // Serialises the document: with fragment, only the root element (no XML or document-type
    // declaration). Null with error set when the document holds text XML cannot carry.
    QByteArray xmlDataAsFragment(bool fragment, KMError* error) const;
    QByteArray xmlData(KMError* error) const { return xmlDataAsFragment(false, error); }

    KFXMLIdentifierRegistry& identifierRegistry() { return m_registry; }

    Ref<KFObject> userObjectForKey(const QString& key) const { return m_userObjects.value(key); }
    void setUserObject(Ref<KFObject> object, const QString& key);

    // A cursor on the root element.
    Ref<KFXMLCursor> createCursor();

private:
    Ref<KFXMLElement> m_root;
    std::vector<KFXMLElement*> m_stack;
    QString m_publicID;
    QString m_systemID;
    KFXMLWhitespaceBehavior m_behavior;
    KFXMLIdentifierRegistry m_registry;
    QHash<QString, Ref<KFObject>> m_userObjects;
};
