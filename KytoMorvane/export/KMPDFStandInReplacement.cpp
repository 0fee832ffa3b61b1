#include "export/KMPDFStandInReplacement.h"

#include "Graphics/PDFImageStandIns.h"
#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFStream.h"
#include "PDFString.h"
#include "PDFUpdate.h"
#include "PDFXref.h"

#include <QDebug>
#include <QMap>

#include <exception>
#include <vector>

namespace KMPDFStandInReplacementDetail {

Ref<PDFObject> pdfName(const char* text) { return PDFName::nameWithString(QLatin1String(text)); }

bool isName(PDFObject* object, const char* text)
{
    // Null counts as no match, so the result of a lookup that found nothing can be passed straight
    // in.
    return object && object->objectType() == PDFObject::NameKind && object->stringValue() == QLatin1String(text);
}

bool isInteger(PDFObject* object, int value)
{
    // The float form is compared too, so that a fraction such as 1.5 cannot pass for 1, whatever
    // its integer form is.
    return object && object->objectType() == PDFObject::NumberKind && object->intValue() == value
        && object->floatValue() == float(value);
}

// A one-bit image of the stand-ins' size (the writer keeps it as a grey image or as a stencil
// mask) without a mask of its own.
bool isStandIn(PDFDictionary* image)
{
    // An image with a mask of its own is ruled out even at the right size, which keeps small
    // masked pictures from being counted.
    if (!image || !isName(image->objectForKey(QStringLiteral("Subtype")), "Image")
        || !isInteger(image->resolvedObjectForKey(QStringLiteral("Width")), PDFImageStandIns::kStandInSize.width())
        || !isInteger(image->resolvedObjectForKey(QStringLiteral("Height")), PDFImageStandIns::kStandInSize.height())
        || image->objectForKey(QStringLiteral("SMask")) || image->objectForKey(QStringLiteral("Mask")))
        return false;
    // A stencil mask may leave out BitsPerComponent in PDF, so ImageMask is tested first. That
    // test compares pointers: it matches the shared true constant, not an equal object.
    return image->resolvedObjectForKey(QStringLiteral("ImageMask")) == PDFConstant::trueValue()
        || isInteger(image->resolvedObjectForKey(QStringLiteral("BitsPerComponent")), 1);
}

// The stand-ins every page shows, by object number (the writer numbers images in the order
// they are first painted, which is the order of the stand-ins).
QMap<uint32_t, Ref<PDFDictionary>> standInsOfPages(const PDFStorage& storage)
{
    QMap<uint32_t, Ref<PDFDictionary>> found;
    for (const Ref<PDFPage>& page : storage.pages()) {
        // Resources may be held by an ancestor in the page tree and may be a reference, hence the
        // inherited lookup followed by realObject.
        PDFObject* resources = page->inheritedObjectForKey(QStringLiteral("Resources"));
        PDFDictionary* resourceDictionary = resources && resources->realObject() ? resources->realObject()->dictionary() : nullptr;
        PDFObject* images = resourceDictionary ? resourceDictionary->resolvedObjectForKey(QStringLiteral("XObject")) : nullptr;
        PDFDictionary* imageDictionary = images ? images->dictionary() : nullptr;
        if (!imageDictionary)
            continue;
        for (const Ref<PDFObject>& value : imageDictionary->entries()) {
            // A direct object has no number under which it could be replaced. An image shared by
            // several pages is entered once, so the map's size counts images and not their uses.
            if (value->objectType() != PDFObject::ReferenceKind || found.contains(value->objectNumber()))
                continue;
            PDFObject* object = value->realObject();
            PDFDictionary* image = object ? object->dictionary() : nullptr;
            if (isStandIn(image))
                found.insert(value->objectNumber(), Ref<PDFDictionary>(image));
        }
    }
    return found;
}

// Serves both the colour image and its mask. Because the filter is fixed to FlateDecode, the
// stream made with this dictionary must be given data that is already compressed.
Ref<PDFDictionary> imageDictionary(QSize size, int bitsPerComponent, const Ref<PDFObject>& colorSpace)
{
    Ref<PDFDictionary> image = makeRef<PDFDictionary>();
    image->setObject(QStringLiteral("Type"), pdfName("XObject"));
    image->setObject(QStringLiteral("Subtype"), pdfName("Image"));
    image->setObject(QStringLiteral("Width"), makeRef<PDFNumber>(int32_t(size.width())));
    image->setObject(QStringLiteral("Height"), makeRef<PDFNumber>(int32_t(size.height())));
    image->setObject(QStringLiteral("BitsPerComponent"), makeRef<PDFNumber>(int32_t(bitsPerComponent)));
    image->setObject(QStringLiteral("ColorSpace"), colorSpace);
    image->setObject(QStringLiteral("Filter"), pdfName("FlateDecode"));
    return image;
}

// The one colour as a palette of one entry: every sample of the colour image is index 0.
Ref<PDFObject> oneColorSpace(QRgb color)
{
    // The array reads: base space, highest index, palette bytes. The colour 0x336699 gives
    // Indexed, DeviceRGB, 0 and the three bytes 33 66 99. The alpha of the colour is not written
    // here.
    Ref<PDFArray> space = makeRef<PDFArray>();
    space->addObject(pdfName("Indexed"));
    space->addObject(pdfName("DeviceRGB"));
    space->addInt(0);
    const char rgb[3] = {char(qRed(color)), char(qGreen(color)), char(qBlue(color))};
    space->addObject(makeRef<PDFString>(QByteArray(rgb, 3)));
    return space;
}

} // namespace KMPDFStandInReplacementDetail

using namespace KMPDFStandInReplacementDetail;

bool KMPDFStandInReplacement::replaceStandIns(PDFUpdate& update, const PDFImageStandIns& standIns)
{
    if (standIns.isEmpty())
        return true;
    if (!update.storage())
        return false;
    const QMap<uint32_t, Ref<PDFDictionary>> found = standInsOfPages(*update.storage());
    if (found.size() != standIns.count()) {
        qWarning().noquote() << QStringLiteral("The PDF shows %1 image stand-ins for %2 painted; it is drawn again without them.")
                                    .arg(found.size())
                                    .arg(standIns.count());
        return false;
    }
    std::vector<PDFImageStandIns::EncodedImage> images;
    try {
        images = standIns.encodedImages();
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("The PDF's shadow images could not be encoded (%1); it is drawn again without stand-ins.")
                                    .arg(QString::fromUtf8(exception.what()));
        return false;
    }
    qsizetype index = 0;
    for (auto standIn = found.cbegin(); standIn != found.cend(); ++standIn, ++index) {
        const PDFImageStandIns::EncodedImage& encoded = images[size_t(index)];
        Ref<PDFDictionary> mask = imageDictionary(encoded.size, 8, pdfName("DeviceGray"));
        Ref<PDFDictionary> image = imageDictionary(encoded.size, 1, oneColorSpace(encoded.color));
        // The mask is a stream, and PDF allows streams only as indirect objects, so it gets a new
        // number first and the image refers to that.
        image->setObject(QStringLiteral("SMask"),
                         update.referenceToNewIndirectObject(makeRef<PDFStream>(mask, encoded.compressedAlpha)));
        // Smoothing as the writer chose it for the painting.
        if (PDFObject* interpolate = standIn.value()->objectForKey(QStringLiteral("Interpolate")))
            image->setObject(QStringLiteral("Interpolate"), Ref<PDFObject>(interpolate));
        update.setObject(makeRef<PDFStream>(image, encoded.compressedIndices), standIn.key());
    }
    return true;
}
