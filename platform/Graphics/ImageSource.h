#pragma once
// Bounded decoding of bitmap files (PNG, JPEG, GIF, BMP, ICO, WebP) through Qt's image readers,
// TIFF through our own libtiff decoder (Qt's keeps a second copy and drops grey alpha): the format is told by the bytes, every declared size is checked against the limits
// before pixels are allocated, and a decoded image must match the size its header declared.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class ImageSource {
public:
    // Images with more pixels than this are refused unread: the user default
    // "MaximumImagePixels" (see GraphicsDefaults).
    static qint64 maximumImagePixels();
    // Neither side may exceed this many pixels (Qt's own coordinate range).
    static constexpr int kMaxImageSide = 1 << 20;
    // The reason given when an image of width × height is over the pixel limit.
    static QString tooLargeReason(qint64 width, qint64 height, qint64 maxPixels);
    // Multi-image files (TIFF pages, icon sizes, animation frames) beyond this are cut.
    static constexpr int kMaxImageCount = 64;

    enum class Status { Complete, UnknownType, Invalid };

    // Every format read here has a signature, so the bytes alone decide the type.
    explicit ImageSource(const QByteArray& data);

    // The canonical type of a bitmap file from its first bytes ("png", "jpeg", "gif", "bmp",
    // "ico", "tiff", "webp"), or empty.
    static QString sniffType(const QByteArray& data);
    // The canonical types this source reads, and their file extensions.
    static QStringList types();
    static QStringList fileTypesForType(const QString& type);

    QString type() const { return m_type; }
    // Complete when the first image decodes within the limits.
    Status status() const;
    KMError error() const;
    // Images held (pages, sizes or frames), at least 1 for a readable source, at most kMaxImageCount.
    int count() const;

    // Decodes image index; a null image with an error when it cannot.
    QImage imageAtIndex(int index, KMError* error = nullptr) const;

    // Facts of a decoded image in the platform's terms.
    static int bitsPerSample(const QImage& image);
    static int samplesPerPixel(const QImage& image);
    static bool isFloatingPoint(const QImage& image);

private:
    QImage decode(int index, KMError* error) const;

    QByteArray m_data;
    QString m_type;
    mutable int m_count = -1;
    mutable std::optional<KMError> m_firstError; // null KMError once the first image decoded
    mutable QImage m_firstImage;                 // kept: status() decodes it, readers want it next
};
