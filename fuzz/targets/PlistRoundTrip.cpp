#include "PlistRoundTrip.h"

#include "FuzzCheck.h"

#include <QDateTime>
#include <QSet>

#include <cmath>
#include <cstdio>

namespace PlistRoundTripDetail {

// The XML writer puts U+FFFD in place of what XML 1.0 cannot carry: the controls other than tab,
// line feed and carriage return, the non-characters U+FFFE and U+FFFF, and unpaired surrogates.
// The text as it must read back.
QString asWrittenInXML(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || c.unicode() >= 0xFFFE
                 || (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// A dictionary's keys as written; keys that the substitution makes equal are written twice and
// read back as one, so only one of their values can be compared.
QVariantMap withKeysAsWritten(const QVariantMap& map, QSet<QString>* merged)
{
    QVariantMap out;
    for (auto i = map.cbegin(); i != map.cend(); ++i) {
        const QString key = asWrittenInXML(i.key());
        if (out.contains(key))
            merged->insert(key);
        out.insert(key, i.value());
    }
    return out;
}

} // namespace PlistRoundTripDetail

bool plistEquivalent(const QVariant& a, const QVariant& b)
{
    using PlistRoundTripDetail::asWrittenInXML;
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        QSet<QString> merged;
        const QVariantMap x = PlistRoundTripDetail::withKeysAsWritten(a.toMap(), &merged), y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || (!merged.contains(i.key()) && !plistEquivalent(i.value(), j.value())))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!plistEquivalent(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QString:
        return asWrittenInXML(a.toString()) == b.toString();
    case QMetaType::QDateTime:
        return a.toDateTime().toSecsSinceEpoch() == b.toDateTime().toSecsSinceEpoch();
    default:
        return a == b;
    }
}

int fuzzPropertyListRoundTrip(const uint8_t* data, size_t size, PropertyList::Format expected)
{
    const QByteArray bytes = fuzzBytes(data, size);
    PropertyList::Format format = expected;
    KMError error;
    const QVariant plist = PropertyList::read(bytes, &error, &format);
    if (format != expected)
        return -1;
    if (plist.isNull())
        return 0;
    const QByteArray xml = PropertyList::writeXML(plist, &error);
    FUZZ_CHECK(!xml.isEmpty(), "a property list that reads writes as XML");
    const QVariant again = PropertyList::read(xml, &error);
    FUZZ_CHECK(!again.isNull(), "the XML written reads back");
    if (!plistEquivalent(plist, again)) {
        // Both trees in XML, so that the difference can be seen when the finding is triaged.
        std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", xml.constData(), PropertyList::writeXML(again).constData());
        FUZZ_CHECK(false, "the XML written reads back equal");
    }
    return 0;
}
