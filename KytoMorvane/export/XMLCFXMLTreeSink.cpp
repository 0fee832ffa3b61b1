#include "export/XMLCFXMLTreeSink.h"

#include "KytoBase/KBAssert.h"

#include <algorithm>
#include <array>

namespace {

// What a byte of UTF-8 text is to the escaping.
enum ByteClass : quint8 {
    Plain,
    Ampersand,
    LessThan,
    GreaterThan,
    DoubleQuote,
    Apostrophe,
    Dash,
    // A control character XML 1.0 cannot carry: all below space but tab, line feed and return.
    Control,
    // The first byte of a three-byte sequence that may be a non-character (U+FFFE, U+FFFF) or an
    // encoded surrogate, which XML 1.0 cannot carry either.
    MaybeForbidden,
};

constexpr std::array<quint8, 256> kByteClasses = [] {
    std::array<quint8, 256> classes{};
    for (int byte = 0; byte < 0x20; ++byte)
        classes[size_t(byte)] = (byte == '\t' || byte == '\n' || byte == '\r') ? Plain : Control;
    classes['&'] = Ampersand;
    classes['<'] = LessThan;
    classes['>'] = GreaterThan;
    classes['"'] = DoubleQuote;
    classes['\''] = Apostrophe;
    classes['-'] = Dash;
    classes[0xED] = MaybeForbidden;
    classes[0xEF] = MaybeForbidden;
    return classes;
}();

constexpr quint32 classMask(std::initializer_list<ByteClass> classes)
{
    quint32 mask = 0;
    for (const ByteClass c : classes)
        mask |= quint32(1) << c;
    return mask;
}

// The classes each kind of content writes otherwise than as they stand. In attribute values "<"
// is escaped as well: a parser rejects it there.
constexpr quint32 kAttributeSpecials = classMask({Ampersand, LessThan, DoubleQuote, Apostrophe, Control, MaybeForbidden});
constexpr quint32 kTextSpecials = classMask({Ampersand, LessThan, GreaterThan, Control, MaybeForbidden});
constexpr quint32 kCommentSpecials = kTextSpecials | classMask({Dash});

quint8 classOf(char byte)
{
    return kByteClasses[uchar(byte)];
}

bool isAttributeSpecial(char byte)
{
    return kAttributeSpecials >> classOf(byte) & 1;
}

// How many bytes at i XML 1.0 cannot carry (0 when the character there is allowed).
size_t forbiddenLength(std::string_view text, size_t i)
{
    const quint8 c = classOf(text[i]);
    if (c == Control)
        return 1;
    if (c != MaybeForbidden || i + 2 >= text.size())
        return 0;
    const auto second = uchar(text[i + 1]), third = uchar(text[i + 2]);
    if (uchar(text[i]) == 0xED)
        return second >= 0xA0 ? 3 : 0;
    return second == 0xBF && (third == 0xBE || third == 0xBF) ? 3 : 0;
}

// The entity of one character of the escaped classes.
const char* simpleXMLEscape(quint8 kind)
{
    switch (kind) {
    case Ampersand: return "&amp;";
    case LessThan: return "&lt;";
    case GreaterThan: return "&gt;";
    default: return "&quot;";
    }
}

// Copies text to out, writing each byte of a special class through write(out, class, index);
// write returns how many bytes it used up.
template <typename Write>
void copyEscaping(std::string& out, std::string_view text, quint32 specials, Write&& write)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size();) {
        if (!(specials >> classOf(text[i]) & 1)) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        i += write(out, classOf(text[i]), i);
        run = i;
    }
    out.append(text.data() + run, text.size() - run);
}

// An ancestor's attribute that declares a namespace.
void learnNamespace(XMLSink& sink, const QString& name, const QString& value)
{
    if (name == QLatin1String("xmlns"))
        sink.learnAncestralNamespace(value, QString(""));
    else if (name.startsWith(QLatin1String("xmlns:")))
        sink.learnAncestralNamespace(value, name.mid(6));
}

bool isNamespaceDeclaration(std::string_view name)
{
    return name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
}

} // namespace

XMLCFXMLTreeSink::XMLCFXMLTreeSink(std::shared_ptr<XMLTreeNode> tree)
    : m_topNode(tree ? std::move(tree) : XMLTreeNode::makeDocumentFragment()), m_tree(&m_topNode->tree()),
      m_currentEltTree(m_topNode.get()), m_currentElt(this)
{
}

void XMLCFXMLTreeSink::learnAncestralNamespaces()
{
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
    const size_t start = bytes.size();
    bytes.append(text.data(), size_t(text.size()));
    m_tree->appendNode(m_currentEltTree, kind, start);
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
    m_currentElt = child;
}

void XMLCFXMLTreeSink::finishOpenChild(XMLMakerElement* child, const XMLPendingAttributes& attributes, bool empty)
{
    // The start tag is written into the tree as it will stand in the document, less its ">".
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    bytes += '<';
    appendXMLUtf8(bytes, child->name());
    const size_t nameEnd = bytes.size();
    bool declares = false;
    attributes.forEach(child, [&](std::string_view name, std::string_view value) {
        const size_t at = bytes.size();
        if (std::none_of(value.begin(), value.end(), isAttributeSpecial)) {
            // Nearly every value: " name=" and the value in double quotes, put in place at once.
            bytes.resize(at + name.size() + value.size() + 4);
            char* to = bytes.data() + at;
            *to++ = ' ';
            to = std::copy(name.begin(), name.end(), to);
            *to++ = '=';
            *to++ = '"';
            to = std::copy(value.begin(), value.end(), to);
            *to = '"';
        } else {
            bytes += ' ';
            bytes.append(name);
            bytes += '=';
            appendEscapedAttributeValue(bytes, value);
        }
        declares = declares || isNamespaceDeclaration(name);
    });
    XMLTreeNode* added = m_tree->appendNode(m_currentEltTree, XMLTreeNode::Kind::Element, start, start + 1, nameEnd, empty);
    if (declares)
        attributes.forEach(child, [&](std::string_view name, std::string_view value) {
            if (isNamespaceDeclaration(name))
                m_tree->addNamespaceDeclaration(added, QString::fromUtf8(name.data(), qsizetype(name.size())),
                                                QString::fromUtf8(value.data(), qsizetype(value.size())));
        });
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

void XMLCFXMLTreeSink::addStringOfAsComment(QAnyStringView text, XMLMaker*, bool asComment)
{
    requireOpen();
    m_text.clear();
    appendXMLUtf8(m_text, text);
    std::string& bytes = m_tree->bytes();
    const size_t start = bytes.size();
    if (asComment)
        bytes += "<!--";
    appendEscapedText(bytes, m_text, asComment);
    if (asComment)
        bytes += "-->";
    m_tree->appendNode(m_currentEltTree, asComment ? XMLTreeNode::Kind::Comment : XMLTreeNode::Kind::Text, start);
}

void XMLCFXMLTreeSink::appendEscapedAttributeValue(std::string& out, std::string_view value)
{
    // A value holding both kinds of quote has its double quotes written as entities; one holding
    // only double quotes is enclosed in apostrophes.
    if (std::none_of(value.begin(), value.end(), isAttributeSpecial)) {
        out += '"';
        out.append(value);
        out += '"';
        return;
    }
    const bool doubleQuotes = value.find('"') != std::string_view::npos;
    const bool quotesAsEntities = doubleQuotes && value.find('\'') != std::string_view::npos;
    const char quote = doubleQuotes && !quotesAsEntities ? '\'' : '"';
    out += quote;
    copyEscaping(out, value, kAttributeSpecials, [&](std::string& to, quint8 kind, size_t i) -> size_t {
        switch (kind) {
        case Ampersand:
        case LessThan: to += simpleXMLEscape(kind); return 1;
        case DoubleQuote: to += quotesAsEntities ? simpleXMLEscape(kind) : "\""; return 1;
        case Apostrophe: to += '\''; return 1;
        default: {
            const size_t forbidden = forbiddenLength(value, i);
            if (!forbidden)
                to += value[i];
            return std::max<size_t>(forbidden, 1);
        }
        }
    });
    out += quote;
}

void XMLCFXMLTreeSink::appendEscapedText(std::string& out, std::string_view text, bool asComment)
{
    copyEscaping(out, text, asComment ? kCommentSpecials : kTextSpecials, [&](std::string& to, quint8 kind, size_t i) -> size_t {
        switch (kind) {
        case Ampersand:
        case LessThan:
        case GreaterThan: to += simpleXMLEscape(kind); return 1;
        case Dash: {
            // A comment may hold neither "--" nor end in "-" (the characters left out count for
            // nothing).
            size_t next = i + 1;
            while (next < text.size() && forbiddenLength(text, next))
                next += forbiddenLength(text, next);
            to += next == text.size() || text[next] == '-' ? "- " : "-";
            return 1;
        }
        default: {
            const size_t forbidden = forbiddenLength(text, i);
            if (!forbidden)
                to += text[i];
            return std::max<size_t>(forbidden, 1);
        }
        }
    });
}
