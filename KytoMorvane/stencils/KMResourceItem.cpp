/*
 * Shared helpers for the list's rows: slash-aware joining, lenient reading of boolean attributes
 * and a textual containment test. The base addLeavesToArray appends nothing and only reports that
 * a concrete row must implement it.
 */
#include "stencils/KMResourceItem.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFXMLElement.h"

#include <QDir>

KMResourceItem::~KMResourceItem() = default;

void KMResourceItem::addLeavesToArray(KMResourceItemList&)
{
    KBRequestConcreteImplementation("KMResourceItem", "addLeavesToArray:");
}

QString KMResourceItem::joinPath(const QString& head, const QString& tail)
{
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    const bool headSlash = head.endsWith(QLatin1Char('/'));
    const bool tailSlash = tail.startsWith(QLatin1Char('/'));
    // "a/" and "/b" would meet as "a//b", so the tail gives up its slash.
    if (headSlash && tailSlash)
        return head + tail.mid(1);
    return headSlash || tailSlash ? head + tail : head + QLatin1Char('/') + tail;
}

bool KMResourceItem::boolAttribute(const KFXMLElement& element, const QString& name)
{
    const QString text = element.attributeNamed(name);
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Zeros decide nothing by themselves: "-01" goes on to the 1 and is true, "000" runs out and
    // is false.
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

bool KMResourceItem::isPathInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // Cleaning resolves ".." first, so "/a/S/../b" does not count as inside "/a/S".
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    // The root already ends in a slash; appending another would match no cleaned path.
    if (root == QLatin1String("/"))
        return cleaned.startsWith(QLatin1Char('/'));
    return cleaned == root || cleaned.startsWith(root + QLatin1Char('/'));
}
