/*
 * Builds the text of a property list by walking the tree depth first and appending to one shared
 * string. Each container writes its own brackets and its children's indentation and recurses for
 * their values, while keys, dates and other scalars pass through one quoting step that chooses
 * between a bare word and an escaped string.
 */
#include "Foundation/PropertyListOpenStepWriter.h"

#include "Foundation/ValueDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

namespace PropertyListOpenStepWriterDetail {

constexpr int kIndentSpaces = 4;
constexpr int kMaxDepth = 512; // deeper trees are cut off with an empty value rather than overflow

bool isBareChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$' ||
           u == u'+' || u == u'/' || u == u':' || u == u'.' || u == u'-';
}

QString quoted(const QString& text)
{
    // An empty text is not bare: without quotes nothing would stand where the value belongs.
    bool bare = !text.isEmpty();
    for (QChar c : text)
        bare = bare && isBareChar(c);
    if (bare)
        return text;
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            // Padded to four digits because the reader takes up to four: U+00E9 before an 'a'
            // becomes "\U00e9a", and the 'a' stays text. A character beyond U+FFFF is two units
            // here and so two escapes.
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                out += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

void write(const QVariant& value, int depth, QString& out)
{
    const QString indent(depth * kIndentSpaces, QLatin1Char(' '));
    const QString inner((depth + 1) * kIndentSpaces, QLatin1Char(' '));
    // The root is at depth 0, so values down to depth 512 are written and one at 513 becomes an
    // empty string, which ends the recursion.
    if (depth > kMaxDepth) {
        out += QLatin1String("\"\"");
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out += QLatin1String("{\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += inner + quoted(it.key()) + QLatin1String(" = ");
            write(it.value(), depth + 1, out);
            out += QLatin1String(";\n");
        }
        out += indent + QLatin1Char('}');
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out += QLatin1String("(\n");
        for (qsizetype index = 0; index < list.size(); ++index) {
            out += inner;
            write(list.at(index), depth + 1, out);
            out += index + 1 < list.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += indent + QLatin1Char(')');
        return;
    }
    case QMetaType::QByteArray:
        out += QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('>');
        return;
    case QMetaType::QDateTime:
        // The ISO text of a valid date in UTC has only digits, '-', ':', 'T' and 'Z', all bare
        // characters, so it goes out without quotes.
        out += quoted(value.toDateTime().toUTC().toString(Qt::ISODate));
        return;
    default:
        out += quoted(descriptionOfValue(value));
    }
}

} // namespace PropertyListOpenStepWriterDetail

QString PropertyList::openStepText(const QVariant& plist)
{
    QString out;
    PropertyListOpenStepWriterDetail::write(plist, 0, out);
    return out;
}
