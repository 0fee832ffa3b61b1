#pragma once
// Images a PDF shows that are cheaper to write ourselves than through the PDF writer: each is
// painted as a small stand-in image, and the finished file is updated to hold, under each
// stand-in's object number, the real image. Only images of one colour under varying coverage
// (soft shadows) are taken: they are written as that colour under a soft mask of their alpha,
// compressed on the thread pool, which the writer would instead encode one by one as a colour
// picture and a mask on the drawing thread.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRgb>
#include <QSize>

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PoolWorkers;

class PDFImageStandIns {
public:
    PDFImageStandIns();
    ~PDFImageStandIns();
    PDFImageStandIns(const PDFImageStandIns&) = delete;
    PDFImageStandIns& operator=(const PDFImageStandIns&) = delete;

    // Every stand-in is this many pixels, a size no picture of ours has: the finished file's
    // stand-ins are found by it. Each is a one-bit black and white image, which the writer
    // keeps as it is without weighing how to encode a picture (a look-up of the image plug-ins
    // for each image it writes).
    static constexpr QSize kStandInSize{1, 1};
    // How far (in 8-bit levels of premultiplied colour) a pixel may be from the one colour scaled
    // by its alpha: the shadows' own rounding, never more than a level the eye could tell.
    static constexpr int kTintTolerance = 1;
    // Bytes of images held until the file is finished; past them images are painted as they are.
    static constexpr qsizetype kMaxHeldBytes = qsizetype(256) << 20;

    // One image to write in place of a stand-in: its size, its colour (opaque, straight), its
    // alpha as Flate-compressed 8-bit rows, and as many 1-bit samples of colour index 0 (rows
    // padded to whole bytes), Flate-compressed, for the colour image the alpha masks.
    struct EncodedImage {
        QSize size;
        QRgb color = 0;
        QByteArray compressedAlpha;
        QByteArray compressedIndices;
    };

    // The straight colour that every pixel of image is, scaled by the pixel's alpha, to within
    // kTintTolerance; none for an image of more than one colour or not premultiplied 32-bit
    // ARGB. A wholly transparent image is black.
    static std::optional<QRgb> tintOf(const QImage& image);

    // The image to paint in image's place (tint from tintOf): the same stand-in each time the same
    // image (by its cache key) comes back; a null image when too many bytes are held already.
    // Safe to call from one thread at a time.
    QImage standInFor(const QImage& image, QRgb tint);
    // A coverage level (a byte of a one-byte-a-pixel image) → the alpha of the pixel it stands for.
    using AlphaLevels = std::array<uchar, 256>;
    // As standInFor, for an image kept as its coverage alone (Format_Alpha8) under the one colour
    // tint: the alpha of each pixel is alphaOfLevel of its byte.
    QImage standInForCoverage(const QImage& coverage, const AlphaLevels& alphaOfLevel, QRgb tint);
    qsizetype count() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Starts encoding the images whose stand-ins were painted so far on the pool threads that
    // are free now, while the caller goes on drawing; encodedImages takes what they finished.
    // Safe to call from the thread that calls standInFor.
    void encodeInBackground();
    // The images in the order their stand-ins were first painted, encoded on the thread pool
    // (those that encodeInBackground did not reach yet).
    std::vector<EncodedImage> encodedImages() const;

private:
    // Where an image's encoding stands: nobody has taken it, a thread encodes it, it is done.
    enum EncodingState : int { Unclaimed, Claimed, Encoded };
    struct Entry {
        QImage image;
        QRgb tint = 0;
        std::optional<AlphaLevels> alphaOfLevel; // for a coverage
        QImage standIn;
        // Written by the thread that claimed the entry, read once the state is Encoded.
        EncodedImage encoded;
        std::exception_ptr failure;
        std::atomic<int> state{Unclaimed};
    };
    // Entries handed to the pool by one encodeInBackground, which its threads take in turn.
    struct Batch {
        std::vector<Entry*> entries;
        std::atomic<qsizetype> next{0};
        std::function<void()> work;
        std::unique_ptr<PoolWorkers> workers; // after work: it goes first
    };
    QImage standIn(const QImage& image, QRgb tint, const std::optional<AlphaLevels>& alphaOfLevel);
    // Encodes entry unless another thread has claimed it.
    static void encodeUnclaimed(Entry& entry);
    // Encodes entry unless another thread has, then waits until it is encoded.
    static void encodeOrWait(Entry& entry);

    // Each entry has an address of its own: pool threads read it while others are added.
    std::vector<std::unique_ptr<Entry>> m_entries;
    QHash<qint64, qsizetype> m_indexOfImage; // cache key → entry
    qsizetype m_heldBytes = 0;
    qsizetype m_handedToBatches = 0; // the first entries, handed to batches
    std::vector<std::unique_ptr<Batch>> m_batches; // after the entries: their threads go first
};
