#include "export/XMLMaker.h"

#include "export/XMLSink.h"

#include "KytoBase/KBAssert.h"

const QString NSGenericException = QStringLiteral("NSGenericException");

namespace {

constexpr qsizetype kTypicalAttributeCount = 8;

} // namespace

XMLMaker::~XMLMaker() = default;

Ref<XMLMakerElement> XMLMaker::openElement(const QString& name, const QString& xmlns, const QString& defaultNamespace)
{
    if (m_openChild)
        KBRaise(NSGenericException,
                QStringLiteral("Attempting to open new child of %1 while old child is still open (old=<%2>, new=<%3>)")
                    .arg(makerName(), m_openChild->name(), name));
    QString prefix;
    const bool inDefault = !defaultNamespace.isNull() && defaultNamespace == xmlns;
    if (!xmlns.isNull() && !inDefault)
        prefix = prefixForNamespace(xmlns, QString());
    maybeFinishOpening(false);

    XMLSink* sink = target();
    Ref<XMLMakerElement> child = makeRef<XMLMakerElement>(this, sink);
    sink->beginOpenChild(child.get(), this);
    // Held only once the sink has taken it: the child holds the sink, and the sink's chain of open
    // children holds the child until it is closed.
    m_openChild = child;

    if (!defaultNamespace.isNull() && namespaceBindings().value(defaultNamespace, QStringLiteral("-")) != QString()) {
        child->addAttribute(QStringLiteral("xmlns"), defaultNamespace);
        child->bindNamespace(defaultNamespace, QString(""));
    }
    if (prefix.isNull() && !xmlns.isNull() && !inDefault)
        prefix = child->prefixForNamespace(xmlns, QString());
    child->setName(prefix.isEmpty() ? name : prefix + QLatin1Char(':') + name);
    return child;
}

void XMLMaker::close()
{
    const bool wasPending = maybeFinishOpening(true);
    if (m_openChild)
        m_openChild->close();
    if (!wasPending) {
        if (auto* element = dynamic_cast<XMLMakerElement*>(this))
            target()->closeOpenChild(element);
    }
}

XMLMaker* XMLMaker::addContent(const QString& text, bool asComment)
{
    if (m_openChild)
        KBRaise(NSGenericException, QStringLiteral("Attempting to add content to %1 while child <%2> is open")
                                        .arg(makerName(), m_openChild->name()));
    maybeFinishOpening(false);
    target()->addStringOfAsComment(text, this, asComment);
    return this;
}

XMLMaker* XMLMaker::addString(const QString& text)
{
    return addContent(text, false);
}

XMLMaker* XMLMaker::addComment(const QString& text)
{
    return addContent(text, true);
}

XMLMaker* XMLMaker::addEOL()
{
    return addString(QStringLiteral("\n"));
}

QString XMLMaker::prefixForNamespace(const QString& xmlns, const QString&)
{
    return namespaceBindings().value(xmlns);
}

void XMLMaker::bindNamespace(const QString& xmlns, const QString& prefix)
{
    XMLNamespaceBindings bindings = namespaceBindings();
    bindings.insert(xmlns, prefix);
    m_namespaceBindings = std::move(bindings);
}

XMLNamespaceBindings XMLMaker::namespaceBindings() const
{
    return m_namespaceBindings.value_or(XMLNamespaceBindings());
}

XMLSink* XMLMaker::target()
{
    KBRequestConcreteImplementation("XMLMaker", "target");
}

bool XMLMaker::maybeFinishOpening(bool)
{
    KBRequestConcreteImplementation("XMLMaker", "_maybeFinishOpening:");
}

void XMLMaker::closeChild(XMLMakerElement* child)
{
    if (m_openChild.get() == child)
        m_openChild = Ref<XMLMakerElement>();
}

QString XMLMaker::makerName() const
{
    return QStringLiteral("XMLMaker");
}

XMLMakerElement::XMLMakerElement(XMLMaker* parent, XMLSink* target)
    : m_nonretainedParent(parent), m_target(target)
{
}

XMLMakerElement::~XMLMakerElement() = default;

XMLMakerElement* XMLMakerElement::addAttribute(const QString& name, const QString& value)
{
    // A start tag already written cannot take more attributes.
    if (!m_pending)
        return this;
    if (m_attributeNames.isEmpty()) {
        // Most elements written take a handful of attributes: one allocation each list.
        m_attributeNames.reserve(kTypicalAttributeCount);
        m_attributeValues.reserve(kTypicalAttributeCount);
    }
    m_attributeNames.append(name);
    m_attributeValues.append(value);
    return this;
}

XMLMakerElement* XMLMakerElement::addAttribute(const QString& localName, const QString& xmlns, const QString& value)
{
    const QString prefix = prefixForNamespace(xmlns, QString());
    if (prefix.isNull())
        return this;
    return addAttribute(prefix.isEmpty() ? localName : prefix + QLatin1Char(':') + localName, value);
}

void XMLMakerElement::close()
{
    Ref<XMLMakerElement> keepAlive(this); // the parent's release below may be the last one
    XMLMaker::close();
    if (XMLMaker* parent = m_nonretainedParent) {
        m_nonretainedParent = nullptr;
        parent->closeChild(this);
    }
}

QString XMLMakerElement::prefixForNamespace(const QString& xmlns, const QString& hint)
{
    if (!m_namespaceBindings)
        m_namespaceBindings = namespaceBindings();
    const auto found = m_namespaceBindings->constFind(xmlns);
    if (found != m_namespaceBindings->constEnd())
        return found.value().isNull() ? QString("") : found.value();
    if (!m_pending)
        return QString();
    const QString prefix = m_target->assignPrefixForNamespace(xmlns, hint);
    addAttribute(QStringLiteral("xmlns:") + prefix, xmlns);
    bindNamespace(xmlns, prefix);
    return prefix;
}

void XMLMakerElement::bindNamespace(const QString& xmlns, const QString& prefix)
{
    XMLMaker::bindNamespace(xmlns, prefix);
}

XMLNamespaceBindings XMLMakerElement::namespaceBindings() const
{
    if (m_namespaceBindings)
        return *m_namespaceBindings;
    return m_nonretainedParent ? m_nonretainedParent->namespaceBindings() : XMLNamespaceBindings();
}

XMLSink* XMLMakerElement::target()
{
    return m_target.get();
}

bool XMLMakerElement::maybeFinishOpening(bool empty)
{
    if (!m_pending)
        return false;
    m_pending = false;
    const QStringList names = std::exchange(m_attributeNames, {});
    const QStringList values = std::exchange(m_attributeValues, {});
    m_target->finishOpenChild(this, names, values, empty);
    return true;
}
