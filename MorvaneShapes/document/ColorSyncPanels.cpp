/*
 * Decides what happens to a document's colour profile when it is missing or differs from the
 * default one. Each question first goes through the preferences and returns at once if they settle
 * it; otherwise it fills a Panel with texts and profile names and passes it to the runner, whose
 * number becomes the answer. The runner is the Qt dialog unless another was set. All callers share
 * one instance, so a replaced runner applies to every later question.
 */
#include "document/ColorSyncPanels.h"

#include "MorvaneShapes.h"

#include "ColorSync/KAColorProfile.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

const QString ColorSyncPanels::kColorSyncEnabledKey = QStringLiteral("ColorSyncEnabled");
const QString ColorSyncPanels::kAskAboutProfileMismatchesKey = QStringLiteral("AskAboutProfileMismatches");
const QString ColorSyncPanels::kConvertProfilesAutomaticallyKey = QStringLiteral("ConvertProfilesAutomatically");

namespace ColorSyncPanelsDetail {


bool preference(const QString& key)
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(key);
}

} // namespace ColorSyncPanelsDetail

ColorSyncPanels::ColorSyncPanels() : m_runner(&ColorSyncPanels::runDialog) {}

ColorSyncPanels& ColorSyncPanels::sharedColorSyncPanels()
{
    // Built at the first call and kept until the program ends.
    static ColorSyncPanels panels;
    return panels;
}

void ColorSyncPanels::setRunner(Runner runner)
{
    // An empty runner restores the dialog. m_runner thus always holds something callable; calling
    // an empty std::function would throw.
    m_runner = runner ? std::move(runner) : Runner(&ColorSyncPanels::runDialog);
}

int ColorSyncPanels::convertMismatchedProfile(const KAColorProfile* stored, const QString& documentName)
{
    using namespace ColorSyncPanelsDetail;
    // With colour management off, neither profile is compared and no panel appears.
    if (!preference(kColorSyncEnabledKey))
        return DoNothing;
    const Ref<KAColorProfile> working = KAColorProfile::defaultDocumentProfile();
    // A null stored profile counts as different and goes on to the preferences; if a panel is
    // shown, its embedded names stay empty.
    if (stored && stored->isEqualToProfile(working.get()))
        return KeepStoredProfile;
    // Without asking, the third preference decides alone: on gives 1 (convert), off gives 2
    // (keep).
    if (!preference(kAskAboutProfileMismatchesKey))
        return preference(kConvertProfilesAutomaticallyKey) ? ConvertToDefault : KeepStoredProfile;
    Panel panel;
    panel.kind = Kind::Mismatch;
    // The name is filled in after translation, so a translated text must keep the %1.
    panel.message = MorvaneLocalizedString(QStringLiteral("The document \u201c%1\u201d has a color profile that differs from the working profile.")).arg(documentName);
    if (stored) {
        panel.embeddedRGB = stored->rgbName();
        panel.embeddedCMYK = stored->cmykName();
        panel.embeddedGray = stored->grayName();
    }
    panel.workingRGB = working->rgbName();
    panel.workingCMYK = working->cmykName();
    panel.workingGray = working->grayName();
    return m_runner(panel);
}

int ColorSyncPanels::assignMissingProfileForDocumentNamed(const std::optional<QString>& documentName)
{
    using namespace ColorSyncPanelsDetail;
    if (!preference(kColorSyncEnabledKey))
        return 0;
    // This test must come before the message is built, which reads the optional name. An untitled
    // document gets 1 (assign) even when asking is turned on.
    if (!documentName || !preference(kAskAboutProfileMismatchesKey))
        return 1;
    const Ref<KAColorProfile> working = KAColorProfile::defaultDocumentProfile();
    Panel panel;
    panel.kind = Kind::Missing;
    panel.message = MorvaneLocalizedString(QStringLiteral("The document \u201c%1\u201d has no color profile.")).arg(*documentName);
    panel.workingRGB = working->rgbName();
    panel.workingCMYK = working->cmykName();
    panel.workingGray = working->grayName();
    return m_runner(panel);
}

int ColorSyncPanels::runDialog(const Panel& panel)
{
    using namespace ColorSyncPanelsDetail;
    // The dialog lives on the stack and becomes the parent of the widgets placed in its layouts,
    // so they are deleted with it and need no delete here.
    QDialog dialog;
    dialog.setWindowTitle(MorvaneLocalizedString(panel.kind == Kind::Mismatch ? QStringLiteral("Color Profile Mismatch")
                                                                 : QStringLiteral("Missing Color Profile")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(panel.message);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* names = new QFormLayout;
    // The embedded names are filled for a mismatch only, so the missing-profile panel leaves these
    // rows out.
    if (panel.kind == Kind::Mismatch) {
        names->addRow(MorvaneLocalizedString(QStringLiteral("Embedded RGB:")), new QLabel(panel.embeddedRGB));
        names->addRow(MorvaneLocalizedString(QStringLiteral("Embedded CMYK:")), new QLabel(panel.embeddedCMYK));
        names->addRow(MorvaneLocalizedString(QStringLiteral("Embedded Gray:")), new QLabel(panel.embeddedGray));
    }
    names->addRow(MorvaneLocalizedString(QStringLiteral("Working RGB:")), new QLabel(panel.workingRGB));
    names->addRow(MorvaneLocalizedString(QStringLiteral("Working CMYK:")), new QLabel(panel.workingCMYK));
    names->addRow(MorvaneLocalizedString(QStringLiteral("Working Gray:")), new QLabel(panel.workingGray));
    layout->addLayout(names);
    // The buttons carry the tags the callers act on.
    QButtonGroup choices;
    // The tag given here is the number the question returns, so it must match MismatchAnswer or
    // the 1 and 0 of the missing-profile question. Each kind of panel passes true for exactly one
    // choice.
    const auto addChoice = [&](const QString& text, int tag, bool checked) {
        auto* button = new QRadioButton(MorvaneLocalizedString(text));
        button->setChecked(checked);
        choices.addButton(button, tag);
        layout->addWidget(button);
    };
    if (panel.kind == Kind::Mismatch) {
        addChoice(QStringLiteral("Use the embedded profile"), KeepStoredProfile, true);
        addChoice(QStringLiteral("Convert the document's colors to the working profile"), ConvertToDefault, false);
        addChoice(QStringLiteral("Discard the embedded profile"), DoNothing, false);
    } else {
        addChoice(QStringLiteral("Assign the working profile"), 1, true);
        addChoice(QStringLiteral("Leave the document without a profile"), 0, false);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Blocks until the panel closes. The result is not used, so closing it with Escape also
    // answers with the checked choice: 2 for an untouched mismatch panel, 1 for an untouched
    // missing-profile panel.
    dialog.exec();
    // A button group is exclusive by default and one button starts checked, so this does not give
    // -1, the value for no selection.
    return choices.checkedId();
}
