#pragma once
// The off-screen renderer behind copied graphics: it rebuilds graphics from the graphic
// clipboard format in a throwaway document and draws them as PNG, TIFF or PDF data, so that
// programs that read images can paste what the canvas copied. Images are made only when a reader
// asks for them (the pasteboard's lazy data).
#include <QByteArray>
#include <QString>
#include <QVariantMap>

class Pasteboard;

namespace KMClipboardRenderer {

// The graphics of the dictionary drawn as the pasteboard type (PNG, TIFF or PDF) at
// pixelsPerPoint; empty when there is nothing to draw or the type is not an image type.
QByteArray dataForType(const QVariantMap& graphicFormat, const QString& type, double pixelsPerPoint);

// Offers each of types that is an image type on the pasteboard, drawn from the dictionary when
// first read.
void provideImageTypes(Pasteboard& pasteboard, const QVariantMap& graphicFormat, const QStringList& types,
                       double pixelsPerPoint);

} // namespace KMClipboardRenderer
