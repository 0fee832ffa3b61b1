#pragma once
// The element tree a Visio XML drawing is built in before it is written. Elements may be made
// detached and appended later (rows collected while a text is scanned); nothing is written until
// the whole drawing is built. Every name is a literal of the format, and every attribute value and
// text is stored already escaped, so that writing is a copy: the tree holds its nodes and their
// text in two flat arrays, not a node object per element, since one drawing of ten thousand
// shapes holds over a million of them.
#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <utility>
#include <vector>

class KMVisioXMLTree {
public:
    using Node = qint32;
    static constexpr Node kNoNode = -1;
    // An attribute: the literal name and its value, escaped.
    using Attribute = std::pair<const char*, QByteArray>;

    KMVisioXMLTree();

    // A detached element; an empty one is written as a self-closing tag.
    Node createElement(const char* name, std::initializer_list<Attribute> attributes = {}, bool isEmpty = false);
    void addAttribute(Node element, const char* name, QByteArrayView escapedValue);
    // Appends child (detached until then) as the last child of parent.
    void appendChild(Node parent, Node child);
    // Text content, escaped; written as it stands.
    void appendText(Node parent, QByteArrayView escapedText);
    // The XML declaration, before everything else.
    void appendDeclaration(QByteArrayView data);
    Node root() const { return 0; }

    // The whole document, UTF-8.
    QByteArray xmlData() const;

private:
    enum class Kind : quint8 { Root, Element, Text, Declaration };
    struct NodeRecord {
        Kind kind;
        bool isEmpty;
        const char* name;
        Node firstChild = kNoNode;
        Node lastChild = kNoNode;
        Node next = kNoNode;
        // Text: the span in m_text; element: the span of its attributes in m_attributes.
        qint32 start = 0;
        qint32 count = 0;
    };
    struct AttributeRecord {
        const char* name;
        qint32 start;
        qint32 length;
    };
    Node addNode(Kind kind, const char* name, bool isEmpty);
    qint32 storeText(QByteArrayView text);
    void write(Node node, QByteArray& out) const;

    std::vector<NodeRecord> m_nodes;
    std::vector<AttributeRecord> m_attributes;
    QByteArray m_text;
};
