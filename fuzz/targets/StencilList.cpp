// A stencil list file ("stencils.xml") as the library reads it at start: the lists' item elements
// become rows, and every row the file gave writes an element that reads back as XML.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "stencils/KMStencilManager.h"

int fuzzStencilList(const uint8_t* data, size_t size)
{
    KMError error;
    const KMStencilManager::StencilListContents contents = KMStencilManager::parseStencilListData(fuzzBytes(data, size), &error);
    if (!contents.document) {
        FUZZ_CHECK(!error.isNull(), "data that is not read says why");
        return -1;
    }
    for (const QList<const KFXMLElement*>* list : {&contents.favorites, &contents.recents}) {
        for (const KFXMLElement* element : *list) {
            const Ref<KMResourceItem> item = KMStencilManager::objectForXMLElement(*element);
            FUZZ_CHECK(item, "every item element gives a row");
            const Ref<KFXMLElement> written = item->xmlElement();
            if (!written)
                continue;
            auto document = makeRef<KFXMLDocument>(written->name());
            document->appendChild(written);
            const QByteArray text = document->xmlData(nullptr);
            FUZZ_CHECK(!text.isEmpty() && KFXMLDocument::createFromData(text, KFXMLWhitespaceBehavior(), nullptr),
                       "a row writes an element that reads back");
        }
    }
    return 0;
}
