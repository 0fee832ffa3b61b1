#include "export/XMLTreeNode.h"

XMLTreeNode::XMLTreeNode(Kind kind, QString name, QString value)
    : m_kind(kind), m_name(std::move(name)), m_value(std::move(value))
{
}

XMLTreeNode* XMLTreeNode::appendChild(std::shared_ptr<XMLTreeNode> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

std::shared_ptr<XMLTreeNode> XMLTreeNode::sharedChild(const XMLTreeNode* child) const
{
    for (const auto& each : m_children)
        if (each.get() == child)
            return each;
    return nullptr;
}

namespace {

// Appends the text as UTF-8; the documents written are nearly all ASCII, copied as they stand.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x80) {
            out.truncate(start + i);
            out += text.mid(i).toUtf8();
            return;
        }
        to[i] = char(unit);
    }
}

} // namespace

void XMLTreeNode::appendAttribute(const QString& name, const QString& escapedValue)
{
    const char quote = escapedValue.contains(QLatin1Char('"')) ? '\'' : '"';
    attributeText += ' ';
    appendUtf8(attributeText, name);
    attributeText += '=';
    attributeText += quote;
    appendUtf8(attributeText, escapedValue);
    attributeText += quote;
    if (name.startsWith(QLatin1String("xmlns")) && (name.size() == 5 || name.at(5) == QLatin1Char(':')))
        namespaceDeclarations.emplace_back(name, escapedValue);
}

QByteArray XMLTreeNode::xmlData() const
{
    QByteArray out;
    write(out);
    return out;
}

void XMLTreeNode::write(QByteArray& out) const
{
    const auto writeChildren = [&] {
        for (const auto& child : m_children)
            child->write(out);
    };
    switch (m_kind) {
    case Kind::DocumentFragment:
        writeChildren();
        break;
    case Kind::Element:
        out += '<';
        appendUtf8(out, m_name);
        out += attributeText;
        if (isEmpty && m_children.empty()) {
            out += "/>";
            break;
        }
        out += '>';
        writeChildren();
        out += "</";
        appendUtf8(out, m_name);
        out += '>';
        break;
    case Kind::ProcessingInstruction:
        out += "<?";
        appendUtf8(out, m_name);
        out += ' ';
        appendUtf8(out, m_value);
        out += "?>";
        break;
    case Kind::DocumentType:
        out += "<!DOCTYPE ";
        appendUtf8(out, m_name);
        if (!publicID.isEmpty()) {
            out += " PUBLIC \"";
            appendUtf8(out, publicID);
            out += "\" \"";
            appendUtf8(out, systemID);
            out += '"';
        } else if (!systemID.isEmpty()) {
            out += " SYSTEM \"";
            appendUtf8(out, systemID);
            out += '"';
        }
        out += '>';
        break;
    case Kind::Text:
    case Kind::Whitespace:
        appendUtf8(out, m_value);
        break;
    case Kind::Comment:
        out += "<!--";
        appendUtf8(out, m_value);
        out += "-->";
        break;
    }
}
