#pragma once
// The destination of an XML maker's events, and the maker of the document level: it hands out
// the document-wide namespace prefixes. Concrete sinks turn the events into a document.
#include "export/XMLMaker.h"

#include <QSet>

class XMLSink : public XMLMaker {
public:
    XMLSink();

    XMLSink* target() override { return this; }
    QString prefixForNamespace(const QString& xmlns, const QString& hint) override;
    bool maybeFinishOpening(bool empty) override;

    // The document-wide prefix of a namespace: its earlier one, else the hint when unused, else
    // the next "ns%d".
    QString assignPrefixForNamespace(const QString& xmlns, const QString& hint);
    // A binding declared outside this sink (on an ancestor of its tree).
    void learnAncestralNamespace(const QString& xmlns, const QString& prefix);

    // Where the elements of this sink keep their attributes until their start tags are written.
    XMLPendingAttributes& pendingAttributes() { return m_pendingAttributes; }

    virtual void beginOpenChild(XMLMakerElement* child, XMLMaker* parent);
    // The child's attributes are those of attributes that it owns.
    virtual void finishOpenChild(XMLMakerElement* child, const XMLPendingAttributes& attributes, bool empty);
    virtual void closeOpenChild(XMLMakerElement* child);
    virtual void addStringOfAsComment(QAnyStringView text, XMLMaker* of, bool asComment);
    virtual void addXMLDeclaration();
    virtual void addDoctype(const QString& name, const QString& publicID, const QString& systemID);

protected:
    QString makerName() const override { return QStringLiteral("(document)"); }

private:
    quint32 m_namespacePrefixNextUniqueID = 1;
    QSet<QString> m_knownNamespacePrefixes;
    XMLNamespaceBindings m_knownNamespaceBindings;
    XMLPendingAttributes m_pendingAttributes;
};
