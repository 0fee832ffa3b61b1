// Opening a PDF file from any bytes: the storage opens it or refuses it with a reason; an opened
// file has every object resolved and each page's boxes and content gathered, and an update
// appended to it reads back with the same pages.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFUpdate.h"
#include "PDFUpdateXref.h"

int fuzzPDFStorage(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    Ref<PDFStorage> storage = makeRef<PDFStorage>(bytes);
    if (!storage->processData()) {
        FUZZ_CHECK(!storage->errorString().isEmpty(), "a refused file has a reason");
        FUZZ_CHECK(storage->pages().isEmpty(), "a refused file has no pages");
        return 0;
    }
    FUZZ_CHECK(storage->pages().size() == qsizetype(storage->pageCount()), "one page per counted page");
    for (uint32_t number = 0; number < storage->size(); ++number)
        storage->objectForNumber(number);
    for (const Ref<PDFPage>& page : storage->pages()) {
        const QByteArray content = page->pageData();
        FUZZ_CHECK(content.isNull() || content.endsWith(PDFPage::kEndMarker), "page content ends with the end marker");
        FUZZ_CHECK(page->rotation() >= 0 && page->rotation() < 360, "rotation is normalised");
        page->displayBox();
        page->thumbnailSize();
    }
    Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
    if (const Ref<PDFUpdateXref> added = update->referenceToNewIndirectObject(makeRef<PDFNumber>(7))) {
        Ref<PDFStorage> reread = makeRef<PDFStorage>(update->updatedData(bytes));
        FUZZ_CHECK(reread->processData(), "an updated file opens");
        FUZZ_CHECK(reread->pages().size() == storage->pages().size(), "an updated file keeps its pages");
        FUZZ_CHECK(reread->objectForNumber(added->objectNumber())->intValue() == 7, "the added object reads back");
    }
    update->invalidate();
    return 0;
}
