/*
 * Turns the calls of an XML maker into nodes of an XMLTreeNode tree. Each piece of output is first
 * appended to the tree's shared byte buffer, then a node is added that records where its bytes
 * start. Two positions move together as elements open and close: the maker element being written
 * and the tree node that receives new content. Adding output after close() raises an exception.
 */
#include "export/XMLCFXMLTreeSink.h"

#include "export/XMLEscaping.h"

#include "KytoBase/KBAssert.h"

#include <type_traits>

namespace {

// An ancestor's attribute that declares a namespace.
void learnNamespace(XMLSink& sink, const QString& name, const QString& value)
{
    // A plain xmlns is learned under an empty prefix; for xmlns:a, skipping the six characters of
    // "xmlns:" leaves a.
    if (name == QLatin1String("xmlns"))
        sink.learnAncestralNamespace(value, QString(""));
    else if (name.startsWith(QLatin1String("xmlns:")))
        sink.learnAncestralNamespace(value, name.mid(6));
}

} // namespace

// Without a tree to write into, the sink starts a document fragment of its own. Given a node, it
// adds its output beneath that node.
XMLCFXMLTreeSink::XMLCFXMLTreeSink(std::shared_ptr<XMLTreeNode> tree)
    : m_topNode(tree ? std::move(tree) : XMLTreeNode::makeDocumentFragment()), m_tree(&m_topNode->tree()),
      m_currentEltTree(m_topNode.get()), m_currentElt(this)
{
}

void XMLCFXMLTreeSink::learnAncestralNamespaces()
{
    // Walks from the top node itself outwards, so the nearest declarations are learned first.
    for (const XMLTreeNode* node = m_topNode.get(); node; node = node->parent()) {
        if (node->kind() != XMLTreeNode::Kind::Element)
            continue;
        for (const auto& [name, value] : node->namespaceDeclarations())
            learnNamespace(*this, name, value);
    }
}

QByteArray XMLCFXMLTreeSink::xmlData() const
{
    return m_topNode->xmlData();
}

void XMLCFXMLTreeSink::requireOpen() const
{
    if (m_closed)
        KBRaise(NSInternalInconsistencyException, QStringLiteral("Output added to a closed XML sink"));
}

void XMLCFXMLTreeSink::addCFXMLNode(XMLTreeNode::Kind kind, QByteArrayView text)
{
    requireOpen();
    std::string& bytes = m_tree->bytes();
    // Taken before the append, because the node is identified by where its bytes begin.
    const size_t start = bytes.size();
    bytes.append(text.data(), size_t(text.size()));
    m_tree->appendNode(m_currentEltTree, kind, start);
}

void XMLCFXMLTreeSink::close()
{
    if (m_closed)
        return;
    // The open child is closed while the sink still counts as open, so that output it adds on
    // closing passes requireOpen.
    if (XMLMakerElement* child = openChild())
        child->close();
    m_closed = true;
}

XMLMaker* XMLCFXMLTreeSink::addEOL()
{
    addCFXMLNode(XMLTreeNode::Kind::Whitespace, "\n");
    return this;
}

void XMLCFXMLTreeSink::addXMLDeclaration()
{
    requireOpen();
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    bytes += "<?xml";
    bytes += " version=\"1.0\"?>";
    // The name span covers "xml": it starts after the two characters of "<?" and ends three later.
    m_tree->appendNode(m_currentEltTree, XMLTreeNode::Kind::ProcessingInstruction, start, start + 2, start + 5);
    addEOL();
}

void XMLCFXMLTreeSink::addDoctype(const QString& name, const QString& publicID, const QString& systemID)
{
    requireOpen();
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    bytes += "<!DOCTYPE ";
    const size_t nameStart = bytes.size();
    appendXMLUtf8(bytes, name);
    const size_t nameEnd = bytes.size();
    // With a public identifier the system one is always written too, even as empty quotes. With
    // neither, only the name follows DOCTYPE.
    if (!publicID.isEmpty()) {
        bytes += " PUBLIC \"";
        appendXMLUtf8(bytes, publicID);
        bytes += "\" \"";
        appendXMLUtf8(bytes, systemID);
        bytes += '"';
    } else if (!systemID.isEmpty()) {
        bytes += " SYSTEM \"";
        appendXMLUtf8(bytes, systemID);
        bytes += '"';
    }
    bytes += '>';
    m_tree->appendNode(m_currentEltTree, XMLTreeNode::Kind::DocumentType, start, nameStart, nameEnd);
    addEOL();
}

void XMLCFXMLTreeSink::beginOpenChild(XMLMakerElement* child, XMLMaker*)
{
    requireOpen();
    // Only the maker position moves here. The tree node is made in finishOpenChild, once the
    // attributes are known.
    m_currentElt = child;
}

void XMLCFXMLTreeSink::finishOpenChild(XMLMakerElement* child, const XMLPendingAttributes& attributes, bool empty)
{
    // The start tag is written into the tree as it will stand in the document, less its ">": the
    // attributes are kept as it holds them.
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    bytes += '<';
    appendXMLUtf8(bytes, child->name());
    const size_t nameEnd = bytes.size();
    attributes.appendWritten(child, bytes);
    // The name span leaves out the "<": for an element a written at byte 10 it runs from 11 to 12.
    XMLTreeNode* added = m_tree->appendNode(m_currentEltTree, XMLTreeNode::Kind::Element, start, start + 1, nameEnd, empty);
    // Declarations are also recorded on the node, which is where learnAncestralNamespaces looks
    // for them when a sink is later started beneath it.
    attributes.forEachNamespaceDeclaration(child, [&](const QString& name, const QString& value) {
        m_tree->addNamespaceDeclaration(added, name, value);
    });
    // An empty element takes no content, so the tree position stays on its parent and just the
    // maker position steps back.
    if (empty)
        m_currentElt = child->parent();
    else
        m_currentEltTree = added;
}

void XMLCFXMLTreeSink::closeOpenChild(XMLMakerElement* child)
{
    // Never climbs above the top node, which may itself have a parent in a larger tree. No end tag
    // is put in the buffer.
    if (m_currentEltTree != m_topNode.get() && m_currentEltTree->parent())
        m_currentEltTree = m_currentEltTree->parent();
    m_currentElt = child->parent();
}

void XMLCFXMLTreeSink::addStringOfAsComment(QAnyStringView text, XMLMaker*, bool asComment)
{
    requireOpen();
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    if (asComment)
        bytes += "<!--";
    // Texts are mostly short and ASCII (labels' runs, titles): escaped as they are narrowed.
    bool written = false;
    if (!asComment)
        text.visit([&](auto view) {
            // The visitor is compiled for each kind of string view, but only UTF-16 text takes the
            // short path.
            if constexpr (std::is_same_v<decltype(view), QStringView>)
                written = XMLEscaping::appendASCIIText(bytes, view);
        });
    // Reached for comments, for views that are not UTF-16 and for text the short path refused. The
    // text is converted to UTF-8 in m_text, cleared first because it is kept between calls, and
    // then escaped into the buffer.
    if (!written) {
        m_text.clear();
        appendXMLUtf8(m_text, text);
        XMLEscaping::appendText(bytes, m_text, asComment);
    }
    if (asComment)
        bytes += "-->";
    // Added last, so that a comment's closing marker is already among the node's bytes.
    m_tree->appendNode(m_currentEltTree, asComment ? XMLTreeNode::Kind::Comment : XMLTreeNode::Kind::Text, start);
}

