#include "export/XMLCFXMLTreeSink.h"

#include "KytoBase/KBAssert.h"

namespace {

// One character of the escaped sets to its entity.
QString simpleXMLEscape(QChar c)
{
    switch (c.unicode()) {
    case '&': return QStringLiteral("&amp;");
    case '<': return QStringLiteral("&lt;");
    case '>': return QStringLiteral("&gt;");
    case '"': return QStringLiteral("&quot;");
    default: return QStringLiteral("&#%1;").arg(c.unicode());
    }
}

bool isForbiddenInXML(char16_t c)
{
    return (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF;
}

// XML 1.0 has no way to write most control characters, unpaired surrogates or the two
// non-characters, not even as references: they are left out.
QString withoutForbiddenCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
        } else if (!c.isSurrogate() && !isForbiddenInXML(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

// specials: ASCII characters that must be written otherwise. Every character of every value
// passes here, so the specials become one mask looked up per character.
bool needsCleaning(const QString& text, QStringView specials)
{
    quint64 specialMask[2] = {0, 0};
    for (const QChar c : specials)
        specialMask[c.unicode() >> 6] |= quint64(1) << (c.unicode() & 63);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            if (specialMask[unit >> 6] >> (unit & 63) & 1 || isForbiddenInXML(unit))
                return true;
        } else if (c.isSurrogate() || isForbiddenInXML(unit)) {
            return true;
        }
    }
    return false;
}

// An ancestor's attribute that declares a namespace.
void learnNamespace(XMLSink& sink, const QString& name, const QString& value)
{
    if (name == QLatin1String("xmlns"))
        sink.learnAncestralNamespace(value, QString(""));
    else if (name.startsWith(QLatin1String("xmlns:")))
        sink.learnAncestralNamespace(value, name.mid(6));
}

} // namespace

XMLCFXMLTreeSink::XMLCFXMLTreeSink(std::shared_ptr<XMLTreeNode> tree)
    : m_topNode(tree ? std::move(tree) : std::make_shared<XMLTreeNode>(XMLTreeNode::Kind::DocumentFragment)),
      m_currentEltTree(m_topNode.get()), m_currentElt(this)
{
}

void XMLCFXMLTreeSink::learnAncestralNamespaces()
{
    for (const XMLTreeNode* node = m_topNode.get(); node; node = node->parent()) {
        if (node->kind() != XMLTreeNode::Kind::Element)
            continue;
        for (const auto& [name, value] : node->namespaceDeclarations)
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

void XMLCFXMLTreeSink::addCFXMLNode(std::shared_ptr<XMLTreeNode> node)
{
    requireOpen();
    m_currentEltTree->appendChild(std::move(node));
}

void XMLCFXMLTreeSink::close()
{
    if (m_closed)
        return;
    if (XMLMakerElement* child = openChild())
        child->close();
    m_closed = true;
}

XMLMaker* XMLCFXMLTreeSink::addEOL()
{
    addCFXMLNode(std::make_shared<XMLTreeNode>(XMLTreeNode::Kind::Whitespace, QString(), QStringLiteral("\n")));
    return this;
}

void XMLCFXMLTreeSink::addXMLDeclaration()
{
    addCFXMLNode(std::make_shared<XMLTreeNode>(XMLTreeNode::Kind::ProcessingInstruction, QStringLiteral("xml"),
                                               QStringLiteral("version=\"1.0\"")));
    addEOL();
}

void XMLCFXMLTreeSink::addDoctype(const QString& name, const QString& publicID, const QString& systemID)
{
    auto node = std::make_shared<XMLTreeNode>(XMLTreeNode::Kind::DocumentType, name);
    node->publicID = publicID;
    node->systemID = systemID;
    addCFXMLNode(std::move(node));
    addEOL();
}

void XMLCFXMLTreeSink::beginOpenChild(XMLMakerElement* child, XMLMaker*)
{
    requireOpen();
    m_currentElt = child;
}

void XMLCFXMLTreeSink::finishOpenChild(XMLMakerElement* child, const QStringList& names, const QStringList& values,
                                      bool empty)
{
    auto node = std::make_shared<XMLTreeNode>(XMLTreeNode::Kind::Element, child->name());
    // One allocation for the attributes' text: each is " name=" and its quoted value, nearly
    // always ASCII and unescaped.
    qsizetype length = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        length += names.at(i).size() + values.value(i).size() + 4;
    node->attributeText.reserve(length);
    for (qsizetype i = 0; i < names.size(); ++i)
        node->appendAttribute(names.at(i), escapedAttributeValue(values.value(i)));
    node->isEmpty = empty;
    XMLTreeNode* added = m_currentEltTree->appendChild(std::move(node));
    if (empty)
        m_currentElt = child->parent();
    else
        m_currentEltTree = added;
}

void XMLCFXMLTreeSink::closeOpenChild(XMLMakerElement* child)
{
    if (m_currentEltTree != m_topNode.get() && m_currentEltTree->parent())
        m_currentEltTree = m_currentEltTree->parent();
    m_currentElt = child->parent();
}

void XMLCFXMLTreeSink::addStringOfAsComment(const QString& text, XMLMaker*, bool asComment)
{
    addCFXMLNode(std::make_shared<XMLTreeNode>(asComment ? XMLTreeNode::Kind::Comment : XMLTreeNode::Kind::Text,
                                               QString(), escapedText(text, asComment)));
}

QString XMLCFXMLTreeSink::escapedAttributeValue(const QString& value)
{
    // "<" is escaped as well: a parser rejects it in any attribute value.
    if (!needsCleaning(value, u"\"&'<"))
        return value;
    QString escaped = withoutForbiddenCharacters(value);
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    if (escaped.contains(QLatin1Char('\'')) && escaped.contains(QLatin1Char('"')))
        escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

QString XMLCFXMLTreeSink::escapedText(const QString& text, bool asComment)
{
    if (!needsCleaning(text, asComment ? u"<&>-" : u"<&>"))
        return text;
    const QString kept = withoutForbiddenCharacters(text);
    QString escaped;
    escaped.reserve(kept.size() + 16);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QChar c = kept.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('&') || c == QLatin1Char('>')) {
            escaped += simpleXMLEscape(c);
        } else if (asComment && c == QLatin1Char('-')
                   && (i + 1 == kept.size() || kept.at(i + 1) == QLatin1Char('-'))) {
            // A comment may hold neither "--" nor end in "-".
            escaped += QLatin1String("- ");
        } else {
            escaped += c;
        }
    }
    return escaped;
}
