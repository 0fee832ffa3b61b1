/*
 * Finds one page in the page tree, reads its attributes on first use and feeds its content to the
 * interpreter. The attribute getters call readPageDictionary first, which locates the page through
 * findPage and looks up inheritable entries through the Parent chain. Resources, content bytes and
 * the thumbnail image wait until they are asked for and are then kept. Drawing and reading the
 * lays share pageData and interpretPageData, and whichever comes first creates the page's lays.
 */
#include "PDFPage.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFDrawer.h"
#include "PDFException.h"
#include "PDFImage.h"
#include "PDFPageLays.h"
#include "PDFParser.h"
#include "PDFStorage.h"

#include "Foundation/KMError.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

// The word must stay the same as the one interpretPageData parses up to. The line break before it
// keeps it from running together with the last token of the page.
const QByteArray PDFPage::kEndMarker = QByteArray("\nKytoPDFEndString\n", 18) + '\0';

namespace PDFPageDetail {

// Follows a reference before asking for the dictionary. A null object, a reference that cannot be
// read and a kind without a dictionary all answer null.
PDFDictionary* dictionaryOf(PDFObject* object)
{
    PDFObject* real = object ? object->realObject() : nullptr;
    return real ? real->dictionary() : nullptr;
}

QRectF boxOf(PDFObject* object)
{
    PDFObject* real = object ? object->realObject() : nullptr;
    PDFArray* array = real ? real->array() : nullptr;
    // A box may name its corners in either order.
    return array ? array->rect().normalized() : QRectF();
}

bool isPage(PDFDictionary* dictionary)
{
    PDFObject* type = dictionary->resolvedObjectForKey(QStringLiteral("Type"));
    return type && type->isEqualToString(QStringLiteral("Page"));
}

} // namespace PDFPageDetail

using namespace PDFPageDetail;

PDFPage::PDFPage(uint32_t pageNumber, const Ref<PDFDictionary>& pagesDictionary, PDFStorage* storage)
    : m_storage(storage), m_pageNumber(pageNumber), m_pagesDictionary(pagesDictionary)
{
}

PDFPage::~PDFPage() = default;

// Pages count from 1. Each level picks the first kid whose running page total reaches the wanted
// number, then searches on below it. For page 7 and totals 3, 5, 9 the third kid is chosen, before
// becomes 5, and the next level looks for its second page. Page 0 or a page past the last total
// finds nothing.
PDFPage::Found PDFPage::findPage(uint32_t page, PDFDictionary* root, const PDFStorage& storage)
{
    QVarLengthArray<PDFDictionary*, 16> path;
    PDFDictionary* node = root;
    uint64_t before = 0;
    while (node && page > before) {
        // The path holds the nodes from the root down to here, so meeting one again means the tree
        // loops. The walk then ends without a page.
        if (path.size() >= PDFStorage::kMaxPageTreeDepth || path.contains(node))
            return {};
        path.append(node);
        PDFObject* kidsObject = node->resolvedObjectForKey(QStringLiteral("Kids"));
        PDFArray* kids = kidsObject ? kidsObject->array() : nullptr;
        if (!kids)
            return {};
        const std::vector<uint64_t>& sums = storage.kidPageCounts(node, *kids);
        // The first total that is large enough wins, so a kid without pages, which repeats the
        // total before it, is never chosen: with totals 3, 3, 5 page 4 goes to the third kid. The
        // totals must not decrease, or the binary search fails.
        const auto chosen = std::lower_bound(sums.begin(), sums.end(), uint64_t(page) - before);
        if (chosen == sums.end())
            return {};
        const auto index = uint32_t(chosen - sums.begin());
        const Ref<PDFObject> kid = kids->objectAtIndex(index);
        PDFDictionary* dictionary = dictionaryOf(kid.get());
        if (!dictionary)
            return {};
        // The kid goes out together with its dictionary because callers need it as it stands in
        // Kids: readPageDictionary takes the object number from it.
        if (isPage(dictionary))
            return {kid, dictionary};
        before += index > 0 ? sums[index - 1] : 0;
        node = dictionary;
    }
    return {};
}

Ref<PDFObject> PDFPage::xrefForPage(uint32_t page, const PDFStorage& storage)
{
    if (page < 1 || !storage.pagesDictionary())
        return {};
    return findPage(page, storage.pagesDictionary(), storage).kid;
}

void PDFPage::readPageDictionary() const
{
    if (m_read)
        return;
    // Set before the work because inheritedObjectForKey calls back into this method, which must
    // then return at once instead of recursing. A failed lookup is not repeated either; the fields
    // keep their initial values.
    m_read = true;
    if (!m_storage || !m_pagesDictionary)
        return;
    const Found found = findPage(m_pageNumber, m_pagesDictionary.get(), *m_storage);
    if (!found.dictionary)
        return;
    // Must be in place before the inherited lookups below, which start their walk at this
    // dictionary.
    m_pageDictionary = Ref<PDFDictionary>(found.dictionary);
    m_objectNumber = found.kid->objectNumber();
    m_mediaBox = boxOf(inheritedObjectForKey(QStringLiteral("MediaBox")));
    m_displayBox = m_mediaBox;
    if (PDFObject* crop = inheritedObjectForKey(QStringLiteral("CropBox"))) {
        m_cropBox = boxOf(crop);
        // Only the part of the crop box inside the media box is shown: a crop from 100,100 to
        // 900,500 on a media box of 600 by 800 leaves 100,100 to 600,500. Boxes that do not
        // overlap give a null display box.
        const QRectF shown = m_cropBox.intersected(m_displayBox);
        m_displayBox = shown.isEmpty() ? QRectF() : shown;
    }
    // Resources and Annots are resolved when first asked for: finding the pages of a file
    // reads only what their boxes need.
    m_resources = Ref<PDFObject>(inheritedObjectForKey(QStringLiteral("Resources")));
    PDFObject* rotate = inheritedObjectForKey(QStringLiteral("Rotate"));
    m_rotation = rotate ? rotate->intValue() : 0;
    // Contents and Thumb are taken from the page's own dictionary alone, unlike the boxes,
    // Resources and Rotate, which a parent node may supply.
    m_contents = Ref<PDFObject>(m_pageDictionary->objectForKey(QStringLiteral("Contents")));
    m_thumbnail = Ref<PDFObject>(m_pageDictionary->objectForKey(QStringLiteral("Thumb")));
    if (!m_thumbnail)
        m_triedToReadThumbnail = true;
}

PDFDictionary* PDFPage::pageDictionary() const
{
    readPageDictionary();
    return m_pageDictionary.get();
}

uint32_t PDFPage::objectNumber() const
{
    readPageDictionary();
    return m_objectNumber;
}

QRectF PDFPage::mediaBox() const
{
    readPageDictionary();
    return m_mediaBox;
}

QRectF PDFPage::cropBox() const
{
    readPageDictionary();
    return m_cropBox;
}

QRectF PDFPage::displayBox() const
{
    readPageDictionary();
    return m_displayBox;
}

int PDFPage::rotation() const
{
    readPageDictionary();
    // The remainder keeps the sign of the angle in C++, so 360 is added and the remainder taken
    // again: -90 becomes 270 and 450 becomes 90. The result lies from 0 to 359.
    return ((m_rotation % 360) + 360) % 360;
}

PDFDictionary* PDFPage::resourceDictionary() const
{
    readPageDictionary();
    // m_resources also marks that resolving is still to be done. Clearing it makes later calls
    // return the stored result, even when that is null.
    if (m_resources) {
        m_resourceDictionary = Ref<PDFDictionary>(dictionaryOf(m_resources.get()));
        m_resources = {};
    }
    return m_resourceDictionary.get();
}

PDFObject* PDFPage::contents() const
{
    readPageDictionary();
    return m_contents.get();
}

const QList<Ref<PDFObject>>* PDFPage::annotationsArray() const
{
    readPageDictionary();
    if (!m_annotations && m_pageDictionary) {
        PDFObject* annots = m_pageDictionary->resolvedObjectForKey(QStringLiteral("Annots"));
        m_annotations.emplace();
        m_hasAnnotations = annots && annots->array();
    }
    return m_hasAnnotations ? &*m_annotations : nullptr;
}

PDFObject* PDFPage::inheritedObjectForKey(const QString& key) const
{
    readPageDictionary();
    QVarLengthArray<PDFDictionary*, 16> chain;
    // Starts at the page and climbs through Parent, so the nearest node that has the key wins. The
    // value is returned as stored and may be a reference that the caller has to resolve.
    for (PDFDictionary* node = m_pageDictionary.get(); node; node = dictionaryOf(node->objectForKey(QStringLiteral("Parent")))) {
        // A Parent chain that loops, or runs deeper than any tree, ends without the key.
        if (chain.size() > PDFStorage::kMaxPageTreeDepth || chain.contains(node))
            return nullptr;
        chain.append(node);
        if (PDFObject* value = node->objectForKey(key))
            return value;
    }
    return nullptr;
}

QByteArray PDFPage::pageData() const
{
    if (m_pageData)
        return *m_pageData;
    PDFObject* stored = contents();
    PDFObject* real = stored ? stored->realObject() : nullptr;
    if (!real || (real->objectType() != PDFObject::StreamKind && real->objectType() != PDFObject::ArrayKind)) {
        // A page without usable content caches empty data without the end marker, which
        // interpretPageData takes as nothing to do.
        m_pageData.emplace();
        return {};
    }
    QByteArray data;
    if (PDFArray* parts = real->array()) {
        for (uint32_t index = 0; index < parts->count(); ++index) {
            const Ref<PDFObject> part = parts->objectAtIndex(index);
            PDFObject* stream = part ? part->realObject() : nullptr;
            if (!stream)
                continue;
            const QByteArray bytes = stream->unpackedData();
            // Checked before appending: the part that would cross the limit is left out whole and
            // ends the loop, while the parts gathered so far are kept.
            if (data.size() + bytes.size() > kMaxPageDataBytes) {
                qWarning().noquote() << QStringLiteral("The content of page %1 runs past %2 bytes; the rest is not drawn.").arg(m_pageNumber).arg(kMaxPageDataBytes);
                break;
            }
            data += bytes;
        }
    } else {
        data = real->unpackedData();
    }
    // Added even when the streams yielded no bytes, so the parser finds its stop word whenever it
    // is run on page data.
    data += kEndMarker;
    m_pageData = data;
    return data;
}

namespace PDFPageDetail {

// Turns a PDFException raised during parsing or drawing into the returned error, so that callers
// need no try block. Other exceptions pass through. When nothing was raised, the answer is a
// default-built KMError.
KMError interpretPageData(const QByteArray& data, PDFView* view, PDFPageLays* lays)
{
    if (data.isEmpty())
        return {};
    try {
        const Ref<PDFParser> parser = makeRef<PDFParser>(data);
        const Ref<PDFDrawer> drawer = PDFDrawer::drawingClass()(view, lays);
        parser->parseUpToString("KytoPDFEndString", drawer.get());
    } catch (const PDFException& exception) {
        return exception.error();
    }
    return {};
}

} // namespace PDFPageDetail

KMError PDFPage::drawInPDFView(PDFView* view)
{
    // newLays stays null when the page already has lays, so a redraw does not fill the stored ones
    // a second time.
    Ref<PDFPageLays> newLays;
    if (!m_pageLays)
        m_pageLays = newLays = makeRef<PDFPageLays>();
    return interpretPageData(pageData(), view, newLays.get());
}

PDFPageLays* PDFPage::readPageLaysInPDFView(PDFView* view, KMError* error)
{
    // The lays are kept even after a failure, so later calls return them without interpreting
    // again. error is written only by a call that does the interpreting; otherwise it keeps the
    // caller's value.
    if (!m_pageLays) {
        m_pageLays = makeRef<PDFPageLays>();
        const KMError failure = interpretPageData(pageData(), view, m_pageLays.get());
        if (error)
            *error = failure;
    }
    return m_pageLays.get();
}

QSize PDFPage::thumbnailSize() const
{
    readPageDictionary();
    // The thumbnail's own size counts only when both sides are positive. Otherwise an eighth of
    // the unrotated display box is used, so 612 by 792 gives 76 by 99.
    if (PDFDictionary* image = dictionaryOf(m_thumbnail.get())) {
        PDFObject* width = image->resolvedObjectForKey(QStringLiteral("Width"));
        PDFObject* height = image->resolvedObjectForKey(QStringLiteral("Height"));
        if (width && height && width->intValue() > 0 && height->intValue() > 0)
            return QSize(width->intValue(), height->intValue());
    }
    // nearbyint rounds halves to the even neighbour: 76.5 gives 76.
    return QSize(int(std::nearbyint(m_displayBox.width() / 8)), int(std::nearbyint(m_displayBox.height() / 8)));
}

PDFImage* PDFPage::thumbnailPDFImage() const
{
    readPageDictionary();
    // Built from the thumbnail object on the first request and kept by the page, which goes on
    // holding a reference to the image it returns.
    if (!m_thumbnailPDFImage && m_thumbnail)
        m_thumbnailPDFImage = makeRef<PDFImage>(QString(), m_thumbnail.get());
    return m_thumbnailPDFImage.get();
}

QVariantMap PDFPage::debugDictionary() const
{
    QVariantMap dictionary = KFObject::debugDictionary();
    const auto four = [](const QRectF& r) { return QVariantList{r.x(), r.y(), r.width(), r.height()}; };
    dictionary.insert(QStringLiteral("pageDictionary"), m_pageDictionary ? m_pageDictionary->debugDictionary() : QVariantMap());
    // mediaBox() makes sure the page dictionary has been read, so the box fields after it can be
    // taken directly.
    dictionary.insert(QStringLiteral("mediaBox"), four(mediaBox()));
    dictionary.insert(QStringLiteral("cropBox"), four(m_cropBox));
    dictionary.insert(QStringLiteral("displayBox"), four(m_displayBox));
    dictionary.insert(QStringLiteral("rotation"), rotation());
    dictionary.insert(QStringLiteral("resources"), resourceDictionary() ? resourceDictionary()->debugDictionary() : QVariantMap());
    dictionary.insert(QStringLiteral("contents"), m_contents ? m_contents->debugDictionary() : QVariantMap());
    return dictionary;
}
