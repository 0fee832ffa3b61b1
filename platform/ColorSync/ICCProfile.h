#pragma once
// One ICC colour profile (RGB, grey or CMYK), held as its bytes and converted through Little CMS.
// A cheap, shareable value; conversions may run on any thread.
#include "AppKit/Color.h"
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ICCProfile {
public:
    enum class Model : quint8 { RGB, Gray, CMYK };

    // Largest profile accepted from a file or an archive.
    static constexpr qint64 kMaxProfileBytes = 16 << 20; // bytes

    // Reads a profile of one of the three models; anything else is an error.
    static std::optional<ICCProfile> fromData(const QByteArray& data, KMError* error = nullptr);
    static std::optional<ICCProfile> fromFile(const QString& path, KMError* error = nullptr);

    // The working spaces, made once per process.
    static const ICCProfile& sRGB();        // "sRGB IEC61966-2.1", built by Little CMS
    static const ICCProfile& genericGray(); // "Generic Gray Gamma 2.2 Profile", D65 white
    // The CMYK working space: the default CMYK profile of the Ghostscript ICC set
    // (libgs-common); none when that file is missing.
    static const std::optional<ICCProfile>& workingCMYK();
    static QString workingCMYKPath();

    const QString& name() const;
    Model model() const;
    const QByteArray& data() const;
    // SHA-256 of the bytes.
    const QByteArray& digest() const;
    // Profiles are the same when their bytes are.
    bool operator==(const ICCProfile& other) const;

    // Converts a colour through the chain of profiles (relative colorimetric, without black-point
    // compensation, which keeps round trips through a press profile closest). The colour must
    // be of the first profile's model (white for grey); the result is in the last profile's
    // model (calibrated RGB or white, or device CMYK), with the same alpha. None for patterns,
    // named colours or a model mismatch.
    static std::optional<Color> convertColor(const Color& color,
                                             const std::vector<ICCProfile>& chain);
    // Converts an image's pixels through a chain of RGB profiles (grey images through grey
    // profiles), alpha kept. Other chains leave the image as it was and answer false.
    static bool convertImage(QImage& image, const std::vector<ICCProfile>& chain);

    struct Shared;

private:
    explicit ICCProfile(std::shared_ptr<const Shared> d);
    std::shared_ptr<const Shared> d;
};
