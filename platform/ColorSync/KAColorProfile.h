#pragma once
// A document's colour profile: one ICC profile for each colour model (RGB, CMYK, grey). Colours
// and images move between two such profiles model by model; archives keep it as a dictionary.
#include "AppKit/Color.h"
#include "ColorSync/ICCProfile.h"
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

// Posted when the default document profile changes; this platform's default is fixed, so it is
// never posted, but observers may register for it.
extern const QString DefaultDocumentColorProfileDidChangeNotification;

class KAColorProfile : public KFObject {
public:
    // Without a CMYK profile, CMYK colours pass through conversions unchanged.
    KAColorProfile(ICCProfile rgb, std::optional<ICCProfile> cmyk, ICCProfile gray);

    // sRGB, the working CMYK space and Generic Gray (gamma 2.2). A new object at every call.
    static Ref<KAColorProfile> defaultDocumentProfile();
    // What the screen shows: taken to be sRGB, with the working CMYK and grey spaces.
    static Ref<KAColorProfile> defaultDisplayProfile();
    // The printing condition simulated by soft proofing: the working spaces.
    static Ref<KAColorProfile> defaultProofProfile();

    // Names of the profiles of each model this machine offers: the working spaces, then the ICC
    // files of the system's and the user's colour folders, each name once.
    static QStringList rgbProfileNames();
    static QStringList cmykProfileNames();
    static QStringList grayProfileNames();
    // The printing and proofing devices: the offered CMYK profiles other than the working one.
    static QStringList proofingDeviceProfileNames();
    // The profile that simulates the device: the working RGB and grey spaces with the device's
    // CMYK profile; empty when the device is not offered.
    static Ref<KAColorProfile> proofProfileForDeviceProfileName(const QString& deviceName);
    // The working spaces, as the proofing profile of "no particular device".
    static Ref<KAColorProfile> workingCMYKProfile() { return defaultProofProfile(); }
    // The profile made of the named ones; empty when a name is not offered.
    static Ref<KAColorProfile> colorProfileWithRGBNamed(const QString& rgbName,
                                                        const QString& cmykName,
                                                        const QString& grayName);

    // The archive: {"rgb", "cmyk", "gray"} each a dictionary with "name" and, unless it is a
    // working space, "data" (the ICC bytes); a composite is {"profiles": [archive, ...]}.
    virtual QVariantMap propertyListRepresentation() const;
    // Empty, with *error filled, when the dictionary is not such an archive or holds a profile
    // that cannot be read or is of the wrong model.
    static Ref<KAColorProfile> colorProfileFromPropertyListRepresentation(const QVariant& plist,
                                                                         KMError* error = nullptr);

    // The same ICC profiles, model by model (composites: the same members in the same order).
    virtual bool isEqualToProfile(const KAColorProfile* other) const;
    virtual Ref<KAColorProfile> copy() const;

    virtual QString rgbName() const;
    virtual QString cmykName() const;
    virtual QString grayName() const;

    // The ICC profiles a colour of the model passes through, in order.
    virtual std::vector<ICCProfile> chainForModel(Color::ColorSpaceModel model) const;

    // The colour as profile to shows what it showed under profile from; it keeps its colour
    // space and alpha. Named colours, and everything when a profile is missing or the two are
    // equal, come back unchanged; pattern images are converted pixel by pixel.
    static Color convertColor(const Color& color, const KAColorProfile* from,
                              const KAColorProfile* to);
    // The image's pixels converted between the profiles' RGB (grey images: grey) profiles.
    static QImage convertImage(const QImage& image, const KAColorProfile* from,
                               const KAColorProfile* to);

protected:
    KAColorProfile() = default;

private:
    std::optional<ICCProfile> m_rgb;
    std::optional<ICCProfile> m_cmyk;
    std::optional<ICCProfile> m_gray;
};

// Profiles applied one after another, as soft proofing does: the document's profile followed by
// the proofing profile. Converting from it passes a colour through every member in turn, RGB and
// grey colours also through each later member's CMYK space (the press it simulates).
class KACompositeColorProfile : public KAColorProfile {
public:
    explicit KACompositeColorProfile(QList<Ref<KAColorProfile>> profiles);

    const QList<Ref<KAColorProfile>>& profiles() const { return m_profiles; }

    QVariantMap propertyListRepresentation() const override;
    bool isEqualToProfile(const KAColorProfile* other) const override;
    Ref<KAColorProfile> copy() const override;
    QString rgbName() const override;
    QString cmykName() const override;
    QString grayName() const override;
    std::vector<ICCProfile> chainForModel(Color::ColorSpaceModel model) const override;

private:
    QList<Ref<KAColorProfile>> m_profiles;
};
