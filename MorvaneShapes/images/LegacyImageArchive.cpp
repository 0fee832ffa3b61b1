#include "images/LegacyImageArchive.h"

#include <QList>

namespace LegacyImageArchive {

QByteArray imageBytes(const QByteArray& archive)
{
    // The formats an archived image kept its representations in: TIFF for bitmaps, PDF, EPS and
    // the file formats an image could be made from directly.
    static const QList<QByteArray> kSignatures = {
        QByteArrayLiteral("MM\0*"), QByteArrayLiteral("II*\0"), QByteArrayLiteral("\x89PNG\r\n\x1a\n"),
        QByteArrayLiteral("%PDF-"), QByteArrayLiteral("%!PS-Adobe"), QByteArrayLiteral("GIF87a"),
        QByteArrayLiteral("GIF89a"), QByteArrayLiteral("\xff\xd8\xff"),
    };
    qsizetype first = -1;
    for (const QByteArray& signature : kSignatures) {
        const qsizetype at = archive.indexOf(signature);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first < 0 ? QByteArray() : archive.mid(first);
}

} // namespace LegacyImageArchive
