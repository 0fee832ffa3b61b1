#pragma once
// Fixtures shared by the image tests: small images with known pixels, hand-made file bytes
// (damaged or hostile headers), and colour comparison with a tolerance.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class UserDefaults;

namespace ImageTestSupport {

// A w × h opaque image: red top-left quarter, blue bottom quarter of the rows, green elsewhere.
QImage quadrantImage(int w = 8, int h = 6);

// Every channel within tolerance.
bool near(const QColor& a, const QColor& b, int tolerance = 8);

// A PNG whose header declares w × h pixels, with a valid header checksum; pixel data is
// included only when withData (a single grey row, repeated).
QByteArray pngWithHeader(quint32 w, quint32 h, bool withData);

// A little-endian baseline TIFF declaring w × h 8-bit grey pixels backed by dataBytes bytes.
QByteArray greyTIFF(quint32 w, quint32 h, int dataBytes);

// An uncompressed little-endian TIFF of w × h pixels with samples 8-bit samples a pixel
// (pixels holds them row by row), the given photometric interpretation and, when extraSample
// is not 0, one extra sample of that kind (1 associated, 2 unassociated alpha). With tileSide
// the pixels are cut into square tiles of that side, else stored as one strip.
QByteArray sampleTIFF(quint32 w, quint32 h, int samples, int photometric, int extraSample,
                      const QByteArray& pixels, quint32 tileSide = 0);

// Points the graphics limits at private user defaults for the fixture's lifetime, so that tests
// change them without touching the user's own preferences.
class ScopedGraphicsDefaults {
public:
    ScopedGraphicsDefaults();
    ~ScopedGraphicsDefaults();
    void set(const QString& key, const QVariant& value);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
};

// Deterministic xorshift, so a failing mutation can be replayed.
struct Random {
    quint64 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return quint32(state);
    }
    int below(int n) { return n > 0 ? int(next() % quint32(n)) : 0; }
};

// A 4 × 2 GIF: top row black, bottom row white (uncompressed LZW codes).
QByteArray tinyGIF();

} // namespace ImageTestSupport
