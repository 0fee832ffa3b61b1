#pragma once
// The sink that builds an XML tree, escaping attribute values and text so that whatever a
// document holds (titles, link URLs, names) gives well-formed XML. Two sinks may share one tree:
// one on the document, one on an element inside it.
#include "export/XMLSink.h"
#include "export/XMLTreeNode.h"

#include <memory>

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
    void addCFXMLNode(std::shared_ptr<XMLTreeNode> node);

    void close() override;
    XMLMaker* addEOL() override;
    void addXMLDeclaration() override;
    void addDoctype(const QString& name, const QString& publicID, const QString& systemID) override;
    void beginOpenChild(XMLMakerElement* child, XMLMaker* parent) override;
    void finishOpenChild(XMLMakerElement* child, const QStringList& names, const QStringList& values,
                         bool empty) override;
    void closeOpenChild(XMLMakerElement* child) override;
    void addStringOfAsComment(const QString& text, XMLMaker* of, bool asComment) override;

    // The escaping, exposed for the writers that build values themselves.
    static QString escapedAttributeValue(const QString& value);
    static QString escapedText(const QString& text, bool asComment);

private:
    void requireOpen() const;

    std::shared_ptr<XMLTreeNode> m_topNode;
    XMLTreeNode* m_currentEltTree;
    XMLMaker* m_currentElt;
    bool m_closed = false;
};
