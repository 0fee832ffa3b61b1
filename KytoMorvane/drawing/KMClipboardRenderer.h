#pragma once
// The images behind copied graphics: programs that read images can paste what the canvas copied
// as PNG, TIFF or PDF, drawn by KMGraphic2Image from the graphic clipboard format only when a
// reader asks for them (the pasteboard's lazy data).
#include <QStringList>
#include <QVariantMap>

class Pasteboard;

namespace KMClipboardRenderer {

// Offers each of types that is an image type on the pasteboard, drawn from the dictionary when
// first read.
void provideImageTypes(Pasteboard& pasteboard, const QVariantMap& graphicFormat, const QStringList& types);

} // namespace KMClipboardRenderer
