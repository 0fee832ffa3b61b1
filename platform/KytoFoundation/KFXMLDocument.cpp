/*
 * Reads XML bytes into a tree of KFXMLElement and writes such a tree back as UTF-8 text. Reader
 * drives libxml2's pull reader and attaches each node to the innermost open element; Writer
 * recurses over the tree and checks names and text as it goes. Both carry a whitespace behaviour
 * down from parent to child, which decides whether blank text is kept and whether indentation may
 * be added. A document built by hand grows through pushElement and popElement, which track the
 * open elements above the root.
 */
#include "KytoFoundation/KFXMLDocument.h"

#include "Foundation/XMLReaderLibrary.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFXMLCursor.h"


#include <limits>

namespace KFXMLDocumentDetail {

// libxml2 takes the length as an int.
constexpr qsizetype kMaximumInputBytes = std::numeric_limits<int>::max();

// The characters XML 1.0 allows: tab, line feed and carriage return are the only controls below
// 0x20, and surrogates, U+FFFE and U+FFFF are left out.
bool isXMLChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isValidText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper surrogate pair always stands for a character from U+10000 to U+10FFFF, all of
        // which XML allows, so the pair is skipped without decoding. A lone surrogate fails below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXMLChar(c.unicode()))
            return false;
    }
    return true;
}

bool isValidName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Digits, "-", "." and combining marks may follow but not begin a name: "a1" passes, "1a"
        // does not.
        const bool start = c.isLetter() || c == u'_' || c == u':';
        if (!(start || (i > 0 && (c.isDigit() || c == u'-' || c == u'.' || c.isMark()))))
            return false;
    }
    return true;
}

void appendEscaped(QString& out, const QString& text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        // Parsers turn a raw carriage return into a line feed, so it survives only as a character
        // reference.
        case '\r': out += QLatin1String("&#13;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        // Attribute values have raw line feeds and tabs normalised to spaces on reading, so these
        // are escaped there but left alone in text.
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
}

// Serialises one element tree into out. After a failure out holds partial text and must be
// discarded. The behaviour is held by reference and has to outlive the writer.
class Writer {
public:
    explicit Writer(const KFXMLWhitespaceBehavior& behavior) : m_behavior(behavior) {}

    // False (with the reason kept) when a name or text cannot be written as XML.
    bool write(const KFXMLElement& e, int depth, KFXMLWhitespaceBehaviorType inherited)
    {
        const auto effective = m_behavior.effectiveBehavior(e.name(), inherited);
        if (!isValidName(e.name()))
            return fail(QStringLiteral("invalid element name \"%1\"").arg(e.name()));
        out += u'<' + e.name();
        for (const auto& [name, value] : e.attributes()) {
            if (!isValidName(name))
                return fail(QStringLiteral("invalid attribute name \"%1\"").arg(name));
            if (!isValidText(value))
                return fail(QStringLiteral("attribute \"%1\" holds characters XML cannot carry").arg(name));
            out += u' ' + name + QLatin1String("=\"");
            appendEscaped(out, value, true);
            out += u'"';
        }
        // Unwritten children are dropped before anything depends on them, so an element whose
        // children are all unwritten closes as "/>" and is not indented around nothing.
        QList<const KFXMLNode*> written;
        bool hasText = false;
        for (const KFXMLNode& child : e.children()) {
            if (child.isElement() && !child.element->isWritten())
                continue;
            hasText = hasText || !child.isElement();
            written.append(&child);
        }
        if (written.isEmpty()) {
            out += QLatin1String("/>");
            return true;
        }
        out += u'>';
        // Line breaks and tabs beside real text would become part of that text, and under Preserve
        // they would be read back as content. Elsewhere the reader drops whitespace-only text, so
        // this indentation disappears on reading.
        const bool indent = !hasText && effective != KFXMLWhitespaceBehaviorTypePreserve;
        for (const KFXMLNode* child : written) {
            if (!child->isElement()) {
                if (!isValidText(child->text))
                    return fail(QStringLiteral("text in \"%1\" holds characters XML cannot carry").arg(e.name()));
                appendEscaped(out, child->text, false);
                continue;
            }
            // The root is at depth 0, so its children get one tab and its closing tag none.
            if (indent)
                out += u'\n' + QString(depth + 1, u'\t');
            if (!write(*child->element, depth + 1, effective))
                return false;
        }
        if (indent)
            out += u'\n' + QString(depth, u'\t');
        out += QLatin1String("</") + e.name() + u'>';
        return true;
    }

    bool fail(const QString& reason)
    {
        problem = reason;
        return false;
    }

    QString out;
    QString problem;

private:
    const KFXMLWhitespaceBehavior& m_behavior;
};

// Builds the element tree from libxml2's streaming reader with an explicit stack.
class Reader {
public:
    Reader(const KFXMLWhitespaceBehavior& behavior) : m_behavior(behavior) {}

    // Returns the root, or a null reference with problem set. The pull reader is freed before the
    // outcome is judged, and a recorded problem discards even a tree that is already partly built.
    Ref<KFXMLElement> read(const QByteArray& data, QString* problem)
    {
        // The length is cast to int below, so larger data must be refused first.
        if (data.size() > kMaximumInputBytes) {
            *problem = QStringLiteral("the data is too large");
            return {};
        }
        QString unavailable;
        m_xml = xmlReaderFunctions(&unavailable);
        if (!m_xml) {
            *problem = unavailable;
            return {};
        }
        xmlTextReaderPtr reader = m_xml->readerForMemory(data.constData(), int(data.size()), nullptr, nullptr,
                                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!reader) {
            *problem = QStringLiteral("the XML reader could not start");
            return {};
        }
        // Installed before the first read so that errors from the very start of the data are
        // caught.
        m_xml->setStructuredErrorHandler(reader, &Reader::onError, this);
        Ref<KFXMLElement> root;
        int rc;
        // read returns 1 for each node, 0 at the end and a negative value on failure; handle
        // returns false only after setting m_problem.
        while ((rc = m_xml->read(reader)) == 1) {
            if (!handle(reader, root))
                break;
        }
        m_xml->freeTextReader(reader);
        // The most specific reason wins: the first recorded problem, then a missing root, then the
        // general message.
        if (!m_problem.isEmpty() || rc < 0 || !root) {
            *problem = !m_problem.isEmpty() ? m_problem
                       : root ? QStringLiteral("the data is not well-formed XML")
                              : QStringLiteral("the data holds no element");
            return {};
        }
        return root;
    }

private:
    static void onError(void* self, xmlErrorPtr err)
    {
        // libxml2 passes back the pointer given at registration. Only the first report is kept,
        // since later ones often follow from it.
        auto* reader = static_cast<Reader*>(self);
        if (reader->m_problem.isEmpty() && err)
            reader->m_problem = QStringLiteral("line %1: %2")
                                    .arg(err->line)
                                    .arg(QString::fromUtf8(err->message ? err->message : "XML error").trimmed());
    }

    static QString str(const xmlChar* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }

    bool handle(xmlTextReaderPtr reader, Ref<KFXMLElement>& root)
    {
        switch (m_xml->nodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            auto element = makeRef<KFXMLElement>(str(m_xml->constName(reader)));
            // This must be asked before visiting the attributes, because moving to one takes the
            // reader off the element.
            const bool empty = m_xml->isEmptyElement(reader) == 1;
            while (m_xml->moveToNextAttribute(reader) == 1)
                element->setAttribute(str(m_xml->constName(reader)), str(m_xml->constValue(reader)));
            const auto parentBehavior = m_stack.empty() ? KFXMLWhitespaceBehaviorTypeIgnore
                                                        : m_stack.back().second;
            // Taken before the reference may be moved into the parent. The stack can hold plain
            // pointers because root keeps the whole tree alive.
            KFXMLElement* raw = element.get();
            if (m_stack.empty()) {
                if (root) {
                    m_problem = QStringLiteral("more than one root element");
                    return false;
                }
                root = element;
            } else {
                m_stack.back().first->appendChild(std::move(element));
            }
            // An element written as "<a/>" produces no end node, so pushing it would leave the
            // stack one level too deep for everything after it.
            if (!empty) {
                // Only open elements count, so an empty element may still sit inside the deepest
                // one allowed.
                if (int(m_stack.size()) >= KFXMLDocument::kMaximumDepth) {
                    m_problem = QStringLiteral("elements nest deeper than %1").arg(KFXMLDocument::kMaximumDepth);
                    return false;
                }
                m_stack.emplace_back(raw, m_behavior.effectiveBehavior(raw->name(), parentBehavior));
            }
            return true;
        }
        case XML_READER_TYPE_END_ELEMENT:
            if (!m_stack.empty())
                m_stack.pop_back();
            return true;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
            // Text outside the root has no element to belong to.
            if (m_stack.empty())
                return true;
            const QString text = str(m_xml->constValue(reader));
            // Only wholly blank text is dropped: " a " keeps both its spaces. CDATA arrives here
            // too and becomes ordinary text.
            if (m_stack.back().second != KFXMLWhitespaceBehaviorTypePreserve && text.trimmed().isEmpty())
                return true;
            m_stack.back().first->appendString(text);
            return true;
        }
        default: // comments, processing instructions, entity references, declarations
            return true;
        }
    }

    const KFXMLWhitespaceBehavior& m_behavior;
    const XMLReaderFunctions* m_xml = nullptr;
    // The open elements, innermost last, each with the whitespace behaviour that applies to its
    // content.
    std::vector<std::pair<KFXMLElement*, KFXMLWhitespaceBehaviorType>> m_stack;
    QString m_problem;
};

KMError documentError(const QString& description, const QString& reason)
{
    return KMError(KMErrorDomain, 1, description, reason);
}

} // namespace KFXMLDocumentDetail

// The root is the first entry on the stack of open elements, so pushElement can add to it at once.
KFXMLDocument::KFXMLDocument(const QString& rootElementName, const QString& publicID,
                             const QString& systemID, KFXMLWhitespaceBehavior behavior)
    : m_root(makeRef<KFXMLElement>(rootElementName)), m_stack{m_root.get()}, m_publicID(publicID),
      m_systemID(systemID), m_behavior(std::move(behavior))
{
}

Ref<KFXMLDocument> KFXMLDocument::createFromData(const QByteArray& data,
                                                 const KFXMLWhitespaceBehavior& behavior, KMError* error)
{
    QString problem;
    Ref<KFXMLElement> root = KFXMLDocumentDetail::Reader(behavior).read(data, &problem);
    if (!root) {
        setError(error, KFXMLDocumentDetail::documentError(QStringLiteral("The XML data could not be read."), problem));
        return {};
    }
    // The constructor makes a root of its own, which is then replaced by the parsed one. The stack
    // must be reset with it, or it would still point to the released element. Document type
    // identifiers in the data are not carried over.
    auto document = makeRef<KFXMLDocument>(root->name(), QString(), QString(), behavior);
    document->m_root = root;
    document->m_stack = {root.get()};
    return document;
}

KFXMLElement* KFXMLDocument::pushElement(const QString& name)
{
    KFXMLElement* element = topElement()->appendElement(name);
    m_stack.push_back(element);
    return element;
}

void KFXMLDocument::popElement()
{
    // The root's entry has to stay, as topElement needs an open element. Popping only closes an
    // element; it remains in the tree.
    if (m_stack.size() <= 1)
        KBRaise(NSInternalInconsistencyException, QStringLiteral("popElement with only the root element open"));
    m_stack.pop_back();
}

QByteArray KFXMLDocument::xmlDataAsFragment(bool fragment, KMError* error) const
{
    using namespace KFXMLDocumentDetail;
    QString out;
    if (!fragment) {
        out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        // One identifier is enough for a document type line. With only a public one, the system
        // identifier is written as an empty pair of quotes.
        if (!m_publicID.isEmpty() || !m_systemID.isEmpty()) {
            // Both identifiers are put between double quotes, so one containing a double quote
            // would end early.
            const auto quotable = [](const QString& id) { return !id.contains(u'"') && isValidText(id); };
            if (!quotable(m_publicID) || !quotable(m_systemID)) {
                setError(error, documentError(QStringLiteral("The XML data could not be written."),
                                         QStringLiteral("invalid document type identifier")));
                return {};
            }
            // The root's name goes in unchecked here; the writer tests it below, and on failure
            // this text is dropped. Passing both identifiers in a single arg call keeps a "%2"
            // inside the first from being replaced.
            out += QLatin1String("<!DOCTYPE ") + m_root->name()
                   + (m_publicID.isEmpty() ? QStringLiteral(" SYSTEM \"%1\"").arg(m_systemID)
                                           : QStringLiteral(" PUBLIC \"%1\" \"%2\"").arg(m_publicID, m_systemID))
                   + QLatin1String(">\n");
        }
    }
    Writer writer(m_behavior);
    if (!writer.write(*m_root, 0, KFXMLWhitespaceBehaviorTypeIgnore)) {
        setError(error, documentError(QStringLiteral("The XML data could not be written."), writer.problem));
        return {};
    }
    out += writer.out;
    if (!fragment)
        out += u'\n';
    // Matches the encoding named in the declaration.
    return out.toUtf8();
}

void KFXMLDocument::setUserObject(Ref<KFObject> object, const QString& key)
{
    // A null object removes the entry; otherwise an existing object under the same key is
    // replaced.
    if (object)
        m_userObjects.insert(key, std::move(object));
    else
        m_userObjects.remove(key);
}

Ref<KFXMLCursor> KFXMLDocument::createCursor()
{
    // The cursor starts at the root, whatever element pushElement last opened, and its reference
    // keeps this document alive.
    return makeRef<KFXMLCursor>(Ref<KFXMLDocument>(this), m_root.get());
}
