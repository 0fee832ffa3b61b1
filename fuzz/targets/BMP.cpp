// BMP reading through the bitmap representation: what decodes writes as BMP and decodes again
// to the same size.
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "ImageFuzzing.h"

#include "Graphics/BitmapImageRep.h"

#include <cstdio>

// Sends each image decoded from the input through one write and one more decode, comparing only
// width and height, so changed pixels pass unnoticed.
int fuzzBMP(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // With -1 libFuzzer keeps the input out of its corpus, while the 0 returned below still lets
    // it in.
    if (!bytes.startsWith("BM"))
        return -1;
    // Has to run before the decode, so that an input declaring a size over the budget is never
    // decoded.
    if (!ImageFuzzing::declaredSizeWithinBudget(bytes))
        return 0;
    KMError error;
    // An empty list runs no checks, so input that yields no image passes.
    for (const Ref<ImageRep>& rep : BitmapImageRep::imageRepsWithData(bytes, &error)) {
        const auto* bitmap = dynamic_cast<const BitmapImageRep*>(rep.get());
        FUZZ_CHECK(bitmap && bitmap->pixelsWide() > 0 && bitmap->pixelsHigh() > 0, "a decoded BMP is a bitmap with pixels");
        const QByteArray written = bitmap->bmpDataWithBackgroundColor(Qt::white, &error);
        FUZZ_CHECK(!written.isEmpty(), "a decoded BMP writes as BMP");
        const Ref<BitmapImageRep> again = BitmapImageRep::imageRepWithData(written, &error);
        if (!again || again->pixelsWide() != bitmap->pixelsWide() || again->pixelsHigh() != bitmap->pixelsHigh()) {
            // A second size of -1x-1 means the written bytes gave no image at all.
            std::fprintf(stderr, "decoded %dx%d, written %lld bytes, decoded again %dx%d: %s\n", bitmap->pixelsWide(),
                         bitmap->pixelsHigh(), qlonglong(written.size()), again ? again->pixelsWide() : -1,
                         again ? again->pixelsHigh() : -1, qPrintable(error.displayString()));
            FUZZ_CHECK(false, "the BMP written decodes to the same size");
        }
    }
    return 0;
}
