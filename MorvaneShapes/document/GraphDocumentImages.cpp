// The document's images: one reference per distinct image, numbered for the file, and the live
// edits of images by other applications.
#include "document/GraphDocument.h"

#include "images/FileReference.h"
#include "images/ImageReference.h"
#include "images/SafelyCompressedTIFF.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/RegularFileRead.h"
#include "Foundation/UndoManager.h"
#include "Graphics/BitmapImageRep.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFImageRep.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// What an edited picture may come back as, most faithful first, with the extension that names it.
struct PasteboardImageType {
    // The key under which the pasteboard map holds the bytes.
    const char* type;
    const char* extension;
};
// The order decides the result, since the first entry that decodes wins: with both PDF and PNG
// offered, the PNG is used only if the PDF fails to decode. The array size must match the entries,
// as a surplus slot would hold null strings.
constexpr std::array<PasteboardImageType, 6> kEditedImageTypes{{
    {"application/pdf", "pdf"},
    {"image/tiff", "tiff"},
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
}};

Ref<Image> imageFromPasteboard(const QVariantMap& pasteboard)
{
    for (const PasteboardImageType& candidate : kEditedImageTypes) {
        const QVariant data = pasteboard.value(QLatin1String(candidate.type));
        // An absent type gives an invalid variant and is passed over here, as is an entry that
        // holds something other than bytes.
        if (data.typeId() != QMetaType::QByteArray)
            continue;
        if (Ref<Image> image = Image::imageWithData(data.toByteArray(), QLatin1String(candidate.extension)))
            return image;
    }
    return {};
}

} // namespace

void GraphDocument::addImageReference(const Ref<ImageReference>& reference)
{
    if (!reference || m_imageReferences.contains(reference))
        return;
    // The number is used up only when a reference is really added: with the counter at 7 the new
    // reference gets 7 and the counter moves to 8, while a duplicate leaves both alone.
    reference->setUniqueID(m_imageCounter++);
    m_imageReferences.append(reference);
}

// A similar image already held wins over the path and alias arguments, and its reference is
// returned unchanged. Otherwise an alias records only its path, while an embedded image also keeps
// the file's bytes. A failed read leaves those bytes empty but still adds the image.
Ref<ImageReference> GraphDocument::addImage(const Ref<Image>& image, const QString& path, bool asAlias)
{
    if (!image)
        return {};
    if (ImageReference* similar = similarImage(image.get()))
        return Ref<ImageReference>(similar);
    QString extension = path.isEmpty() ? QString() : QFileInfo(path).suffix();
    QByteArray data;
    if (!path.isEmpty() && !asAlias) {
        // Read as the image was: a regular file only, without waiting, within the readers' limit.
        data = RegularFileRead::read(path, FileWrapper::kMaxFileBytes).bytes.value_or(QByteArray());
        const QByteArray tiff = safelyCompressedTIFF(data, extension);
        // An empty result means there is no TIFF to substitute, so the bytes and extension stay as
        // read. Otherwise both change together, because the extension has to describe the bytes
        // kept.
        if (!tiff.isEmpty()) {
            data = tiff;
            extension = QStringLiteral("tiff");
        }
    }
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setOriginalData(data, extension, image);
    if (asAlias)
        reference->setAliasPath(path);
    addImageReference(reference);
    return reference;
}

// Takes over an image that may belong to another document. A new reference is built rather than
// sharing the given one, because adding it sets a number from this document's counter, which would
// overwrite the number it already has.
Ref<ImageReference> GraphDocument::addImageFromReference(ImageReference* reference)
{
    if (!reference)
        return {};
    for (const Ref<ImageReference>& mine : std::as_const(m_imageReferences))
        if (mine.get() == reference)
            return mine;
    if (ImageReference* similar = similarImage(reference->unconvertedImage().get()))
        return Ref<ImageReference>(similar);
    Ref<ImageReference> adopted = makeRef<ImageReference>();
    adopted->setOriginalData(reference->originalData(), reference->originalExtension(), reference->unconvertedImage());
    adopted->setLinkBackProperties(reference->linkBackProperties());
    if (FileReference* file = reference->fileReference())
        adopted->setAliasPath(file->fullPath());
    addImageReference(adopted);
    return adopted;
}

Ref<ImageReference> GraphDocument::addArchivedImageReference(const QVariantMap& dictionary)
{
    const QVariant raw = dictionary.value(RawImageDataKey);
    if (raw.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = raw.toByteArray();
        // Comparing the raw bytes first finds a known image without decoding the archive.
        for (const Ref<ImageReference>& mine : std::as_const(m_imageReferences))
            if (mine->originalData() == bytes)
                return mine;
    }
    // Serves only to decode the archive. It is not added itself, so the image goes through the
    // similarity check and, if new, is numbered by this document.
    Ref<ImageReference> scratch = makeRef<ImageReference>();
    scratch->loadPropertyListRepresentation(dictionary);
    return addImage(scratch->unconvertedImage());
}

ImageReference* GraphDocument::similarImage(const Image* image) const
{
    if (!image)
        return nullptr;
    // Identity is tried over the whole list before similarity, so the very same image further down
    // wins over a merely similar one nearer the front.
    for (const Ref<ImageReference>& mine : m_imageReferences)
        if (mine->unconvertedImage().get() == image)
            return mine.get();
    if (image->representations().isEmpty())
        return nullptr;
    // Only the first representation of each image is compared; later ones do not affect the match.
    const ImageRep* first = image->representations().first().get();
    for (const Ref<ImageReference>& mine : m_imageReferences) {
        const Ref<Image> kept = mine->unconvertedImage();
        if (kept && !kept->representations().isEmpty()
            && isImageRepSimilarToImageRep(first, kept->representations().first().get()))
            return mine.get();
    }
    return nullptr;
}

// Sizes must agree first, then both must be of the same kind with equal content. A kind not
// handled here never matches, so such images stay separate unless they are the same object.
bool GraphDocument::isImageRepSimilarToImageRep(const ImageRep* a, const ImageRep* b)
{
    if (!a || !b || a->size() != b->size())
        return false;
    if (const auto* pdf = dynamic_cast<const PDFImageRep*>(a)) {
        const auto* other = dynamic_cast<const PDFImageRep*>(b);
        return other && other->PDFRepresentation() == pdf->PDFRepresentation();
    }
    if (const auto* eps = dynamic_cast<const EPSImageRep*>(a)) {
        const auto* other = dynamic_cast<const EPSImageRep*>(b);
        return other && other->EPSRepresentation() == eps->EPSRepresentation();
    }
    if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(a)) {
        const auto* other = dynamic_cast<const BitmapImageRep*>(b);
        return other && other->image() == bitmap->image();
    }
    return false;
}

bool GraphDocument::checkForExternalFileUpdates()
{
    bool changed = false;
    // Walks a copy, so the iterators stay valid even if a change notice alters the document's
    // list. The loop does not stop at the first change, so each reference gets its check.
    const QList<Ref<ImageReference>> references = m_imageReferences;
    for (auto it = references.crbegin(); it != references.crend(); ++it) {
        if ((*it)->checkForExternalFileUpdates()) {
            (*it)->didChange();
            changed = true;
        }
    }
    return changed;
}

LinkBack* GraphDocument::activeLinkBackForImageReference(const ImageReference* reference) const
{
    for (const Ref<LinkBack>& link : m_activeLinkBacks)
        if (link->representedObject().get() == reference)
            return link.get();
    return nullptr;
}

bool GraphDocument::editLinkBackForImageReference(ImageReference* reference, KMError* error)
{
    if (!reference)
        return false;
    if (LinkBack* open = activeLinkBackForImageReference(reference)) {
        // Brings the editor forward again; the open session stays this image's session.
        LinkBack::editLinkBackData(reference->linkBackProperties(), displayName(), this, open->itemKey(), error);
        return true;
    }
    Ref<LinkBack> link = LinkBack::editLinkBackData(reference->linkBackProperties(), displayName(), this,
                                                    LinkBackUniqueItemKey(), error);
    if (!link)
        return false;
    // This ties the session to its image: later edits and the search for an open session both find
    // the reference through it.
    link->setRepresentedObject(Ref<KFObject>(reference));
    m_activeLinkBacks.append(link);
    return true;
}

void GraphDocument::linkBackDidClose(LinkBack* link)
{
    // A link that is no longer listed is simply not found, so a second call for the same link does
    // no harm.
    m_activeLinkBacks.removeIf([link](const Ref<LinkBack>& open) { return open.get() == link; });
}

void GraphDocument::linkBackServerDidSendEdit(LinkBack* link)
{
    auto* reference = dynamic_cast<ImageReference*>(link->representedObject().get());
    if (!reference)
        return;
    const Ref<Image> image = imageFromPasteboard(link->pasteboard());
    if (!image)
        return; // nothing this document can show: the image stays as it was
    // Takes the size while the reference still holds the old image, before the edit replaces it.
    reference->setStoredSize(reference->originalSize());
    referenceWillChange(reference);
    // The edited picture comes without a file behind it, so the old bytes and extension are
    // cleared rather than left describing the previous image.
    reference->setOriginalData({}, {}, image);
    reference->setLinkBackProperties(link->pasteboard().value(LinkBackPboardType).toMap());
    referenceDidChange(reference);
}

void GraphDocument::referenceWillChange(ImageReference* reference)
{
    // Registered in this order so that undo runs them backwards: re-arm the redo, put back the
    // image and bytes, then the LinkBack data, then announce the change.
    const Ref<ImageReference> kept(reference);
    UndoManager* undo = undoManager();
    if (!undo) // read-only: nothing to undo
        return;
    undo->registerUndoWithTarget(this, [this, kept] { referenceDidChange(kept.get()); });
    // The values are captured now, before the caller changes the reference, and the captured
    // reference keeps the image alive as long as the undo entry exists.
    undo->registerUndoWithTarget(kept.get(), [kept, properties = kept->linkBackProperties()] {
        kept->setLinkBackProperties(properties);
    });
    undo->registerUndoWithTarget(kept.get(), [kept, data = kept->originalData(), extension = kept->originalExtension(),
                                              image = kept->unconvertedImage()] {
        kept->setOriginalData(data, extension, image);
    });
    undo->registerUndoWithTarget(this, [this, kept] { referenceWillChange(kept.get()); });
}

void GraphDocument::referenceDidChange(ImageReference* reference)
{
    const Ref<ImageReference> kept(reference);
    kept->didChange();
    UndoManager* undo = undoManager();
    // Only undo and redo end the session, since the editor would then hold a different state from
    // the document. An ordinary edit leaves it open for further edits.
    if (undo && (undo->isUndoing() || undo->isRedoing()))
        if (const Ref<LinkBack> link(activeLinkBackForImageReference(kept.get())); link) {
            // Closing may remove the link from the active list; the local reference keeps it alive
            // for the call that follows.
            link->closeLink();
            linkBackDidClose(link.get()); // in case it had closed already and told no one
        }
}
