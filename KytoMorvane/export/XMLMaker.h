#pragma once
// A streaming builder of XML documents: the caller opens an element, adds its attributes, then
// its content and children, and closes it, strictly in document order. Namespace declarations and
// prefixes are found and written by the makers themselves; the events go to an XMLSink.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class XMLMakerElement;
class XMLSink;

// Namespace name to prefix; the empty prefix stands for the default namespace.
using XMLNamespaceBindings = QHash<QString, QString>;

extern const QString NSGenericException;

// A maker of one level of the document: at most one child open at a time.
class XMLMaker : public KFObject {
public:
    ~XMLMaker() override;

    // The new element is owned by this maker until it is closed. A null namespace writes no
    // prefix; a default namespace is declared on the child unless already in force here.
    Ref<XMLMakerElement> openElement(const QString& name, const QString& xmlns = QString(),
                                     const QString& defaultNamespace = QString());
    // Finishes this maker's element (as an empty element when nothing was added), closing its
    // open child first.
    virtual void close();
    XMLMaker* addString(const QString& text);
    XMLMaker* addComment(const QString& text);
    virtual XMLMaker* addEOL();

    // The prefix bound for the namespace; null when none can be had any more.
    virtual QString prefixForNamespace(const QString& xmlns, const QString& hint);
    virtual void bindNamespace(const QString& xmlns, const QString& prefix);
    virtual XMLNamespaceBindings namespaceBindings() const;

    virtual XMLSink* target();
    XMLMakerElement* openChild() const { return m_openChild.get(); }

    // Finishes a pending start tag; true when it was pending.
    virtual bool maybeFinishOpening(bool empty);
    void closeChild(XMLMakerElement* child);

protected:
    XMLMaker() = default;
    virtual QString makerName() const;
    // Null until the maker has bindings of its own; then shared with its parent until changed.
    std::optional<XMLNamespaceBindings> m_namespaceBindings;

private:
    XMLMaker* addContent(const QString& text, bool asComment);

    Ref<XMLMakerElement> m_openChild;
};

// An element under construction: attributes are accepted while its start tag is pending.
class XMLMakerElement : public XMLMaker {
public:
    XMLMakerElement(XMLMaker* parent, XMLSink* target);
    ~XMLMakerElement() override;

    XMLMakerElement* addAttribute(const QString& name, const QString& value);
    XMLMakerElement* addAttribute(const QString& localName, const QString& xmlns, const QString& value);

    const QString& name() const { return m_elementName; }
    void setName(const QString& name) { m_elementName = name; }
    XMLMaker* parent() const { return m_nonretainedParent; }
    bool isStartTagPending() const { return m_pending; }

    void close() override;
    QString prefixForNamespace(const QString& xmlns, const QString& hint) override;
    void bindNamespace(const QString& xmlns, const QString& prefix) override;
    XMLNamespaceBindings namespaceBindings() const override;
    XMLSink* target() override;
    bool maybeFinishOpening(bool empty) override;

protected:
    QString makerName() const override { return m_elementName; }

private:
    XMLMaker* m_nonretainedParent;
    Ref<XMLSink> m_target;
    QString m_elementName;
    bool m_pending = true;
    QStringList m_attributeNames;
    QStringList m_attributeValues;
};
