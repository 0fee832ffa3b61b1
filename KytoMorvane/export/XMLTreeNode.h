#pragma once
// A small XML tree with the node kinds the XML sinks write, and its text form: nodes are written
// exactly as stored (the sink has escaped them), in tree order, with no added indentation.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class XMLTreeNode {
public:
    enum class Kind { DocumentFragment, Element, ProcessingInstruction, DocumentType, Text, Comment, Whitespace };

    explicit XMLTreeNode(Kind kind, QString name = QString(), QString value = QString());

    Kind kind() const { return m_kind; }
    // The element's name, the instruction's target or the document type's element name.
    const QString& name() const { return m_name; }
    // The text, comment or whitespace; the instruction's data.
    const QString& value() const { return m_value; }
    XMLTreeNode* parent() const { return m_parent; }
    const std::vector<std::shared_ptr<XMLTreeNode>>& children() const { return m_children; }

    // Element attributes as they are written, in order: each one's " name=" and quoted value, in
    // UTF-8; the values come escaped. Held as text because a document is written once and read
    // back only for its namespace declarations.
    QByteArray attributeText;
    // The element's namespace declarations: attribute name ("xmlns" or "xmlns:prefix") and value.
    std::vector<std::pair<QString, QString>> namespaceDeclarations;
    // Appends an attribute whose value is already escaped, quoted with '"' unless the value holds
    // one (it then holds no apostrophe).
    void appendAttribute(const QString& name, const QString& escapedValue);
    bool isEmpty = false;
    // Document type identifiers.
    QString publicID;
    QString systemID;

    XMLTreeNode* appendChild(std::shared_ptr<XMLTreeNode> child);
    std::shared_ptr<XMLTreeNode> sharedChild(const XMLTreeNode* child) const;

    // The text form (UTF-8) of this node and its descendants; a document fragment contributes
    // only its children.
    QByteArray xmlData() const;

private:
    void write(QByteArray& out) const;

    Kind m_kind;
    QString m_name;
    QString m_value;
    XMLTreeNode* m_parent = nullptr;
    std::vector<std::shared_ptr<XMLTreeNode>> m_children;
};
