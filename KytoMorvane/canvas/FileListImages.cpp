/*
 * Reads every image while the object is constructed and sorts each path into a picture, a refusal
 * or, for bytes that gave no picture, nothing at all. refusalError folds the refusals into one
 * error, and presentRefusalsLater shows that from the event loop. A stored refusal carries the
 * file's path as its description and the cause as its failure reason, and refusalError relies on
 * this to find the names.
 */
#include "canvas/FileListImages.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"

#include "Graphics/Image.h"
#include "Graphics/ImageRep.h"

#include <QFileInfo>
#include <QTimer>

namespace FileListImagesDetail {

// Failures of the file itself, as opposed to bytes no reader takes.
bool isRefusal(const KMError& error)
{
    return error.code() == ImageErrorFileUnreadable || error.code() == ImageErrorTooLarge;
}

} // namespace FileListImagesDetail

FileListImages::FileListImages(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A new error for each path, so that one file's refusal is not counted against the next.
        KMError error;
        const Ref<Image> image = Image::imageWithContentsOfFile(path, &error);
        if (image && image->isValid())
            m_images.append({path, image});
        else if (FileListImagesDetail::isRefusal(error))
            m_refusals.append(KMError(error.domain(), error.code(), path, error.localizedFailureReason().isEmpty()
                                                                               ? error.localizedDescription()
                                                                               : error.localizedFailureReason()));
    }
}

KMError FileListImages::refusalError() const
{
    if (m_refusals.isEmpty())
        return {};
    // A path of /a/b.png gives a line that begins with b.png in quotes, followed by the reason.
    const auto line = [](const KMError& refusal) {
        return QStringLiteral("\u201c%1\u201d: %2").arg(QFileInfo(refusal.localizedDescription()).fileName(), refusal.localizedFailureReason());
    };
    const KMError& first = m_refusals.first();
    // A single refusal is named in the title; three give a title counting 3 files, with a line for
    // each beneath.
    if (m_refusals.size() == 1) {
        return KMError(first.domain(), first.code(),
                       KMLocalizedString(QStringLiteral("\u201c%1\u201d could not be placed.")).arg(QFileInfo(first.localizedDescription()).fileName()),
                       first.localizedFailureReason());
    }
    QStringList lines;
    for (const KMError& refusal : m_refusals)
        lines.append(line(refusal));
    return KMError(first.domain(), first.code(),
                   KMLocalizedString(QStringLiteral("%1 files could not be placed.")).arg(m_refusals.size()), lines.join(QLatin1Char('\n')));
}


void FileListImages::presentRefusalsLater(QObject* context) const
{
    const KMError refusal = refusalError();
    if (refusal.isNull())
        return;
    // The error is captured by value, since this object may be gone when the event loop runs the
    // call.
    QTimer::singleShot(0, context, [refusal] { KMAbstractDocument::presentError(refusal); });
}
