/*
 * Reads ICC profiles, makes the built-in ones and converts colours and images through chains of
 * them, using Little CMS loaded at run time. Profile bytes enter through fromData, which checks
 * them and fills a shared record; built-in profiles are saved to bytes and take the same path.
 * Both conversions get their transform from transformFor, which keeps transforms in one
 * process-wide cache under a mutex. Reading reports failure through KMError, whereas the built-in
 * profiles throw.
 */
#include "ColorSync/ICCProfile.h"
#include "Foundation/BoundedRead.h"
#include "Foundation/SystemLibrary.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <lcms2.h>

#include <optional>
#include <stdexcept>

// Filled once in fromData and const from then on, so copies of a profile share one record without
// locking.
struct ICCProfile::Shared {
    QByteArray data;
    QByteArray digest; // identifies the profile in the transform cache
    QString name;
    Model model = Model::RGB;
};

namespace ICCProfileDetail {

constexpr double kWorkingGrayGamma = 2.2;
constexpr double kCMYKInkScale = 100.0; // Little CMS gives CMYK in floating point as 0..100
const char* const kWorkingCMYKPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Little CMS, opened when the first colour profile is read or made in a run.
struct LittleCMSFunctions {
    // The types come from the library's own header, so calls through these pointers are checked by
    // the compiler. A pointer added here also needs a resolve line in littleCMS(), or it stays
    // null.
    decltype(&cmsOpenProfileFromMem) openProfileFromMem = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsDeleteTransform) deleteTransform = nullptr;
    decltype(&cmsGetColorSpace) getColorSpace = nullptr;
    decltype(&cmsGetProfileInfoASCII) getProfileInfoASCII = nullptr;
    decltype(&cmsMLUalloc) mluAlloc = nullptr;
    decltype(&cmsMLUsetASCII) mluSetASCII = nullptr;
    decltype(&cmsWriteTag) writeTag = nullptr;
    decltype(&cmsMLUfree) mluFree = nullptr;
    decltype(&cmsSaveProfileToMem) saveProfileToMem = nullptr;
    decltype(&cmsCreateMultiprofileTransform) createMultiprofileTransform = nullptr;
    decltype(&cmsCreate_sRGBProfile) createSRGBProfile = nullptr;
    decltype(&cmsWhitePointFromTemp) whitePointFromTemp = nullptr;
    decltype(&cmsBuildGamma) buildGamma = nullptr;
    decltype(&cmsCreateGrayProfile) createGrayProfile = nullptr;
    decltype(&cmsFreeToneCurve) freeToneCurve = nullptr;
    decltype(&cmsDoTransform) doTransform = nullptr;
};

// Null, with *failure saying why, when the library cannot be opened.
const LittleCMSFunctions* littleCMS(QString* failure = nullptr)
{
    return systemLibraryFunctions<LittleCMSFunctions>(
        MORVANE_LCMS2_LIBRARY,
        [](SystemLibrary& library, LittleCMSFunctions& f) {
            // The chain is true only when all symbols resolve, so a library lacking one of them is
            // reported as a failure here and not at some later call.
            return library.resolve(f.openProfileFromMem, "cmsOpenProfileFromMem")
                && library.resolve(f.closeProfile, "cmsCloseProfile")
                && library.resolve(f.deleteTransform, "cmsDeleteTransform")
                && library.resolve(f.getColorSpace, "cmsGetColorSpace")
                && library.resolve(f.getProfileInfoASCII, "cmsGetProfileInfoASCII")
                && library.resolve(f.mluAlloc, "cmsMLUalloc")
                && library.resolve(f.mluSetASCII, "cmsMLUsetASCII")
                && library.resolve(f.writeTag, "cmsWriteTag")
                && library.resolve(f.mluFree, "cmsMLUfree")
                && library.resolve(f.saveProfileToMem, "cmsSaveProfileToMem")
                && library.resolve(f.createMultiprofileTransform, "cmsCreateMultiprofileTransform")
                && library.resolve(f.createSRGBProfile, "cmsCreate_sRGBProfile")
                && library.resolve(f.whitePointFromTemp, "cmsWhitePointFromTemp")
                && library.resolve(f.buildGamma, "cmsBuildGamma")
                && library.resolve(f.createGrayProfile, "cmsCreateGrayProfile")
                && library.resolve(f.freeToneCurve, "cmsFreeToneCurve")
                && library.resolve(f.doTransform, "cmsDoTransform");
        },
        failure);
}

// For the code that runs only on profiles already read (the library opened for them) and for the
// built-in profiles, whose making throws without it as on any other failure to make them.
const LittleCMSFunctions& cms()
{
    if (const LittleCMSFunctions* functions = littleCMS())
        return *functions;
    throw std::runtime_error("Little CMS is not available");
}

// Little CMS reports through a process-wide handler; without one it stays silent, which is what
// we want: failures come back as null handles and become KMErrors.
struct ProfileHandle {
    // Owns the handle and closes it. Opening may leave h null, which callers must test before
    // using it.
    explicit ProfileHandle(const QByteArray& bytes)
        : h(cms().openProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())))
    {
    }
    explicit ProfileHandle(cmsHPROFILE handle) : h(handle) {}
    ~ProfileHandle()
    {
        if (h)
            cms().closeProfile(h);
    }
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
    cmsHPROFILE h;
};

// Held by shared_ptr in the cache, so the transform is deleted when the last user or cache entry
// lets go.
struct TransformHandle {
    explicit TransformHandle(cmsHTRANSFORM t) : t(t) {}
    ~TransformHandle()
    {
        if (t)
            cms().deleteTransform(t);
    }
    TransformHandle(const TransformHandle&) = delete;
    TransformHandle& operator=(const TransformHandle&) = delete;
    cmsHTRANSFORM t;
};

std::optional<ICCProfile::Model> modelOf(cmsHPROFILE h)
{
    // Other colour spaces, such as Lab, give no model, and fromData then rejects the profile.
    switch (cms().getColorSpace(h)) {
    case cmsSigRgbData: return ICCProfile::Model::RGB;
    case cmsSigGrayData: return ICCProfile::Model::Gray;
    case cmsSigCmykData: return ICCProfile::Model::CMYK;
    default: return std::nullopt;
    }
}

QString descriptionOf(cmsHPROFILE h)
{
    // Descriptions longer than the buffer are cut to 255 characters and the closing zero.
    char buffer[256] = {};
    if (cms().getProfileInfoASCII(h, cmsInfoDescription, "en", "US", buffer, sizeof buffer) == 0)
        return {};
    return QString::fromLatin1(buffer).trimmed();
}

void setDescription(cmsHPROFILE h, const char* text)
{
    cmsMLU* mlu = cms().mluAlloc(nullptr, 1);
    cms().mluSetASCII(mlu, "en", "US", text);
    cms().writeTag(h, cmsSigProfileDescriptionTag, mlu);
    // Writing the tag stores a copy in the profile, so the text object is freed here.
    cms().mluFree(mlu);
}

QByteArray save(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size needed; the second writes the bytes.
    if (!cms().saveProfileToMem(h, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cms().saveProfileToMem(h, bytes.data(), &size))
        return {};
    return bytes;
}

ICCProfile builtIn(cmsHPROFILE h, const char* name)
{
    // Takes ownership of h, so the profile is closed even when the throw below is reached. Going
    // through its saved bytes gives a built-in profile the same data and digest as one read from a
    // file.
    ProfileHandle handle(h);
    setDescription(handle.h, name);
    const std::optional<ICCProfile> profile = ICCProfile::fromData(save(handle.h));
    if (!profile)
        throw std::runtime_error("Little CMS could not build a working colour space");
    return *profile;
}

// These formats must match the double arrays in convertColor, where RGB and grey run from 0 to 1
// and CMYK from 0 to 100.
cmsUInt32Number colorFormat(ICCProfile::Model model)
{
    switch (model) {
    case ICCProfile::Model::RGB: return TYPE_RGB_DBL;
    case ICCProfile::Model::Gray: return TYPE_GRAY_DBL;
    case ICCProfile::Model::CMYK: return TYPE_CMYK_DBL;
    }
    return TYPE_RGB_DBL;
}

// Transforms are costly to build (a CMYK profile holds large tables), so each chain's transform
// is made once and kept. The key is the chain's profile bytes; the cache is bounded.
constexpr int kMaxCachedTransforms = 64;

using TransformCache = QHash<QByteArray, std::shared_ptr<TransformHandle>>;

// Gives null when a profile cannot be opened or the chain cannot be joined. A failure is not
// cached, so the next call tries again.
std::shared_ptr<TransformHandle> transformFor(const std::vector<ICCProfile>& chain,
                                              cmsUInt32Number inFormat, cmsUInt32Number outFormat,
                                              cmsUInt32Number flags)
{
    static QMutex mutex;
    static TransformCache cache;
    // Formats and flags are part of the key because a transform is built for one pixel layout.
    // Digests follow in chain order, so A to B and B to A are separate entries; their fixed 32
    // bytes keep raw digest bytes from being mistaken for separators.
    QByteArray key = QByteArray::number(inFormat) + ':' + QByteArray::number(outFormat) + ':'
                     + QByteArray::number(flags);
    for (const ICCProfile& p : chain)
        key += ':' + p.digest();
    // The lock is held while building too, so two threads asking for the same chain do not both
    // build it; the second finds it in the cache.
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    // Little CMS alternates a chain's profiles between output and input use, so a profile the
    // colour passes through appears twice: reached as an output, left as an input.
    std::vector<std::unique_ptr<ProfileHandle>> handles;
    // These pointers are borrowed from handles, which must live until the transform is made. The
    // finished transform no longer needs the profiles, so they are closed on return.
    std::vector<cmsHPROFILE> raw;
    for (size_t i = 0; i < chain.size(); ++i) {
        handles.push_back(std::make_unique<ProfileHandle>(chain[i].data()));
        if (!handles.back()->h)
            return nullptr;
        raw.push_back(handles.back()->h);
        // Only inner profiles are doubled: A, B, C becomes A, B, B, C, while A, B stays as it is.
        if (i > 0 && i + 1 < chain.size())
            raw.push_back(handles.back()->h);
    }
    // NOCACHE turns off the transform's memory of the last pixel, so threads can share it after
    // the lock is released. It is added for every transform and so needs no place in the key.
    auto transform = std::make_shared<TransformHandle>(cms().createMultiprofileTransform(
        raw.data(), cmsUInt32Number(raw.size()), inFormat, outFormat,
        INTENT_RELATIVE_COLORIMETRIC, flags | cmsFLAGS_NOCACHE));
    if (!transform->t)
        return nullptr;
    // A full cache is emptied whole instead of tracking which entry is oldest. Transforms in use
    // survive through their callers' shared pointers.
    if (cache.size() >= kMaxCachedTransforms)
        cache.clear();
    cache.insert(key, transform);
    return transform;
}

} // namespace ICCProfileDetail

ICCProfile::ICCProfile(std::shared_ptr<const Shared> shared) : d(std::move(shared)) {}

std::optional<ICCProfile> ICCProfile::fromData(const QByteArray& data, KMError* error)
{
    auto fail = [error](const QString& reason) -> std::optional<ICCProfile> {
        setError(error, KMError(KMErrorDomain, 1,
                                QStringLiteral("The colour profile could not be read."), reason));
        return std::nullopt;
    };
    if (data.isEmpty() || data.size() > kMaxProfileBytes)
        return fail(QStringLiteral("The profile is empty or larger than %1 bytes.")
                        .arg(kMaxProfileBytes));
    QString unavailable;
    // Tested before the handle is made, because ProfileHandle goes through cms(), which throws;
    // here a missing library becomes an ordinary error.
    if (!ICCProfileDetail::littleCMS(&unavailable))
        return fail(unavailable);
    ICCProfileDetail::ProfileHandle handle(data);
    if (!handle.h)
        return fail(QStringLiteral("The data is not an ICC profile."));
    const std::optional<Model> model = ICCProfileDetail::modelOf(handle.h);
    if (!model)
        return fail(QStringLiteral("Only RGB, grey and CMYK profiles are supported."));
    auto shared = std::make_shared<Shared>();
    shared->data = data;
    // The digest covers all the bytes, so equal data read twice shares cached transforms and
    // compares equal.
    shared->digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    shared->model = *model;
    shared->name = ICCProfileDetail::descriptionOf(handle.h);
    if (shared->name.isEmpty())
        shared->name = QStringLiteral("Untitled Profile");
    return ICCProfile(std::move(shared));
}

std::optional<ICCProfile> ICCProfile::fromFile(const QString& path, KMError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, KMError(KMErrorDomain, 1,
                                QStringLiteral("The colour profile could not be read."),
                                file.errorString()));
        return std::nullopt;
    }
    // An oversized file is not read at all; the empty array makes fromData fail with its message
    // about the size.
    if (file.size() > kMaxProfileBytes)
        return fromData(QByteArray(), error);
    // A file that grows while it is read is cut off one byte past the bound, which the data check
    // refuses.
    return fromData(readAtMost(file, kMaxProfileBytes + 1), error);
}

const ICCProfile& ICCProfile::sRGB()
{
    // Built on the first call and kept for the run. If building throws, the static stays
    // uninitialised and the next call tries again.
    static const ICCProfile profile =
        ICCProfileDetail::builtIn(ICCProfileDetail::cms().createSRGBProfile(), "sRGB IEC61966-2.1");
    return profile;
}

const ICCProfile& ICCProfile::genericGray()
{
    static const ICCProfile profile = [] {
        cmsCIExyY d65;
        ICCProfileDetail::cms().whitePointFromTemp(&d65, 6504);
        cmsToneCurve* gamma = ICCProfileDetail::cms().buildGamma(nullptr, ICCProfileDetail::kWorkingGrayGamma);
        cmsHPROFILE h = ICCProfileDetail::cms().createGrayProfile(&d65, gamma);
        // The grey profile has its own copy of the curve by now, so the curve can be freed before
        // the profile is saved.
        ICCProfileDetail::cms().freeToneCurve(gamma);
        return ICCProfileDetail::builtIn(h, "Generic Gray Gamma 2.2 Profile");
    }();
    return profile;
}

QString ICCProfile::workingCMYKPath()
{
    return QString::fromLatin1(ICCProfileDetail::kWorkingCMYKPath);
}

const std::optional<ICCProfile>& ICCProfile::workingCMYK()
{
    // A failure is remembered too: when the file is absent or not CMYK at the first call, the
    // answer stays empty for the rest of the run.
    static const std::optional<ICCProfile> profile = [] {
        std::optional<ICCProfile> p = fromFile(workingCMYKPath());
        return p && p->model() == Model::CMYK ? p : std::nullopt;
    }();
    return profile;
}

const QString& ICCProfile::name() const { return d->name; }
ICCProfile::Model ICCProfile::model() const { return d->model; }
const QByteArray& ICCProfile::data() const { return d->data; }
const QByteArray& ICCProfile::digest() const { return d->digest; }

bool ICCProfile::operator==(const ICCProfile& other) const
{
    // Copies share a record and compare by pointer; profiles loaded separately compare by digest,
    // so equal bytes from two files are equal.
    return d == other.d || d->digest == other.d->digest;
}

std::optional<Color> ICCProfile::convertColor(const Color& color,
                                              const std::vector<ICCProfile>& chain)
{
    if (chain.empty())
        return std::nullopt;
    const Model in = chain.front().model();
    const Model out = chain.back().model();
    const Color::ColorSpaceModel colorModel = color.colorSpaceModel();
    // The colour must already be in the model of the first profile; nothing is converted to make
    // it fit. Profiles in between may have other models, since just the two ends set the formats.
    const bool fits = (in == Model::RGB && colorModel == Color::ColorSpaceModel::RGB)
                      || (in == Model::Gray && colorModel == Color::ColorSpaceModel::Gray)
                      || (in == Model::CMYK && colorModel == Color::ColorSpaceModel::CMYK);
    if (!fits)
        return std::nullopt;
    const auto transform = ICCProfileDetail::transformFor(
        chain, ICCProfileDetail::colorFormat(in), ICCProfileDetail::colorFormat(out), 0);
    if (!transform)
        return std::nullopt;

    // Four slots fit CMYK, the widest model. An ink of 0.25 goes in as 25, and a result of 40
    // comes back as 0.4.
    double source[4] = {};
    for (int i = 0; i < color.numberOfComponents(); ++i)
        source[i] =
            color.component(i) * (in == Model::CMYK ? ICCProfileDetail::kCMYKInkScale : 1.0);
    double result[4] = {};
    ICCProfileDetail::cms().doTransform(transform->t, source, result, 1);
    // Alpha takes no part in the transform and is carried over to the new colour.
    const qreal alpha = color.alphaComponent();
    switch (out) {
    case Model::RGB: return Color::colorWithCalibratedRed(result[0], result[1], result[2], alpha);
    case Model::Gray: return Color::colorWithCalibratedWhite(result[0], alpha);
    case Model::CMYK: {
        const double s = ICCProfileDetail::kCMYKInkScale;
        return Color::colorWithDeviceCyan(result[0] / s, result[1] / s, result[2] / s,
                                          result[3] / s, alpha);
    }
    }
    return std::nullopt;
}

bool ICCProfile::convertImage(QImage& image, const std::vector<ICCProfile>& chain)
{
    if (chain.empty() || image.isNull())
        return false;
    const Model model = chain.front().model();
    // Pixels are rewritten in place in one format, so all profiles must share a model; CMYK is
    // refused because neither working format holds it.
    for (const ICCProfile& p : chain)
        if (p.model() != model || model == Model::CMYK)
            return false;

    const QImage::Format original = image.format();
    QImage work;
    cmsUInt32Number format;
    if (model == Model::Gray) {
        // Grey profiles take 8-bit grey images alone, and RGB profiles refuse those, so an image
        // never changes its kind here.
        if (original != QImage::Format_Grayscale8)
            return false;
        work = image;
        format = TYPE_GRAY_8;
    } else {
        if (original == QImage::Format_Grayscale8)
            return false;
        // 16 bits a channel, not premultiplied, so that 8-bit images come back to within their
        // own rounding; the layout is R, G, B, A native-endian words.
        work = image.convertToFormat(QImage::Format_RGBA64);
        format = TYPE_RGBA_16;
    }
    // COPY_ALPHA carries transparency through unchanged; HIGHRESPRECALC asks for finer tables,
    // trading memory for precision.
    const auto transform =
        ICCProfileDetail::transformFor(chain, format, format,
                                       cmsFLAGS_COPY_ALPHA | cmsFLAGS_HIGHRESPRECALC);
    if (!transform)
        return false;
    // For grey, work still shares its pixels with image. Detaching first makes both scan line
    // pointers below refer to the same private buffer, whichever of them is evaluated first.
    work.detach();
    // Rows are converted one by one because QImage pads them to four bytes: a grey row 5 pixels
    // wide takes 8 bytes, and the padding is not pixels.
    for (int y = 0; y < work.height(); ++y)
        ICCProfileDetail::cms().doTransform(transform->t, work.constScanLine(y), work.scanLine(y),
                       cmsUInt32Number(work.width()));
    // The caller's image is replaced only here, so a false return leaves it as it was.
    image = model == Model::Gray ? work : work.convertToFormat(original);
    return true;
}
