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

QByteArray XMLTreeNode::xmlData() const
{
    QString out;
    write(out);
    return out.toUtf8();
}

void XMLTreeNode::write(QString& out) const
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
        out += QLatin1Char('<') + m_name;
        for (qsizetype i = 0; i < attributeNames.size(); ++i) {
            const QString& value = attributeValues.at(i);
            // The sink leaves no apostrophe in a value that holds a double quote.
            const QLatin1Char quote(value.contains(QLatin1Char('"')) ? '\'' : '"');
            out += QLatin1Char(' ') + attributeNames.at(i) + QLatin1Char('=') + quote + value + quote;
        }
        if (isEmpty && m_children.empty()) {
            out += QLatin1String("/>");
            break;
        }
        out += QLatin1Char('>');
        writeChildren();
        out += QLatin1String("</") + m_name + QLatin1Char('>');
        break;
    case Kind::ProcessingInstruction:
        out += QLatin1String("<?") + m_name + QLatin1Char(' ') + m_value + QLatin1String("?>");
        break;
    case Kind::DocumentType:
        out += QLatin1String("<!DOCTYPE ") + m_name;
        if (!publicID.isEmpty())
            out += QLatin1String(" PUBLIC \"") + publicID + QLatin1String("\" \"") + systemID + QLatin1Char('"');
        else if (!systemID.isEmpty())
            out += QLatin1String(" SYSTEM \"") + systemID + QLatin1Char('"');
        out += QLatin1Char('>');
        break;
    case Kind::Text:
    case Kind::Whitespace:
        out += m_value;
        break;
    case Kind::Comment:
        out += QLatin1String("<!--") + m_value + QLatin1String("-->");
        break;
    }
}
