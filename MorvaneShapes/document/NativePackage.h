#pragma once
// The folder form of a native document: "data.plist", one "image<ID>.<ext>" per image stored in
// it (and "cached<ID>.tiff" renderings for stencils), the "QuickLook" folder with the preview
// and thumbnail, and the version-control folders carried over. Reading takes members by plain
// name only and follows no link out of the package.
#include "Foundation/KMError.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class FileWrapper;
class ImageReference;

class NativePackage {
public:
    static const QString kDataFilename;      // "data.plist"
    static const QString kQuickLookFolder;   // "QuickLook"
    static const QString kPreviewFilename;   // "Preview.pdf"
    static const QString kThumbnailFilename; // "Thumbnail.tiff"
    // Where the images of stencils shipped inside the application are kept, beside the
    // localized folders that hold the stencils.
    static const QString kInternalStencilImagesFolder; // "InternalStencilImages"

    struct Contents {
        QByteArray dataPlist; // null: left for the writer to add
        QList<Ref<ImageReference>> images; // each written as its own member
        bool withImageCaches = false;      // stencils keep cached renderings
        // The QuickLook folder is made when there is a preview or a thumbnail; the extra
        // wrappers join it then.
        QByteArray previewPDF;
        QByteArray thumbnailTIFF;
        QList<std::shared_ptr<FileWrapper>> quickLookExtras;
    };
    static std::shared_ptr<FileWrapper> packageWrapper(const Contents& contents);

    // The document dictionary's member; null when the package has none (or only a link out).
    static std::shared_ptr<FileWrapper> dataMember(const FileWrapper& package);

    // The image ID a member name carries: the number after the first "image" of the name
    // without its extension (image12.pdf → 12); 0 when there is none.
    static qint64 imageIDFromFilename(const QString& name);

    // The image member name of the package at packagePath. A name that is not one plain file
    // name, or a link that leads out of the package, is refused with *refusal set (KMErrorDomain
    // 4). A missing member of a stencil inside the application's localized resources is looked
    // for in the shared images folder; otherwise null with *refusal null.
    static std::shared_ptr<FileWrapper> imageMember(const FileWrapper& package, const QString& packagePath,
                                                    const QString& name, KMError* refusal);

    // The stencil's cached rendering of image ID stored next to it, when there is one.
    static std::shared_ptr<FileWrapper> cachedRenderingMember(const FileWrapper& package, qint64 imageID);
};
