#pragma once
// The questions asked when an opened document's colour profile differs from the default
// document profile, or when it has none: answered from the colour-management preferences, or
// by the user in a modal panel.
#include "KytoFoundation/Ref.h"

#include <QString>
#include <functional>
#include <optional>

class KAColorProfile;

class ColorSyncPanels {
public:
    // Answers of the mismatch question.
    enum MismatchAnswer { DoNothing = 0, ConvertToDefault = 1, KeepStoredProfile = 2 };

    // What a panel shows: the message and the profile names, embedded (mismatch only) and
    // working, each as RGB, CMYK and gray.
    enum class Kind { Mismatch, Missing };
    struct Panel {
        Kind kind = Kind::Mismatch;
        QString message;
        QString embeddedRGB, embeddedCMYK, embeddedGray;
        QString workingRGB, workingCMYK, workingGray;
    };
    // Shows a panel modally and answers the chosen button's tag (mismatch: 1 convert, 2 keep,
    // 0 nothing; missing: non-zero to assign the default profile).
    using Runner = std::function<int(const Panel&)>;

    static ColorSyncPanels& sharedColorSyncPanels();
    // The runner panels are shown through; the Qt dialog unless replaced (tests script it).
    void setRunner(Runner runner);

    int convertMismatchedProfile(const KAColorProfile* stored, const QString& documentName);
    // documentName absent for an untitled document, which is given the profile without asking.
    int assignMissingProfileForDocumentNamed(const std::optional<QString>& documentName);

    static const QString kColorSyncEnabledKey;          // "ColorSyncEnabled"
    static const QString kAskAboutProfileMismatchesKey; // "AskAboutProfileMismatches"
    static const QString kConvertProfilesAutomaticallyKey; // "ConvertProfilesAutomatically"

private:
    ColorSyncPanels();
    static int runDialog(const Panel& panel);

    Runner m_runner;
};
