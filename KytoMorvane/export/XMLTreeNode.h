#pragma once
// A small XML tree with the node kinds the XML sinks write, and its text form: nodes are written
// exactly as stored (the sink has escaped them), in tree order, with no added indentation.
//
// A drawing of ten thousand shapes makes over a hundred thousand elements, written once: the
// nodes live in blocks owned by their tree (no object or node list of their own), and every
// node's text (an element's "<name" and attributes, a text, a comment) is stored as it is
// written, UTF-8, in one byte array of the tree. Writing is then a copy of spans, and the tree
// goes away in a few frees. A node handed out as a shared pointer keeps its whole tree alive.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class XMLTree;

class XMLTreeNode {
public:
    enum class Kind : quint8 { DocumentFragment, Element, ProcessingInstruction, DocumentType, Text, Comment, Whitespace };

    // A namespace declaration of an element: attribute name ("xmlns" or "xmlns:prefix") and value.
    using NamespaceDeclaration = std::pair<QString, QString>;

    // A new tree whose root is a document fragment.
    static std::shared_ptr<XMLTreeNode> makeDocumentFragment();

    Kind kind() const { return m_kind; }
    // The element's name, the instruction's target or the document type's element name.
    QString name() const;
    // A text's or whitespace's text as written (escaped); a comment's with its markup.
    QByteArrayView storedText() const;
    XMLTreeNode* parent() const { return m_parent; }
    XMLTreeNode* firstChild() const { return m_firstChild; }
    XMLTreeNode* lastChild() const { return m_lastChild; }
    XMLTreeNode* nextSibling() const { return m_next; }
    XMLTree& tree() const { return *m_tree; }
    std::span<const NamespaceDeclaration> namespaceDeclarations() const;
    // Written as an empty-element tag when it has no children.
    bool isEmpty() const { return m_isEmpty; }

    // The child as a pointer that keeps the tree; null when it is not a child of this node.
    std::shared_ptr<XMLTreeNode> sharedChild(const XMLTreeNode* child) const;

    // The text form (UTF-8) of this node and its descendants; a document fragment contributes
    // only its children.
    QByteArray xmlData() const;

private:
    friend class XMLTree;
    // The length of the text form, and the text form written from to on; its end.
    size_t writtenLength() const;
    char* write(char* to) const;

    XMLTree* m_tree = nullptr;
    XMLTreeNode* m_parent = nullptr;
    XMLTreeNode* m_firstChild = nullptr;
    XMLTreeNode* m_lastChild = nullptr;
    XMLTreeNode* m_next = nullptr;
    // The node's bytes in the tree: [m_start, m_end). An element's are "<" and its name
    // ([m_nameStart, m_nameEnd)) followed by its attributes, each " name=" and its quoted value.
    quint32 m_start = 0;
    quint32 m_nameStart = 0;
    quint32 m_nameEnd = 0;
    quint32 m_end = 0;
    quint32 m_firstDeclaration = 0;
    quint32 m_declarationCount = 0;
    Kind m_kind = Kind::DocumentFragment;
    bool m_isEmpty = false;
};

// The storage of one tree: its nodes, their bytes, and the elements' namespace declarations.
class XMLTree : public std::enable_shared_from_this<XMLTree> {
public:
    XMLTree();
    XMLTree(const XMLTree&) = delete;
    XMLTree& operator=(const XMLTree&) = delete;

    XMLTreeNode* root() { return m_root; }
    std::shared_ptr<XMLTreeNode> share(const XMLTreeNode* node);

    // Where the next node's bytes go; a node's bytes are appended here, then the node is made
    // with appendNode over the span from its start to the end of the bytes.
    std::string& bytes() { return m_bytes; }
    const std::string& bytes() const { return m_bytes; }
    // A node over bytes [start, end of the bytes), appended to parent's children; its name (an
    // element's, an instruction's target, a document type's element) is [nameStart, nameEnd).
    XMLTreeNode* appendNode(XMLTreeNode* parent, XMLTreeNode::Kind kind, size_t start, size_t nameStart = 0,
                            size_t nameEnd = 0, bool isEmpty = false);
    // Records a namespace declaration of the element made last.
    void addNamespaceDeclaration(XMLTreeNode* element, QString name, QString value);

private:
    friend class XMLTreeNode;
    static constexpr size_t kNodesPerBlock = 1024;

    XMLTreeNode* newNode();

    std::vector<std::unique_ptr<XMLTreeNode[]>> m_blocks;
    size_t m_usedInLastBlock = kNodesPerBlock;
    std::string m_bytes;
    std::vector<XMLTreeNode::NamespaceDeclaration> m_declarations;
    XMLTreeNode* m_root;
};
