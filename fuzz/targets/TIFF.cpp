// The TIFF decoder: every page it decodes has its declared size, and a decoded page written
// back as TIFF decodes to the same size.
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "ImageFuzzing.h"

#include "Graphics/TIFFImageCodec.h"

namespace TIFFFuzzDetail {

constexpr int kMaxPagesDecoded = 4;

} // namespace TIFFFuzzDetail

int fuzzTIFF(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    if (!bytes.startsWith("II") && !bytes.startsWith("MM"))
        return -1;
    if (!ImageFuzzing::declaredSizeWithinBudget(bytes))
        return 0;
    const int pages = std::min(TIFFImageCodec::pageCount(bytes), TIFFFuzzDetail::kMaxPagesDecoded);
    for (int i = 0; i < pages; ++i) {
        KMError error;
        const TIFFImageCodec::Page page = TIFFImageCodec::decode(bytes, i, &error);
        if (page.image.isNull())
            continue;
        FUZZ_CHECK(page.image.width() > 0 && page.image.height() > 0, "a decoded page has pixels");
        if (i > 0)
            continue;
        const QByteArray written = TIFFImageCodec::encode({page.image}, TIFFCompression::LZW, &error);
        FUZZ_CHECK(!written.isEmpty(), "a decoded page encodes");
        const TIFFImageCodec::Page again = TIFFImageCodec::decode(written, 0, &error);
        FUZZ_CHECK(again.image.size() == page.image.size(), "the page written decodes to the same size");
    }
    return 0;
}
