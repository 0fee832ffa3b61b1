/*
 * Turns typed text into an encoded address string. The text is percent-encoded, parsed strictly,
 * and parsed a second time with a web scheme when it looks like a web address but names none. A
 * failure at either parse yields no value.
 */
#include "inspectors/KMURLFormatter.h"

#include "KytoFoundation/KFURLEncoding.h"

#include <QUrl>

namespace {

std::optional<QUrl> parsedURL(const QString& encoded)
{
    QUrl url(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

KMURLFormatter::DetectedType KMURLFormatter::detectType(const QString& text)
{
    if (text.size() >= kShortestWebAddress && (text.startsWith(QLatin1String("www")) || text.endsWith(QLatin1String("com"))))
        return WebAddress;
    return OtherAddress;
}

std::optional<QString> KMURLFormatter::stringForObjectValue(const QVariant& value) const
{
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    // Encoding comes before parsing, because strict parsing rejects characters that should have
    // been escaped.
    const QString encoded = fullyEncodeAsIURIReference(text);
    std::optional<QUrl> url = parsedURL(encoded);
    if (!url)
        return std::nullopt;
    if (detectType(text) == WebAddress && url->scheme().isEmpty()) {
        // Parsed anew, not patched: without a scheme the host name would have been read as part of
        // the path. A text ending in "com" that already names a scheme, such as mailto, does not
        // get here.
        url = parsedURL(QStringLiteral("http://") + encoded);
        if (!url)
            return std::nullopt;
    }
    return url->adjusted(QUrl::None).toString(QUrl::FullyEncoded);
}

bool KMURLFormatter::getObjectValue(QVariant* object, const QString& string, QString*) const
{
    if (object)
        *object = string;
    return true;
}

bool KMURLFormatter::isPartialStringValid(const QString&, QString*, QString*) const
{
    return true;
}
