/*
 * Builds a document as a chain of open makers and turns the caller's calls into events for a sink.
 * Opening an element, adding text or closing first finishes the maker's pending start tag, at
 * which point the sink receives the attributes gathered so far. Until then they wait in
 * XMLPendingAttributes, one byte store per sink, already escaped and tagged with the owning
 * element. Namespace bindings pass from parent to child, and a prefix not yet bound is declared on
 * an element whose start tag is still pending. Closing releases the element from its parent, which
 * may then open another child.
 */
#include "export/XMLMaker.h"

#include "export/XMLEscaping.h"
#include "export/XMLSink.h"

#include "KytoBase/KBAssert.h"

#include <algorithm>
#include <optional>

const QString NSGenericException = QStringLiteral("NSGenericException");

namespace {

constexpr size_t kASCIIPiece = 128; // characters

// Matches "xmlns" and "xmlns:p" but not "xmlnsfoo". The prefix test guarantees five characters and
// the size test comes before name[5], so the index stays in range.
bool isNamespaceDeclaration(std::string_view name)
{
    return name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
}

// The text's UTF-8 when it is had without encoding: text given as UTF-8 as it stands, or text all
// ASCII (literal names, numbers, keywords). UTF-16 text, at most kASCIIPiece characters, is
// narrowed into the buffer.
std::optional<std::string_view> plainUtf8Of(QAnyStringView text, char (&narrowed)[kASCIIPiece])
{
    // The result points either into the caller's text or into the narrowed buffer, so it must not
    // outlive either of them. An empty optional means that the text needs encoding or is too long,
    // not that it is empty.
    return text.visit([&narrowed](auto view) -> std::optional<std::string_view> {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView> || std::is_same_v<View, QLatin1StringView>) {
            const std::string_view bytes(reinterpret_cast<const char*>(view.data()), size_t(view.size()));
            if (std::is_same_v<View, QLatin1StringView>
                && std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; }))
                return std::nullopt;
            return bytes;
        } else {
            // Checked before the loop, which writes one byte per unit into the fixed buffer.
            if (size_t(view.size()) > kASCIIPiece)
                return std::nullopt;
            for (qsizetype i = 0; i < view.size(); ++i) {
                const char16_t unit = view.utf16()[i];
                if (unit >= 0x80)
                    return std::nullopt;
                narrowed[i] = char(unit);
            }
            return std::string_view(narrowed, size_t(view.size()));
        }
    });
}

} // namespace

void appendXMLUtf8(std::string& out, QAnyStringView text)
{
    text.visit([&out](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            out.append(reinterpret_cast<const char*>(view.data()), size_t(view.size()));
        } else if constexpr (std::is_same_v<View, QLatin1StringView>) {
            // Names and numbers are ASCII: copied as they stand up to the first byte that is not.
            const char* bytes = view.data();
            const auto ascii = std::find_if(bytes, bytes + view.size(), [](char c) { return uchar(c) >= 0x80; });
            out.append(bytes, size_t(ascii - bytes));
            for (const char c : QLatin1StringView(ascii, bytes + view.size())) {
                const auto byte = uchar(c);
                if (byte < 0x80) {
                    out += c;
                } else {
                    // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: 0xE9
                    // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
                    out += char(0xC0 | byte >> 6);
                    out += char(0x80 | (byte & 0x3F));
                }
            }
        } else {
            const qsizetype n = view.size();
            const char16_t* units = view.utf16();
            // Nearly all text written is ASCII: narrowed a piece at a time, each piece appended
            // whole, up to the first unit that is not.
            qsizetype i = 0;
            while (i < n && units[i] < 0x80) {
                char piece[kASCIIPiece];
                size_t length = 0;
                for (; i < n && length < kASCIIPiece && units[i] < 0x80; ++i)
                    piece[length++] = char(units[i]);
                out.append(piece, length);
            }
            // From the first non-ASCII unit on, the text goes unit by unit, later ASCII included.
            // U+20AC, for instance, takes the three-byte branch and becomes E2 82 AC.
            for (; i < n; ++i) {
                const char32_t unit = units[i];
                if (unit < 0x80) {
                    out += char(unit);
                } else if (unit < 0x800) {
                    out += char(0xC0 | unit >> 6);
                    out += char(0x80 | (unit & 0x3F));
                } else if (!QChar::isSurrogate(unit)) {
                    out += char(0xE0 | unit >> 12);
                    out += char(0x80 | (unit >> 6 & 0x3F));
                    out += char(0x80 | (unit & 0x3F));
                } else if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
                    // The increment consumes the low half of the pair as well. D83D DE00 gives
                    // U+1F600, written as F0 9F 98 80. A surrogate that fails the pair test
                    // matches no branch and so disappears.
                    const char32_t code = QChar::surrogateToUcs4(char16_t(unit), units[++i]);
                    out += char(0xF0 | code >> 18);
                    out += char(0x80 | (code >> 12 & 0x3F));
                    out += char(0x80 | (code >> 6 & 0x3F));
                    out += char(0x80 | (code & 0x3F));
                }
            }
        }
    });
}

void XMLPendingAttributes::add(const XMLMakerElement* owner, QAnyStringView prefix, QAnyStringView name,
                               QAnyStringView value)
{
    // Most attributes are a literal name and a value written as it stands (numbers, keywords):
    // the attribute is put together in one piece and appended once.
    if (prefix.isEmpty()) {
        char nameNarrowed[kASCIIPiece], valueNarrowed[kASCIIPiece];
        const std::optional<std::string_view> nameBytes = plainUtf8Of(name, nameNarrowed);
        const std::optional<std::string_view> valueBytes = nameBytes ? plainUtf8Of(value, valueNarrowed) : std::nullopt;
        // The 4 counts the space, the equals sign and two quotes: width="10" needs 5 + 2 + 4 = 11
        // bytes. Namespace declarations take the longer way because they must also be recorded in
        // m_declarations, and values that need escaping because their length and quotes may
        // change.
        if (valueBytes && nameBytes->size() + valueBytes->size() + 4 <= kASCIIPiece
            && !isNamespaceDeclaration(*nameBytes) && !XMLEscaping::attributeValueNeedsEscaping(*valueBytes)) {
            char piece[kASCIIPiece];
            char* to = piece;
            *to++ = ' ';
            to = std::copy(nameBytes->begin(), nameBytes->end(), to);
            *to++ = '=';
            *to++ = '"';
            to = std::copy(valueBytes->begin(), valueBytes->end(), to);
            *to++ = '"';
            const size_t start = m_bytes.size();
            m_bytes.append(piece, size_t(to - piece));
            noteWritten(owner, start);
            return;
        }
    }
    const size_t start = m_bytes.size();
    m_bytes += ' ';
    if (!prefix.isEmpty()) {
        appendXMLUtf8(m_bytes, prefix);
        m_bytes += ':';
    }
    appendXMLUtf8(m_bytes, name);
    const size_t nameEnd = m_bytes.size();
    m_bytes.append("=\"", 2);
    // The value goes straight in place; one that is not written as it stands is written again.
    const size_t valueStart = m_bytes.size();
    appendXMLUtf8(m_bytes, value);
    const std::string_view given = std::string_view(m_bytes).substr(valueStart);
    // Taken from the joined bytes, so that prefix "xmlns" with name "ns1" is recognised as the
    // declaration "xmlns:ns1". Both views point into m_bytes and hold only until it next changes.
    const std::string_view attributeName = std::string_view(m_bytes).substr(start + 1, nameEnd - start - 1);
    if (isNamespaceDeclaration(attributeName))
        m_declarations.push_back(Declaration{owner, QString::fromUtf8(attributeName), QString::fromUtf8(given)});
    // The declaration above has kept the unescaped value. The copy is needed because given views
    // the bytes about to be cut off. Cutting at valueStart - 1 also drops the opening quote, since
    // appendAttributeValue chooses its own: a"b comes out enclosed in apostrophes.
    if (XMLEscaping::attributeValueNeedsEscaping(given)) {
        const std::string raw(given);
        m_bytes.resize(valueStart - 1);
        XMLEscaping::appendAttributeValue(m_bytes, raw);
    } else {
        m_bytes += '"';
    }
    noteWritten(owner, start);
}

void XMLPendingAttributes::addWritten(const XMLMakerElement* owner, std::string_view written)
{
    const size_t start = m_bytes.size();
    m_bytes.append(written);
    noteWritten(owner, start);
}

// Extends the last piece when the same owner wrote right up to start, so an element's consecutive
// attributes form one range: [0, 11) followed by 9 more bytes becomes [0, 20). Call it after the
// bytes are appended, because the end is read from the current size.
void XMLPendingAttributes::noteWritten(const XMLMakerElement* owner, size_t start)
{
    if (!m_pieces.empty() && m_pieces.back().owner == owner && m_pieces.back().end == start)
        m_pieces.back().end = quint32(m_bytes.size());
    else
        m_pieces.push_back(Piece{owner, quint32(start), quint32(m_bytes.size())});
}

void XMLPendingAttributes::appendWritten(const XMLMakerElement* owner, std::string& out) const
{
    for (const Piece& piece : m_pieces)
        if (piece.owner == owner)
            out.append(m_bytes, piece.start, piece.end - piece.start);
}

// Pieces hold offsets into m_bytes, so the bytes can be dropped only when no piece is left.
void XMLPendingAttributes::forget(const XMLMakerElement* owner)
{
    std::erase_if(m_pieces, [owner](const Piece& piece) { return piece.owner == owner; });
    std::erase_if(m_declarations, [owner](const Declaration& declaration) { return declaration.owner == owner; });
    // The bytes of another pending element (only when a caller opens an element in a closed one)
    // stay where they are until it is written too.
    if (m_pieces.empty())
        m_bytes.clear();
}

XMLMaker::~XMLMaker() = default;

// The check for an open child comes first, so a refused call changes nothing. After that the order
// matters: prefix lookup, finishing this maker's start tag, then creating the child.
Ref<XMLMakerElement> XMLMaker::openElement(const QString& name, const QString& xmlns, const QString& defaultNamespace)
{
    if (m_openChild)
        KBRaise(NSGenericException,
                QStringLiteral("Attempting to open new child of %1 while old child is still open (old=<%2>, new=<%3>)")
                    .arg(makerName(), m_openChild->name(), name));
    QString prefix;
    const bool inDefault = !defaultNamespace.isNull() && defaultNamespace == xmlns;
    // While this maker's own start tag is pending, the lookup may declare the namespace there,
    // where later siblings can share it. After maybeFinishOpening that would no longer be
    // possible.
    if (!xmlns.isNull() && !inDefault)
        prefix = prefixForNamespace(xmlns, QString());
    maybeFinishOpening(false);

    XMLSink* sink = target();
    Ref<XMLMakerElement> child = makeRef<XMLMakerElement>(this, sink);
    // The child has no name yet, as its prefix may still depend on the declarations below. A sink
    // can read the name when finishOpenChild arrives, not here.
    sink->beginOpenChild(child.get(), this);
    // Held only once the sink has taken it: the child holds the sink, and the sink's chain of open
    // children holds the child until it is closed.
    m_openChild = child;

    // The "-" stands for a namespace that is not bound, since an empty result means it is already
    // the default. A null and an empty QString compare equal, so either form counts as the
    // default.
    if (!defaultNamespace.isNull() && namespaceBindings().value(defaultNamespace, QStringLiteral("-")) != QString()) {
        child->addAttribute(QStringLiteral("xmlns"), defaultNamespace);
        child->bindNamespace(defaultNamespace, QString(""));
    }
    // A null prefix means this maker could not supply one, so the child declares the namespace on
    // its own start tag. An empty but non-null prefix means the default namespace and leads to no
    // declaration.
    if (prefix.isNull() && !xmlns.isNull() && !inDefault)
        prefix = child->prefixForNamespace(xmlns, QString());
    child->setName(prefix.isEmpty() ? name : prefix + QLatin1Char(':') + name);
    return child;
}

// A start tag still pending means no child or content came, so it is finished as an empty element
// and closeOpenChild is not sent. Otherwise the open child is closed before this element, which
// keeps the end events properly nested.
void XMLMaker::close()
{
    const bool wasPending = maybeFinishOpening(true);
    if (m_openChild)
        m_openChild->close();
    if (!wasPending) {
        if (XMLMakerElement* element = asElement())
            target()->closeOpenChild(element);
    }
}

XMLMaker* XMLMaker::addContent(QAnyStringView text, bool asComment)
{
    if (m_openChild)
        KBRaise(NSGenericException, QStringLiteral("Attempting to add content to %1 while child <%2> is open")
                                        .arg(makerName(), m_openChild->name()));
    // Happens whatever the text holds, so adding even an empty string makes the element non-empty
    // for the sink.
    maybeFinishOpening(false);
    target()->addStringOfAsComment(text, this, asComment);
    return this;
}

XMLMaker* XMLMaker::addString(QAnyStringView text)
{
    return addContent(text, false);
}

XMLMaker* XMLMaker::addComment(QAnyStringView text)
{
    return addContent(text, true);
}

XMLMaker* XMLMaker::addEOL()
{
    return addString(QLatin1StringView("\n"));
}

QString XMLMaker::prefixForNamespace(const QString& xmlns, const QString&)
{
    return namespaceBindings().value(xmlns);
}

// Starts from the full inherited set, because once a maker has a map of its own, lookups no longer
// reach its parent. Storing just the new pair would hide the bindings of the ancestors.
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

// Ignores a child that is not the current one. Dropping the reference may destroy the child.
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

// Pending attributes are keyed by the element's address, so entries left behind could be taken for
// those of a later element created at the same address.
XMLMakerElement::~XMLMakerElement()
{
    // Only when a sink is torn down with elements still open.
    if (m_pending)
        m_target->pendingAttributes().forget(this);
}

XMLMakerElement* XMLMakerElement::addAttribute(QAnyStringView name, QAnyStringView value)
{
    // A start tag already written cannot take more attributes.
    if (m_pending)
        m_target->pendingAttributes().add(this, QAnyStringView(), name, value);
    return this;
}

XMLMakerElement* XMLMakerElement::addWrittenAttributes(std::string_view written)
{
    if (m_pending)
        m_target->pendingAttributes().addWritten(this, written);
    return this;
}

XMLMakerElement* XMLMakerElement::addAttribute(QAnyStringView localName, const QString& xmlns, QAnyStringView value)
{
    // The lookup may itself add an xmlns declaration to the start tag, ahead of this attribute.
    // When the tag is already written, the attribute is dropped.
    const QString prefix = prefixForNamespace(xmlns, QString());
    if (!prefix.isNull() && m_pending)
        m_target->pendingAttributes().add(this, prefix, localName, value);
    return this;
}

void XMLMakerElement::close()
{
    Ref<XMLMakerElement> keepAlive(this); // the parent's release below may be the last one
    XMLMaker::close();
    // Cleared before the call, so the element keeps no pointer to a parent that may go away before
    // it does.
    if (XMLMaker* parent = m_nonretainedParent) {
        m_nonretainedParent = nullptr;
        parent->closeChild(this);
    }
}

// Returns null only when the namespace is unbound and the start tag is already written. A binding
// to the default namespace comes back as an empty, non-null string, which callers tell apart with
// isNull().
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
    m_target->pendingAttributes().add(this, QLatin1StringView("xmlns"), prefix, xmlns);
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
    // Cleared before the sink is called, so attributes added from then on are ignored. The stored
    // ones are forgotten only after finishOpenChild has had the chance to read them.
    m_pending = false;
    XMLPendingAttributes& attributes = m_target->pendingAttributes();
    m_target->finishOpenChild(this, attributes, empty);
    attributes.forget(this);
    return true;
}
