#pragma once
// The sink that builds an XML tree, its texts and attribute values escaped (XMLEscaping). Two
// sinks may share one tree: one on the document, one on an element inside it.
#include "export/XMLSink.h"
#include "export/XMLTreeNode.h"

#include <memory>
#include <string>
#include <string_view>

class XMLCFXMLTreeSink : public XMLSink {
public:
    // Null: a new tree whose root is a document fragment; else output is appended to that node.
    explicit XMLCFXMLTreeSink(std::shared_ptr<XMLTreeNode> tree = nullptr);

    // Makes the namespaces declared on the root and its ancestors known, nearest first.
    void learnAncestralNamespaces();
    const std::shared_ptr<XMLTreeNode>& topNode() const { return m_topNode; }
    // The node the next node goes into.
    XMLTreeNode* currentTreeNode() const { return m_currentEltTree; }
    // The text form of the whole tree.
    QByteArray xmlData() const;
    // Appends a node whose text (UTF-8) is written exactly as given.
    void addCFXMLNode(XMLTreeNode::Kind kind, QByteArrayView text);

    void close() override;
    XMLMaker* addEOL() override;
    void addXMLDeclaration() override;
    void addDoctype(const QString& name, const QString& publicID, const QString& systemID) override;
    void beginOpenChild(XMLMakerElement* child, XMLMaker* parent) override;
    void finishOpenChild(XMLMakerElement* child, const XMLPendingAttributes& attributes, bool empty) override;
    void closeOpenChild(XMLMakerElement* child) override;
    void addStringOfAsComment(QAnyStringView text, XMLMaker* of, bool asComment) override;

private:
    void requireOpen() const;

    std::shared_ptr<XMLTreeNode> m_topNode;
    XMLTree* m_tree;
    XMLTreeNode* m_currentEltTree;
    XMLMaker* m_currentElt;
    // The UTF-8 of the text being added, before it is escaped into the tree.
    std::string m_text;
    bool m_closed = false;
};
