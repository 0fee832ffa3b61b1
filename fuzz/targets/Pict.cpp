// The QuickDraw picture reader: what plays is recorded again, and the recording plays back into
// the same recording; the picture is also drawn as the program would draw it.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "Graphics/PictReader.h"
#include "Graphics/PictRecorder.h"

#include <QImage>
#include <QPainter>

namespace PictFuzzDetail {

constexpr QuickDraw::Fixed k72Dpi = 72 << 16;

} // namespace PictFuzzDetail

int fuzzPict(const uint8_t* data, size_t size)
{
    using namespace PictFuzzDetail;
    const QByteArray bytes = fuzzBytes(data, size);
    QuickDraw::Rect frame;
    if (!PictReader::readFrame(bytes, &frame))
        return 0;
    PictRecorder first(frame, k72Dpi, k72Dpi);
    PictReader::play(bytes, first);
    if (first.isWithinLimit()) {
        const QByteArray recorded = first.finish();
        PictRecorder second(frame, k72Dpi, k72Dpi);
        KMError error;
        FUZZ_CHECK(PictReader::play(recorded, second, &error), "a recorded picture plays");
        FUZZ_CHECK(second.finish() == recorded, "a recorded picture plays back into the same recording");
    }
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    PictReader::render(bytes, painter, QRectF(0, 0, 16, 16));
    return 0;
}
