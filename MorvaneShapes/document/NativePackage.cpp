/*
 * Builds the package tree for writing and finds members in it for reading. Writing collects the
 * plist, the images and an optional QuickLook folder in memory; nothing reaches the disk here.
 * Reading goes through the wrapper's link-checking lookup, and only an image that is absent from
 * the package is looked for on disk, in the shared images folder.
 */
#include "document/NativePackage.h"

#include "archiving/NonFatalErrors.h"
#include "images/ImageReference.h"

#include "Foundation/FileWrapper.h"

#include <QDir>
#include <QFileInfo>

const QString NativePackage::kDataFilename = QStringLiteral("data.plist");
const QString NativePackage::kQuickLookFolder = QStringLiteral("QuickLook");
const QString NativePackage::kPreviewFilename = QStringLiteral("Preview.pdf");
const QString NativePackage::kThumbnailFilename = QStringLiteral("Thumbnail.tiff");
const QString NativePackage::kInternalStencilImagesFolder = QStringLiteral("InternalStencilImages");

namespace NativePackageDetail {

constexpr int kImageErrorCode = 4;

// The shared images folder for a package inside a localized resource folder: the ".lproj"
// component becomes the shared folder and the package's own name is dropped.
QString internalStencilImagePath(const QString& packagePath, const QString& name)
{
    QStringList components = QDir::cleanPath(packagePath).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (QFileInfo(components[i]).suffix() != QLatin1String("lproj"))
            continue;
        components[i] = NativePackage::kInternalStencilImagesFolder;
        // With i at the ".lproj" part, i + 1 is the package's name and is skipped:
        // /R/en.lproj/Flow.x and image3.pdf give /R/InternalStencilImages/image3.pdf. Only the
        // first ".lproj" part counts.
        components = components.mid(0, i + 1) + components.mid(i + 2);
        components.append(name);
        return components.join(QLatin1Char('/'));
    }
    // No localized folder in the path, which imageMember takes as no shared image.
    return {};
}

} // namespace NativePackageDetail

std::shared_ptr<FileWrapper> NativePackage::packageWrapper(const Contents& contents)
{
    std::shared_ptr<FileWrapper> package = FileWrapper::directoryWithFileWrappers();
    // Null means absent; an empty array that is not null would still be written as a member.
    if (!contents.dataPlist.isNull())
        package->addRegularFileWithContents(contents.dataPlist, kDataFilename);
    for (const Ref<ImageReference>& image : contents.images)
        image->writeToFileWrapper(package.get(), contents.withImageCaches);
    if (contents.previewPDF.isEmpty() && contents.thumbnailTIFF.isEmpty())
        return package;
    std::shared_ptr<FileWrapper> quickLook = FileWrapper::directoryWithFileWrappers();
    quickLook->setPreferredFilename(kQuickLookFolder);
    if (!contents.previewPDF.isEmpty())
        quickLook->addRegularFileWithContents(contents.previewPDF, kPreviewFilename);
    if (!contents.thumbnailTIFF.isEmpty())
        quickLook->addRegularFileWithContents(contents.thumbnailTIFF, kThumbnailFilename);
    for (const std::shared_ptr<FileWrapper>& extra : contents.quickLookExtras)
        quickLook->addFileWrapper(extra);
    package->addFileWrapper(quickLook);
    return package;
}

std::shared_ptr<FileWrapper> NativePackage::dataMember(const FileWrapper& package)
{
    return package.regularMemberFollowingInsideLinks(kDataFilename);
}

qint64 NativePackage::imageIDFromFilename(const QString& name)
{
    // Only the last extension goes, so image3.small.png leaves "image3.small" and gives 3.
    const QString base = QFileInfo(name).completeBaseName();
    const qsizetype at = base.indexOf(QLatin1String("image"));
    if (at < 0)
        return 0;
    // The leading digits, as the platform's integer reading of a text takes them.
    const QString rest = base.mid(at + 5);
    qsizetype digits = 0;
    // Eighteen digits always fit in a qint64, so a longer run is cut short rather than
    // overflowing. "image7b" stops at the b and gives 7.
    while (digits < rest.size() && digits < 18 && rest[digits].isDigit())
        ++digits;
    return digits ? rest.left(digits).toLongLong() : 0;
}

std::shared_ptr<FileWrapper> NativePackage::imageMember(const FileWrapper& package, const QString& packagePath,
                                                        const QString& name, KMError* refusal)
{
    using namespace NativePackageDetail;
    // Cleared first, so that a null result with no refusal reliably means the image is just
    // missing.
    setError(refusal, KMError());
    // Must come before the name is used: further down it is joined into a path on disk, where a
    // name with folders in it could point elsewhere.
    if (!FileWrapper::isSafeFilename(name)) {
        setError(refusal, NonFatalErrors::error(kImageErrorCode, QStringLiteral("Image %@ is not a file of the document."), {name}));
        return {};
    }
    bool leaves = false;
    if (std::shared_ptr<FileWrapper> member = package.regularMemberFollowingInsideLinks(name, &leaves))
        return member;
    // An outward link ends the search here, so the shared folder never stands in for a refused
    // member.
    if (leaves) {
        setError(refusal, NonFatalErrors::error(kImageErrorCode, QStringLiteral("Image %@ is a link that leads out of the document."), {name}));
        return {};
    }
    if (package.fileWrappers().contains(name))
        return {}; // a folder of that name: no image
    const QString shared = internalStencilImagePath(packagePath, name);
    if (shared.isEmpty() || !QFileInfo(shared).isFile())
        return {};
    std::shared_ptr<FileWrapper> member = FileWrapper::fileWrapperWithPath(shared);
    return member && member->isRegularFile() ? member : nullptr;
}

std::shared_ptr<FileWrapper> NativePackage::cachedRenderingMember(const FileWrapper& package, qint64 imageID)
{
    return package.regularMemberFollowingInsideLinks(QStringLiteral("cached%1.tiff").arg(imageID));
}
