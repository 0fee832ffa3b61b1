#pragma once
// One representation of an image (a bitmap, a PDF page, PostScript, a metafile), and the
// process-wide registry of representation kinds that picks the right one for a file type or
// for the bytes themselves. Readers of further formats register their kind at run time.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;
class ImageRep;

// Codes of the image errors, in KMErrorDomain.
enum ImageErrorCode {
    ImageErrorUnknownFormat = 2401,   // no registered kind reads these bytes
    ImageErrorCorrupt = 2402,         // the kind's decoder rejected the bytes
    ImageErrorTooLarge = 2403,        // declared size or data over the decoding limits
    ImageErrorSizeMismatch = 2404,    // declared size disagrees with the decoded data
    ImageErrorConverterMissing = 2405,// a helper program is not installed
    ImageErrorConverterFailed = 2406, // a helper program failed or timed out
    ImageErrorWriteFailed = 2407,     // an encoder could not write the image
    ImageErrorFileUnreadable = 2408,  // the file could not be opened or read
    ImageErrorUnsupported = 2409,     // a known format whose decoder is not available here
};

// Makes an image error with a user-readable description and the technical reason.
KMError imageError(ImageErrorCode code, const QString& description, const QString& reason = {});

// A kind of representation: its canonical type name, the file types (lower-case extensions)
// and MIME types it claims, a cheap sniffer of leading bytes, and a decoder that makes one or
// more representations (one per page or frame) or fails with an error.
struct ImageRepKind {
    QString name;
    QStringList fileTypes;
    QStringList mimeTypes;
    std::function<bool(const QByteArray& data)> canInitWithData;
    std::function<QList<Ref<ImageRep>>(const QByteArray& data, KMError* error)> imageRepsWithData;
};

class ImageRep : public KFObject {
public:
    ~ImageRep() override;

    // Natural size in points (1/72 inch); a bitmap's follows its resolution.
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }

    // Pixel dimensions and sample depth of a bitmap; 0 for resolution-independent kinds.
    virtual int pixelsWide() const { return 0; }
    virtual int pixelsHigh() const { return 0; }
    virtual int bitsPerSample() const { return 0; }
    virtual bool hasAlpha() const { return true; }
    // Resolution-independent representations draw sharp at every scale (and stay vector in PDF).
    virtual bool isVector() const { return false; }

    // The canonical type name of the kind that made it ("png", "pdf", "eps"…).
    virtual QString fileType() const = 0;

    // Draws the whole representation stretched into rect of the painter's y-down coordinates,
    // first row at the top. False when nothing could be drawn (or only a placeholder).
    virtual bool drawInRect(QPainter& painter, const QRectF& rect) const = 0;

    // Kinds drawn in the background (PDF pages, PostScript): whether the drawing of the current
    // page is still being made, waiting for it, and the error that stopped it (null when it
    // was made or is not finished). Posted with the representation as sender when a drawing is
    // done, so that views that drew a placeholder draw again.
    virtual bool isRenderingPending() const { return false; }
    virtual void finishRendering() const {}
    virtual KMError renderingError() const { return {}; }
    static const QString RenderingDidFinishNotification;

    // The registry. Kinds are consulted in registration order; registering a kind whose name is
    // already present replaces it in place.
    static void registerImageRepClass(const ImageRepKind& kind);
    static void unregisterImageRepClass(const QString& name);
    static QList<ImageRepKind> registeredImageRepClasses();
    // The kind that claims a file type (extension, canonical name or MIME type; case-insensitive).
    static std::optional<ImageRepKind> imageRepClassForFileType(const QString& type);
    // The first kind whose sniffer accepts the bytes.
    static std::optional<ImageRepKind> imageRepClassForData(const QByteArray& data);
    // Every file type some registered kind reads.
    static QStringList imageFileTypes();

    // Decodes data: the hinted kind when it accepts the bytes, else the first kind that does,
    // else the hinted kind given its chance to decode. Empty with an error when nothing reads it.
    static QList<Ref<ImageRep>> imageRepsWithData(const QByteArray& data, const QString& typeHint = {},
                                                  KMError* error = nullptr);
    static QList<Ref<ImageRep>> imageRepsWithContentsOfFile(const QString& path, KMError* error = nullptr);

protected:
    ImageRep() = default;

private:
    QSizeF m_size;
};
