/*
 * Supplies what sinks share: the choice of namespace prefixes and the bindings that the outermost
 * elements inherit. Elements ask it for a prefix when none is in scope, and it remembers the
 * answer for the rest of the document. The output events have no working version here, so a
 * concrete sink must override those it receives.
 */
#include "export/XMLSink.h"

#include "KytoBase/KBAssert.h"

XMLSink::XMLSink()
{
    m_namespaceBindings = XMLNamespaceBindings();
}

// Null makes openElement turn to the new child, which first looks through the bindings inherited
// from this sink and declares the namespace itself if it is not among them.
QString XMLSink::prefixForNamespace(const QString&, const QString&)
{
    return QString();
}

bool XMLSink::maybeFinishOpening(bool)
{
    return false;
}

// One namespace keeps one prefix throughout the sink, even in separate subtrees that each declare
// it. A hint counts only if it is non-empty and unused; otherwise the counter gives "ns" and a
// number.
QString XMLSink::assignPrefixForNamespace(const QString& xmlns, const QString& hint)
{
    const auto known = m_knownNamespaceBindings.constFind(xmlns);
    if (known != m_knownNamespaceBindings.constEnd())
        return known.value();
    QString prefix;
    if (!hint.isEmpty() && !m_knownNamespacePrefixes.contains(hint))
        prefix = hint;
    else
        prefix = QStringLiteral("ns%1").arg(m_namespacePrefixNextUniqueID++);
    m_knownNamespacePrefixes.insert(prefix);
    m_knownNamespaceBindings.insert(xmlns, prefix);
    return prefix;
}

void XMLSink::learnAncestralNamespace(const QString& xmlns, const QString& prefix)
{
    if (!prefix.isEmpty() && !m_knownNamespacePrefixes.contains(prefix)) {
        m_knownNamespacePrefixes.insert(prefix);
        m_knownNamespaceBindings.insert(xmlns, prefix);
    }
    // Expects the nearest declarations first. If an inner element binds p to A and an outer one
    // binds p to B, the second call stops here, because p no longer means B at this depth.
    const XMLNamespaceBindings bindings = namespaceBindings();
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        if (it.value() == prefix)
            return;
    if (bindings.contains(xmlns))
        return;
    bindNamespace(xmlns, prefix);
}

void XMLSink::beginOpenChild(XMLMakerElement*, XMLMaker*)
{
    KBRequestConcreteImplementation("XMLSink", "beginOpenChild:of:");
}

void XMLSink::finishOpenChild(XMLMakerElement*, const XMLPendingAttributes&, bool)
{
    KBRequestConcreteImplementation("XMLSink", "finishOpenChild:attributes:values:empty:");
}

void XMLSink::closeOpenChild(XMLMakerElement*)
{
    KBRequestConcreteImplementation("XMLSink", "closeOpenChild:");
}

void XMLSink::addStringOfAsComment(QAnyStringView, XMLMaker*, bool)
{
    KBRequestConcreteImplementation("XMLSink", "addString:of:asComment:");
}

void XMLSink::addXMLDeclaration()
{
    KBRequestConcreteImplementation("XMLSink", "addXMLDeclaration");
}

void XMLSink::addDoctype(const QString&, const QString&, const QString&)
{
    KBRequestConcreteImplementation("XMLSink", "addDoctype:identifiers::");
}
