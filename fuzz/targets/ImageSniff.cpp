// The format-sniffing entry of the image layer: bytes of any kind go to the kind whose sniffer
// claims them, and what decodes is drawn. PDF and EPS are left to their own readers (a library
// and a helper program), so this target stays in process and fast.
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "ImageFuzzing.h"

#include "Graphics/ImageRep.h"

#include <QImage>
#include <QPainter>

int fuzzImageSniff(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const std::optional<ImageRepKind> kind = ImageRep::imageRepClassForData(bytes);
    if (!kind || kind->name == QLatin1String("pdf") || kind->name == QLatin1String("eps"))
        return 0;
    if (!ImageFuzzing::declaredSizeWithinBudget(bytes))
        return 0;
    KMError error;
    const QList<Ref<ImageRep>> reps = ImageRep::imageRepsWithData(bytes, {}, &error);
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (const Ref<ImageRep>& rep : reps) {
        FUZZ_CHECK(rep->pixelsWide() >= 0 && rep->pixelsHigh() >= 0, "pixel sizes are not negative");
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        rep->drawInRect(painter, QRectF(0, 0, 8, 8));
    }
    return 0;
}
