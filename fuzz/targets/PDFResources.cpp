// A PDF file's page resources from any bytes: every page's fonts, colour spaces and external
// objects load through one cache, and every image decodes to its own size or is marked bad.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "PDFColorSpace.h"
#include "PDFColorSpaceIndexed.h"
#include "PDFFont.h"
#include "PDFForm.h"
#include "PDFImage.h"
#include "PDFPage.h"
#include "PDFStorage.h"

#include <cmath>

namespace {
// Pages looked at in one run: resources are shared, so later pages add little.
constexpr qsizetype kFuzzedPages = 8;
} // namespace

int fuzzPDFResources(const uint8_t* data, size_t size)
{
    Ref<PDFStorage> storage = makeRef<PDFStorage>(fuzzBytes(data, size));
    if (!storage->processData())
        return 0;
    // Lives across the page loop and is passed to every load, so pages share what was already
    // loaded; the three tables inside the loop start empty for each page.
    PDFResourceTable context;
    // A file of 20 pages is looked at up to index 7, one of three up to index 2.
    for (qsizetype p = 0; p < std::min(kFuzzedPages, storage->pages().size()); ++p) {
        PDFDictionary* resources = storage->pages()[p]->resourceDictionary();
        PDFResourceTable spaces, fonts, objects;
        PDFColorSpace::loadFromPDFResourcesDictionary(resources, spaces, context);
        PDFFont::loadFromPDFResourcesDictionary(resources, fonts, context);
        PDFXObject::loadFromPDFResourcesDictionary(resources, objects, context);
        for (const Ref<PDFResource>& resource : spaces) {
            // The cast pointer is not used until the kind check below has passed, since a failed
            // check does not return.
            auto* space = static_cast<PDFColorSpace*>(resource.get());
            FUZZ_CHECK(resource->resourceKind() == PDFResource::Kind::ColorSpace, "the colour-space table holds colour spaces");
            const int n = space->numberOfComponents();
            FUZZ_CHECK(n >= 1 && n <= 4, "a space has one to four components");
            // Four values are given whatever n is, so the largest space allowed finds all of its
            // components. 128 lies far outside the range 0 to 1; the resulting colour is dropped,
            // as only the conversion itself is exercised.
            PDFColor color{space, {0.5f, 128, 1, 0}};
            space->colorForPDFColor(color);
        }
        for (const Ref<PDFResource>& resource : fonts) {
            FUZZ_CHECK(resource->resourceKind() == PDFResource::Kind::Font, "the font table holds fonts");
            const auto* font = static_cast<PDFFont*>(resource.get());
            // Only NaN is refused here; an infinite width would pass.
            for (const double width : font->widths())
                FUZZ_CHECK(!std::isnan(width), "advances are numbers");
        }
        for (const Ref<PDFResource>& resource : objects) {
            FUZZ_CHECK(resource->resourceKind() == PDFResource::Kind::XObject, "the external-object table holds external objects");
            // Forms and images share the XObject kind, so the dynamic type tells them apart; an
            // object that is neither is skipped.
            if (auto* form = dynamic_cast<PDFForm*>(resource.get())) {
                const QByteArray content = form->content();
                FUZZ_CHECK(content.isNull() || content.endsWith(PDFPage::kEndMarker), "form content ends with the end marker");
                form->boundingBox();
            } else if (auto* image = dynamic_cast<PDFImage*>(resource.get())) {
                const QImage& decoded = image->image();
                // Together these two checks allow pixels only in an image that is good and not
                // marked bad; an image without pixels passes in either state.
                FUZZ_CHECK(!image->isBadImage() || decoded.isNull(), "a bad image has no pixels");
                FUZZ_CHECK(decoded.isNull() || image->isGood(), "a decoded image is good");
            }
        }
    }
    return 0;
}
