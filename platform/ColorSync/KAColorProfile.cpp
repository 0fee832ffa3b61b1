/*
 * Builds, archives, compares and applies colour profiles that hold one ICC profile for each colour
 * model. The ICC profiles come from the working spaces, from a list of installed files looked up
 * by name, or from an archive read recursively. To convert, source and target each answer with a
 * chain of ICC profiles for the colour's model; the chains are joined, source first, and
 * ICCProfile runs the colour or image through the result. A composite answers with the chains of
 * its members joined, so the conversion functions need not know which kind they were given.
 */
#include "ColorSync/KAColorProfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

const QString DefaultDocumentColorProfileDidChangeNotification =
    QStringLiteral("DefaultDocumentColorProfileDidChangeNotification");

namespace KAColorProfileDetail {

// These strings are the archive format. Renaming a slot key would not make older archives fail:
// the slot would count as missing, which is allowed, and its stored profile would be silently
// dropped.
const QString kRGBKey = QStringLiteral("rgb");
const QString kCMYKKey = QStringLiteral("cmyk");
const QString kGrayKey = QStringLiteral("gray");
const QString kNameKey = QStringLiteral("name");
const QString kDataKey = QStringLiteral("data");
const QString kProfilesKey = QStringLiteral("profiles");

// Bounds on what is scanned for offered profiles and on nested composite archives.
constexpr int kMaxProfileFilesScanned = 256;
// Composites at depth 0 to 7 are read and one at depth 8 is refused, so eight can nest in each
// other. A plain profile may still sit at depth 8.
constexpr int kMaxCompositeDepth = 8;
const QString kCompositeNameSeparator = QStringLiteral(" + ");

// The profiles this machine offers, read once: the working spaces first, then every readable
// ICC file of the colour folders, the first of each name kept.
const std::vector<ICCProfile>& offeredProfiles()
{
    // Built on the first call and shared by later ones, so a file installed afterwards is offered
    // only after the process restarts.
    static const std::vector<ICCProfile> profiles = [] {
        std::vector<ICCProfile> found{ICCProfile::sRGB(), ICCProfile::genericGray()};
        if (ICCProfile::workingCMYK())
            found.push_back(*ICCProfile::workingCMYK());
        QStringList folders{QStringLiteral("/usr/share/color/icc"),
                            QStringLiteral("/usr/local/share/color/icc")};
        folders << QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(QStringLiteral("icc"));
        // One count spans the three folders, and files that fail to read use it up too. The user's
        // folder comes last and gets what the system folders leave of the limit.
        int scanned = 0;
        for (const QString& folder : folders) {
            QDirIterator it(folder, {QStringLiteral("*.icc"), QStringLiteral("*.icm")},
                            QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
            while (it.hasNext() && scanned < kMaxProfileFilesScanned) {
                ++scanned;
                const std::optional<ICCProfile> p = ICCProfile::fromFile(it.next());
                if (!p)
                    continue;
                // Name and model together identify a profile here, so an RGB and a CMYK profile
                // may share a name. The bytes are not compared: a file carrying a working space's
                // name is dropped in favour of the working space already in the list.
                const bool known = std::any_of(found.begin(), found.end(), [&](const auto& q) {
                    return q.name() == p->name() && q.model() == p->model();
                });
                if (!known)
                    found.push_back(*p);
            }
        }
        return found;
    }();
    return profiles;
}

QStringList namesOf(ICCProfile::Model model)
{
    QStringList names;
    for (const ICCProfile& p : offeredProfiles())
        if (p.model() == model)
            names << p.name();
    return names;
}

std::optional<ICCProfile> offeredNamed(const QString& name, ICCProfile::Model model)
{
    for (const ICCProfile& p : offeredProfiles())
        if (p.model() == model && p.name() == name)
            return p;
    return std::nullopt;
}

// Compares bytes, not names. A different profile that carries a working space's name must be
// archived with its data, since looking it up by name would find the working space instead.
bool isWorkingSpace(const ICCProfile& p)
{
    return p == ICCProfile::sRGB() || p == ICCProfile::genericGray()
           || (ICCProfile::workingCMYK() && p == *ICCProfile::workingCMYK());
}

// A working space is stored by name alone, so the reading machine must offer it. The RGB and grey
// ones are always offered; the CMYK one needs its file there, or readSlot fails.
QVariantMap slotArchive(const ICCProfile& p)
{
    QVariantMap dict{{kNameKey, p.name()}};
    if (!isWorkingSpace(p))
        dict.insert(kDataKey, p.data());
    return dict;
}

// Reads one model's entry. A missing entry gives the working space of that model.
std::optional<ICCProfile> readSlot(const QVariantMap& archive, const QString& key,
                                   ICCProfile::Model model, KMError* error)
{
    auto fail = [error](const QString& reason) -> std::optional<ICCProfile> {
        setError(error, KMError(KMErrorDomain, 1,
                                QStringLiteral("The colour profile could not be read."), reason));
        return std::nullopt;
    };
    // The CMYK case can give none without filling error, so readArchive asks for a missing CMYK
    // entry only when a working CMYK space exists.
    if (!archive.contains(key)) {
        switch (model) {
        case ICCProfile::Model::RGB: return ICCProfile::sRGB();
        case ICCProfile::Model::Gray: return ICCProfile::genericGray();
        case ICCProfile::Model::CMYK: return ICCProfile::workingCMYK();
        }
    }
    const QVariant entry = archive.value(key);
    if (entry.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("The entry \"%1\" is not a dictionary.").arg(key));
    const QVariantMap dict = entry.toMap();
    const QVariant data = dict.value(kDataKey);
    std::optional<ICCProfile> profile;
    // Embedded bytes win over the name beside them. If they cannot be read the entry fails, with
    // no second try by name.
    if (data.typeId() == QMetaType::QByteArray) {
        profile = ICCProfile::fromData(data.toByteArray(), error);
        if (!profile)
            return std::nullopt;
    } else if (dict.value(kNameKey).typeId() == QMetaType::QString) {
        profile = offeredNamed(dict.value(kNameKey).toString(), model);
        if (!profile)
            return fail(QStringLiteral("No profile named \"%1\" is installed.")
                            .arg(dict.value(kNameKey).toString()));
    } else {
        return fail(QStringLiteral("The entry \"%1\" names no profile.").arg(key));
    }
    // This matters for embedded bytes, which may hold any of the three models; the lookup by name
    // has already filtered by model.
    if (profile->model() != model)
        return fail(QStringLiteral("The profile \"%1\" is not of the right kind for \"%2\".")
                        .arg(profile->name(), key));
    return profile;
}

// The first part that fails ends the reading, and no partial profile is returned. An empty
// dictionary is valid and gives the working spaces.
Ref<KAColorProfile> readArchive(const QVariant& plist, int depth, KMError* error)
{
    auto fail = [error](const QString& reason) {
        setError(error, KMError(KMErrorDomain, 1,
                                QStringLiteral("The colour profile could not be read."), reason));
        return Ref<KAColorProfile>();
    };
    if (plist.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("The colour profile is not a dictionary."));
    const QVariantMap archive = plist.toMap();
    if (archive.contains(kProfilesKey)) {
        if (depth >= kMaxCompositeDepth)
            return fail(QStringLiteral("The colour profile nests too deeply."));
        const QVariant members = archive.value(kProfilesKey);
        // A composite without members would have an empty chain for every model and convert
        // nothing, so an empty list is an error.
        if (members.typeId() != QMetaType::QVariantList || members.toList().isEmpty())
            return fail(QStringLiteral("The combined colour profile lists no profiles."));
        QList<Ref<KAColorProfile>> profiles;
        for (const QVariant& member : members.toList()) {
            Ref<KAColorProfile> p = readArchive(member, depth + 1, error);
            if (!p)
                return {};
            profiles.append(p);
        }
        return Ref<KAColorProfile>(new KACompositeColorProfile(profiles));
    }
    const auto rgb = readSlot(archive, kRGBKey, ICCProfile::Model::RGB, error);
    if (!rgb)
        return {};
    const auto gray = readSlot(archive, kGrayKey, ICCProfile::Model::Gray, error);
    if (!gray)
        return {};
    std::optional<ICCProfile> cmyk;
    // CMYK is the one optional slot. With neither an entry nor a working CMYK space it stays empty
    // and the profile is still valid, but an entry that is present must be readable.
    if (archive.contains(kCMYKKey) || ICCProfile::workingCMYK()) {
        cmyk = readSlot(archive, kCMYKKey, ICCProfile::Model::CMYK, error);
        if (!cmyk)
            return {};
    }
    return Ref<KAColorProfile>(new KAColorProfile(*rgb, cmyk, *gray));
}

} // namespace KAColorProfileDetail

// RGB and grey are always filled here, which is why the methods of this class dereference them
// unchecked. A composite uses the default constructor and leaves all three empty, so any virtual
// method that reads these fields must be overridden there.
KAColorProfile::KAColorProfile(ICCProfile rgb, std::optional<ICCProfile> cmyk, ICCProfile gray)
    : m_rgb(std::move(rgb)), m_cmyk(std::move(cmyk)), m_gray(std::move(gray))
{
}

Ref<KAColorProfile> KAColorProfile::defaultDocumentProfile()
{
    return Ref<KAColorProfile>(new KAColorProfile(ICCProfile::sRGB(), ICCProfile::workingCMYK(),
                                                  ICCProfile::genericGray()));
}

Ref<KAColorProfile> KAColorProfile::defaultDisplayProfile() { return defaultDocumentProfile(); }
Ref<KAColorProfile> KAColorProfile::defaultProofProfile() { return defaultDocumentProfile(); }

QStringList KAColorProfile::rgbProfileNames()
{
    return KAColorProfileDetail::namesOf(ICCProfile::Model::RGB);
}

QStringList KAColorProfile::cmykProfileNames()
{
    return KAColorProfileDetail::namesOf(ICCProfile::Model::CMYK);
}

QStringList KAColorProfile::grayProfileNames()
{
    return KAColorProfileDetail::namesOf(ICCProfile::Model::Gray);
}

QStringList KAColorProfile::proofingDeviceProfileNames()
{
    QStringList names = cmykProfileNames();
    const Ref<KAColorProfile> working = defaultProofProfile();
    names.removeAll(working->cmykName());
    return names;
}

Ref<KAColorProfile> KAColorProfile::proofProfileForDeviceProfileName(const QString& deviceName)
{
    // Refuses names of other models and the working CMYK profile's own name. The RGB and grey
    // names used below always resolve, because those working spaces head the offered list.
    if (!proofingDeviceProfileNames().contains(deviceName))
        return {};
    const Ref<KAColorProfile> working = defaultProofProfile();
    return colorProfileWithRGBNamed(working->rgbName(), deviceName, working->grayName());
}

Ref<KAColorProfile> KAColorProfile::colorProfileWithRGBNamed(const QString& rgbName,
                                                             const QString& cmykName,
                                                             const QString& grayName)
{
    const auto rgb = KAColorProfileDetail::offeredNamed(rgbName, ICCProfile::Model::RGB);
    const auto cmyk = KAColorProfileDetail::offeredNamed(cmykName, ICCProfile::Model::CMYK);
    const auto gray = KAColorProfileDetail::offeredNamed(grayName, ICCProfile::Model::Gray);
    // All three names must resolve, CMYK included, although the constructor accepts a profile
    // without one.
    if (!rgb || !cmyk || !gray)
        return {};
    return Ref<KAColorProfile>(new KAColorProfile(*rgb, cmyk, *gray));
}

QVariantMap KAColorProfile::propertyListRepresentation() const
{
    QVariantMap archive;
    archive.insert(KAColorProfileDetail::kRGBKey, KAColorProfileDetail::slotArchive(*m_rgb));
    archive.insert(KAColorProfileDetail::kGrayKey, KAColorProfileDetail::slotArchive(*m_gray));
    if (m_cmyk)
        archive.insert(KAColorProfileDetail::kCMYKKey, KAColorProfileDetail::slotArchive(*m_cmyk));
    return archive;
}

Ref<KAColorProfile>
KAColorProfile::colorProfileFromPropertyListRepresentation(const QVariant& plist, KMError* error)
{
    return KAColorProfileDetail::readArchive(plist, 0, error);
}

// A composite never equals a plain profile, even with a single member, and its own override
// refuses plain ones likewise. Two absent CMYK profiles compare equal; one absent and one present
// do not.
bool KAColorProfile::isEqualToProfile(const KAColorProfile* other) const
{
    if (!other || dynamic_cast<const KACompositeColorProfile*>(other))
        return false;
    return m_rgb == other->m_rgb && m_cmyk == other->m_cmyk && m_gray == other->m_gray;
}

Ref<KAColorProfile> KAColorProfile::copy() const
{
    return Ref<KAColorProfile>(new KAColorProfile(*m_rgb, m_cmyk, *m_gray));
}

QString KAColorProfile::rgbName() const { return m_rgb->name(); }
QString KAColorProfile::cmykName() const { return m_cmyk ? m_cmyk->name() : QString(); }
QString KAColorProfile::grayName() const { return m_gray->name(); }

std::vector<ICCProfile> KAColorProfile::chainForModel(Color::ColorSpaceModel model) const
{
    switch (model) {
    case Color::ColorSpaceModel::RGB: return {*m_rgb};
    case Color::ColorSpaceModel::Gray: return {*m_gray};
    case Color::ColorSpaceModel::CMYK:
        if (m_cmyk)
            return {*m_cmyk};
        return {};
    case Color::ColorSpaceModel::Pattern:
    case Color::ColorSpaceModel::Unknown: break;
    }
    return {};
}

Color KAColorProfile::convertColor(const Color& color, const KAColorProfile* from,
                                   const KAColorProfile* to)
{
    // The null tests must precede the comparison, which calls through from. Equal profiles return
    // early, so the colour is not rounded by a needless conversion.
    if (!from || !to || from->isEqualToProfile(to))
        return color;
    // Patterns have to be handled before the chains are built: their model has an empty chain, so
    // they would come back unconverted.
    if (color.colorSpace() == Color::ColorSpace::Pattern)
        return Color::colorWithPatternImage(convertImage(color.patternImage(), from, to));
    std::vector<ICCProfile> chain = from->chainForModel(color.colorSpaceModel());
    const std::vector<ICCProfile> target = to->chainForModel(color.colorSpaceModel());
    // One side alone can be empty, for instance for a CMYK colour when only one profile has a CMYK
    // slot. Half a chain has no proper start or end, so the colour is kept.
    if (chain.empty() || target.empty())
        return color;
    chain.insert(chain.end(), target.begin(), target.end());
    const std::optional<Color> converted = ICCProfile::convertColor(color, chain);
    if (!converted)
        return color;
    // The chain ends in calibrated RGB or white, or device CMYK, so the result is brought back to
    // the space the colour came in. If that fails, the converted colour is returned in the space
    // it has.
    return converted->colorUsingColorSpace(color.colorSpace()).value_or(*converted);
}

QImage KAColorProfile::convertImage(const QImage& image, const KAColorProfile* from,
                                    const KAColorProfile* to)
{
    if (!from || !to || from->isEqualToProfile(to) || image.isNull())
        return image;
    // Only the 8-bit greyscale format counts as grey; other formats, 16-bit grey included, take
    // the RGB profiles.
    const Color::ColorSpaceModel model = image.format() == QImage::Format_Grayscale8
                                             ? Color::ColorSpaceModel::Gray
                                             : Color::ColorSpaceModel::RGB;
    std::vector<ICCProfile> chain = from->chainForModel(model);
    const std::vector<ICCProfile> target = to->chainForModel(model);
    chain.insert(chain.end(), target.begin(), target.end());
    // The converter works in place, so it gets its own QImage; when it refuses the chain, the
    // original is returned.
    QImage converted = image;
    if (!ICCProfile::convertImage(converted, chain))
        return image;
    return converted;
}

// Members must not be null, as the methods call through them unchecked. Order matters: the first
// is the starting profile and the later ones are applied after it.
KACompositeColorProfile::KACompositeColorProfile(QList<Ref<KAColorProfile>> profiles)
    : m_profiles(std::move(profiles))
{
}

QVariantMap KACompositeColorProfile::propertyListRepresentation() const
{
    QVariantList members;
    for (const Ref<KAColorProfile>& p : m_profiles)
        members.append(p->propertyListRepresentation());
    return {{KAColorProfileDetail::kProfilesKey, members}};
}

bool KACompositeColorProfile::isEqualToProfile(const KAColorProfile* other) const
{
    const auto* composite = dynamic_cast<const KACompositeColorProfile*>(other);
    if (!composite || composite->m_profiles.size() != m_profiles.size())
        return false;
    // The size check above keeps i inside both lists. The call is virtual, so nested composites
    // compare by their own members.
    for (qsizetype i = 0; i < m_profiles.size(); ++i)
        if (!m_profiles[i]->isEqualToProfile(composite->m_profiles[i].get()))
            return false;
    return true;
}

// Members are copied as well, so the two composites share no profile objects.
Ref<KAColorProfile> KACompositeColorProfile::copy() const
{
    QList<Ref<KAColorProfile>> copies;
    for (const Ref<KAColorProfile>& p : m_profiles)
        copies.append(p->copy());
    return Ref<KAColorProfile>(new KACompositeColorProfile(copies));
}

namespace KAColorProfileDetail {

// The call through the member pointer is still virtual, so a nested composite gives its own joined
// names. A member without a CMYK profile leaves an empty part: if only the second of two has one,
// the result is " + " followed by its name.
QString joinedNames(const QList<Ref<KAColorProfile>>& profiles,
                    QString (KAColorProfile::*name)() const)
{
    QStringList names;
    for (const Ref<KAColorProfile>& p : profiles)
        names << (p.get()->*name)();
    return names.join(kCompositeNameSeparator);
}

} // namespace KAColorProfileDetail

QString KACompositeColorProfile::rgbName() const
{
    return KAColorProfileDetail::joinedNames(m_profiles, &KAColorProfile::rgbName);
}

QString KACompositeColorProfile::cmykName() const
{
    return KAColorProfileDetail::joinedNames(m_profiles, &KAColorProfile::cmykName);
}

QString KACompositeColorProfile::grayName() const
{
    return KAColorProfileDetail::joinedNames(m_profiles, &KAColorProfile::grayName);
}

std::vector<ICCProfile> KACompositeColorProfile::chainForModel(Color::ColorSpaceModel model) const
{
    // Every member after the first is a printing condition that RGB and grey colours pass
    // through: out to its CMYK space and back, so the result shows that gamut.
    std::vector<ICCProfile> chain;
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        // For a document and a proofing profile, an RGB colour gets three steps: document RGB,
        // proof CMYK, proof RGB. Converting to a display then adds a fourth, the display's RGB. A
        // CMYK colour skips this branch, since the member's CMYK profile is added below and would
        // otherwise appear twice.
        if (i > 0 && model != Color::ColorSpaceModel::CMYK) {
            const std::vector<ICCProfile> press =
                m_profiles[i]->chainForModel(Color::ColorSpaceModel::CMYK);
            chain.insert(chain.end(), press.begin(), press.end());
        }
        // Ending each member in the colour's own model lets the next member, or the target, take
        // over from there. A member with no profile for the model adds nothing.
        const std::vector<ICCProfile> part = m_profiles[i]->chainForModel(model);
        chain.insert(chain.end(), part.begin(), part.end());
    }
    return chain;
}
