/*
 * Builds an XML tree whose text is already written and copies it out again. Bytes are appended to
 * the tree's one array first, then appendNode makes a node over them and links it as its parent's
 * last child; namespace declarations of that node follow before the next element's. For output,
 * writtenLength sums the size of the text and write fills a buffer of just that size, so the two
 * must agree byte for byte.
 */
#include "export/XMLTreeNode.h"

#include <algorithm>

// Runs after the block list and its counter are initialised, as they are declared before m_root.
// The counter starts at a full block, so this first newNode allocates one.
XMLTree::XMLTree() : m_root(newNode())
{
    m_root->m_kind = XMLTreeNode::Kind::DocumentFragment;
}

XMLTreeNode* XMLTree::newNode()
{
    if (m_usedInLastBlock == kNodesPerBlock) {
        m_blocks.push_back(std::make_unique<XMLTreeNode[]>(kNodesPerBlock));
        m_usedInLastBlock = 0;
    }
    // Blocks are arrays that never move or grow, so node pointers stay valid while the tree lives.
    XMLTreeNode* node = &m_blocks.back()[m_usedInLastBlock++];
    node->m_tree = this;
    return node;
}

std::shared_ptr<XMLTreeNode> XMLTree::share(const XMLTreeNode* node)
{
    // Shares ownership with the whole tree, so the tree itself must already be held by a shared
    // pointer, as in makeDocumentFragment.
    return std::shared_ptr<XMLTreeNode>(shared_from_this(), const_cast<XMLTreeNode*>(node));
}

XMLTreeNode* XMLTree::appendNode(XMLTreeNode* parent, XMLTreeNode::Kind kind, size_t start, size_t nameStart,
                                  size_t nameEnd, bool isEmpty)
{
    XMLTreeNode* node = newNode();
    node->m_kind = kind;
    node->m_isEmpty = isEmpty;
    node->m_start = quint32(start);
    node->m_nameStart = quint32(nameStart);
    node->m_nameEnd = quint32(nameEnd);
    node->m_end = quint32(m_bytes.size());
    node->m_firstDeclaration = quint32(m_declarations.size());
    node->m_parent = parent;
    if (parent->m_lastChild)
        parent->m_lastChild->m_next = node;
    else
        parent->m_firstChild = node;
    parent->m_lastChild = node;
    return node;
}

void XMLTree::addNamespaceDeclaration(XMLTreeNode* element, QString name, QString value)
{
    // An element's declarations are one run in the common list. Adding to an earlier element after
    // a later one has some would make its span cover the wrong entries.
    if (element->m_declarationCount == 0)
        element->m_firstDeclaration = quint32(m_declarations.size());
    m_declarations.emplace_back(std::move(name), std::move(value));
    ++element->m_declarationCount;
}

std::shared_ptr<XMLTreeNode> XMLTreeNode::makeDocumentFragment()
{
    auto tree = std::make_shared<XMLTree>();
    return tree->share(tree->root());
}

QString XMLTreeNode::name() const
{
    return QString::fromUtf8(m_tree->bytes().data() + m_nameStart, qsizetype(m_nameEnd - m_nameStart));
}

QByteArrayView XMLTreeNode::storedText() const
{
    if (m_kind != Kind::Text && m_kind != Kind::Whitespace && m_kind != Kind::Comment)
        return {};
    return QByteArrayView(m_tree->bytes().data() + m_start, qsizetype(m_end - m_start));
}

std::span<const XMLTreeNode::NamespaceDeclaration> XMLTreeNode::namespaceDeclarations() const
{
    return std::span<const NamespaceDeclaration>(m_tree->m_declarations).subspan(m_firstDeclaration, m_declarationCount);
}

std::shared_ptr<XMLTreeNode> XMLTreeNode::sharedChild(const XMLTreeNode* child) const
{
    if (!child || child->m_parent != this)
        return nullptr;
    return m_tree->share(child);
}

QByteArray XMLTreeNode::xmlData() const
{
    // A document of many elements is a few pieces for each: its length is summed from the tree
    // first, and the pieces are copied into a byte array of that length.
    QByteArray out(qsizetype(writtenLength()), Qt::Uninitialized);
    // With an empty element of bytes "<a" this writes "<a/>", 2 + 2 = 4 bytes; without the empty
    // flag "<a></a>", 2 + 5 = 7.
    char* end = write(out.data());
    Q_ASSERT(end == out.data() + out.size());
    return out;
}

// Instructions, document types, texts and comments are stored whole, as written; an element's
// start tag lacks only its closing bracket.
size_t XMLTreeNode::writtenLength() const
{
    size_t length = m_kind != Kind::DocumentFragment ? m_end - m_start : 0;
    if (m_kind == Kind::Element) {
        if (m_isEmpty && !m_firstChild)
            return length + 2; // "/>"
        length += 1 + 2 + (m_nameEnd - m_nameStart) + 1; // ">", "</", the name, ">"
    }
    for (const XMLTreeNode* child = m_firstChild; child; child = child->m_next)
        length += child->writtenLength();
    return length;
}

// Takes the same branches as writtenLength; a change to one needs the same change in the other, or
// the copy runs past the buffer.
char* XMLTreeNode::write(char* to) const
{
    const char* bytes = m_tree->bytes().data();
    if (m_kind != Kind::DocumentFragment)
        to = std::copy(bytes + m_start, bytes + m_end, to);
    if (m_kind == Kind::Element) {
        if (m_isEmpty && !m_firstChild) {
            *to++ = '/';
            *to++ = '>';
            return to;
        }
        *to++ = '>';
    }
    for (const XMLTreeNode* child = m_firstChild; child; child = child->m_next)
        to = child->write(to);
    if (m_kind == Kind::Element) {
        *to++ = '<';
        *to++ = '/';
        to = std::copy(bytes + m_nameStart, bytes + m_nameEnd, to);
        *to++ = '>';
    }
    return to;
}
