#pragma once
// A streaming builder of XML documents: the caller opens an element, adds its attributes, then
// its content and children, and closes it, strictly in document order. Namespace declarations and
// prefixes are found and written by the makers themselves; the events go to an XMLSink.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QAnyStringView>
#include <QHash>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    XMLMaker* addString(QAnyStringView text);
    XMLMaker* addComment(QAnyStringView text);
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
    virtual XMLMakerElement* asElement() { return nullptr; }
    // Null until the maker has bindings of its own; then shared with its parent until changed.
    std::optional<XMLNamespaceBindings> m_namespaceBindings;

private:
    XMLMaker* addContent(QAnyStringView text, bool asComment);

    Ref<XMLMakerElement> m_openChild;
};

// An element under construction: attributes are accepted while its start tag is pending.
class XMLMakerElement : public XMLMaker {
public:
    XMLMakerElement(XMLMaker* parent, XMLSink* target);
    ~XMLMakerElement() override;

    // Names and values of any string kind: they are kept as UTF-8 until the start tag is written.
    XMLMakerElement* addAttribute(QAnyStringView name, QAnyStringView value);
    XMLMakerElement* addAttribute(QAnyStringView localName, const QString& xmlns, QAnyStringView value);
    // Attributes already written as a start tag holds them (XMLEscaping::appendAttribute), none
    // of them a namespace declaration: a set many elements share is written once.
    XMLMakerElement* addWrittenAttributes(std::string_view written);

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
    XMLMakerElement* asElement() override { return this; }

private:
    XMLMaker* m_nonretainedParent;
    Ref<XMLSink> m_target;
    QString m_elementName;
    bool m_pending = true;
};

// The attributes of the elements whose start tags are pending, kept by their sink as the start
// tags will hold them: " name=" and the escaped, quoted value, UTF-8, in one byte array in the
// order added. A sink has one pending element at a time (opening a child finishes its parent's
// start tag), so the store is emptied as each start tag is written and its bytes are reused: no
// list of strings per element, and a start tag takes its attributes in one copy.
class XMLPendingAttributes {
public:
    // The name is prefix, ":" and name when the prefix is not empty.
    void add(const XMLMakerElement* owner, QAnyStringView prefix, QAnyStringView name, QAnyStringView value);
    // Attributes already written as a start tag holds them (XMLEscaping::appendAttribute), none
    // of them a namespace declaration.
    void addWritten(const XMLMakerElement* owner, std::string_view written);
    // Appends owner's attributes to out, in the order added.
    void appendWritten(const XMLMakerElement* owner, std::string& out) const;
    // Calls visit(name, value) for each namespace declaration among owner's attributes, in order,
    // with the value as given.
    template <typename Visit>
    void forEachNamespaceDeclaration(const XMLMakerElement* owner, Visit&& visit) const
    {
        for (const Declaration& declaration : m_declarations)
            if (declaration.owner == owner)
                visit(declaration.name, declaration.value);
    }
    void forget(const XMLMakerElement* owner);

private:
    // Bytes [start, end) hold attributes of one owner.
    struct Piece {
        const XMLMakerElement* owner;
        quint32 start;
        quint32 end;
    };
    struct Declaration {
        const XMLMakerElement* owner;
        QString name;
        QString value;
    };
    void noteWritten(const XMLMakerElement* owner, size_t start);

    std::vector<Piece> m_pieces;
    std::string m_bytes;
    std::vector<Declaration> m_declarations;
};

// Appends the text as UTF-8; an unpaired surrogate, which UTF-8 cannot carry, is left out.
void appendXMLUtf8(std::string& out, QAnyStringView text);
