/*
 * Builds an XML document in memory and copies it out in one recursive walk from the root. Nodes
 * refer to each other by index, through first child, last child and next sibling, so they stay
 * valid while the vector grows. Attributes and text are spans into shared storage that is only
 * ever appended to. An element that is never appended to a parent reached from the root is left
 * out of the output.
 */
#include "export/KMVisioXMLTree.h"

#include <cstring>
#include <stdexcept>

KMVisioXMLTree::KMVisioXMLTree()
{
    // The root has to be the first node made, since root() returns index 0.
    addNode(Kind::Root, "", false);
}

KMVisioXMLTree::Node KMVisioXMLTree::addNode(Kind kind, const char* name, bool isEmpty)
{
    m_nodes.push_back(NodeRecord{kind, isEmpty, name});
    return Node(m_nodes.size() - 1);
}

qint32 KMVisioXMLTree::storeText(QByteArrayView text)
{
    const qint32 start = qint32(m_text.size());
    m_text.append(text);
    return start;
}

KMVisioXMLTree::Node KMVisioXMLTree::createElement(const char* name, std::initializer_list<Attribute> attributes,
                                                   bool isEmpty)
{
    const Node element = addNode(Kind::Element, name, isEmpty);
    for (const Attribute& attribute : attributes)
        addAttribute(element, attribute.first, attribute.second);
    return element;
}

void KMVisioXMLTree::addAttribute(Node element, const char* name, QByteArrayView escapedValue)
{
    // Holding a reference is fine here because nothing below adds a node. The at() call throws for
    // kNoNode, which becomes a huge index.
    NodeRecord& record = m_nodes.at(size_t(element));
    // Attributes are kept as one span per element: they are given while the element is made.
    if (record.count != 0 && record.start + record.count != qint32(m_attributes.size()))
        throw std::logic_error("KMVisioXMLTree: attributes of an element must be added together");
    // The first attribute fixes where the span begins. With start 5 and count 2, the next one is
    // accepted only while m_attributes holds 7 records.
    if (record.count == 0)
        record.start = qint32(m_attributes.size());
    const qint32 start = storeText(escapedValue);
    m_attributes.push_back(AttributeRecord{name, start, qint32(escapedValue.size())});
    ++record.count;
}

void KMVisioXMLTree::appendChild(Node parent, Node child)
{
    // The child must not be in a list already: its next link is kept, so its old siblings would
    // come along with it.
    NodeRecord& record = m_nodes.at(size_t(parent));
    if (record.lastChild == kNoNode)
        record.firstChild = child;
    else
        m_nodes[size_t(record.lastChild)].next = child;
    record.lastChild = child;
}

void KMVisioXMLTree::appendText(Node parent, QByteArrayView escapedText)
{
    if (escapedText.isEmpty())
        return;
    // Text following text joins it: line feeds after text rows cost no node of their own.
    const Node last = m_nodes.at(size_t(parent)).lastChild;
    // Joining needs the last text to end exactly where m_text ends. A text at 10 with count 3
    // grows to 4 for a line feed if m_text holds 13 bytes; any value stored in between forces a
    // new node.
    if (last != kNoNode && m_nodes[size_t(last)].kind == Kind::Text
        && m_nodes[size_t(last)].start + m_nodes[size_t(last)].count == qint32(m_text.size())) {
        storeText(escapedText);
        m_nodes[size_t(last)].count += qint32(escapedText.size());
        return;
    }
    const qint32 start = storeText(escapedText);
    const Node text = addNode(Kind::Text, nullptr, false);
    // Indexed again after addNode, which may have moved the records.
    m_nodes[size_t(text)].start = start;
    m_nodes[size_t(text)].count = qint32(escapedText.size());
    appendChild(parent, text);
}

void KMVisioXMLTree::appendDeclaration(QByteArrayView data)
{
    const qint32 start = storeText(data);
    const Node declaration = addNode(Kind::Declaration, nullptr, false);
    m_nodes[size_t(declaration)].start = start;
    m_nodes[size_t(declaration)].count = qint32(data.size());
    // Placed after whatever the root already holds, so it must be called before other content is
    // appended there.
    appendChild(root(), declaration);
}

QByteArray KMVisioXMLTree::xmlData() const
{
    QByteArray out;
    // The text of values and names, plus the markup around them.
    out.reserve(m_text.size() + qsizetype(m_nodes.size()) * 24 + qsizetype(m_attributes.size()) * 8);
    write(root(), out);
    return out;
}

void KMVisioXMLTree::write(Node node, QByteArray& out) const
{
    const NodeRecord& record = m_nodes[size_t(node)];
    const auto writeChildren = [&] {
        // Siblings are looped over and only children recurse, so stack depth follows nesting, not
        // the number of nodes.
        for (Node child = record.firstChild; child != kNoNode; child = m_nodes[size_t(child)].next)
            write(child, out);
    };
    switch (record.kind) {
    case Kind::Root:
        writeChildren();
        break;
    case Kind::Text:
        out.append(m_text.constData() + record.start, record.count);
        break;
    case Kind::Declaration:
        out.append("<?xml ");
        out.append(m_text.constData() + record.start, record.count);
        out.append("?>");
        break;
    case Kind::Element: {
        const qsizetype nameLength = qsizetype(std::strlen(record.name));
        out.append('<');
        out.append(record.name, nameLength);
        for (qint32 i = record.start; i < record.start + record.count; ++i) {
            const AttributeRecord& attribute = m_attributes[size_t(i)];
            out.append(' ');
            out.append(attribute.name);
            out.append("=\"", 2);
            out.append(m_text.constData() + attribute.start, attribute.length);
            out.append('"');
        }
        // An element marked empty that was given children anyway still gets a full tag pair; one
        // not marked empty and without children is written as an open and a close tag.
        if (record.isEmpty && record.firstChild == kNoNode) {
            out.append("/>", 2);
            break;
        }
        out.append('>');
        writeChildren();
        out.append("</", 2);
        out.append(record.name, nameLength);
        out.append('>');
        break;
    }
    }
}
