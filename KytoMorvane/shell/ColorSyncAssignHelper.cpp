/*
 * Offers a two-way radio choice above three profile pop-ups, and on OK gives the document either
 * the chosen profile or an empty one. The factory builds and shows the sheet in one step; OK and
 * Cancel both end in the base class's cancel(), which schedules the controller's deletion, so
 * callers must not hold the returned pointer beyond that.
 */
#include "shell/ColorSyncAssignHelper.h"

#include "shell/KytoMorvaneBundle.h"

#include "ColorSync/KAColorProfile.h"
#include "document/GraphDocument.h"

#include <QComboBox>
#include <QFormLayout>
#include <QRadioButton>

ColorSyncAssignHelper* ColorSyncAssignHelper::assignProfileForDocument(GraphDocument* document, QWidget* window)
{
    auto* helper = new ColorSyncAssignHelper(document, window);
    helper->begin();
    return helper;
}

ColorSyncAssignHelper::ColorSyncAssignHelper(GraphDocument* document, QWidget* window)
    : ColorSyncSheet(document, window, KMLocalizedString(QStringLiteral("Assign Profile")))
{
    // Both radio buttons have the dialog as parent, which makes them exclude each other; this-> is
    // needed because the parameter window hides the accessor.
    m_none = new QRadioButton(KMLocalizedString(QStringLiteral("Don\u2019t color manage this document")), this->window());
    m_profile = new QRadioButton(KMLocalizedString(QStringLiteral("Profile:")), this->window());
    form()->addRow(m_none);
    form()->addRow(m_profile);
    // Without a profile the pop-ups still need starting names, so they take the defaults while the
    // first radio button stays checked.
    const Ref<KAColorProfile> taken = document->colorProfile() ? Ref<KAColorProfile>(document->colorProfile())
                                                               : KAColorProfile::defaultDocumentProfile();
    (document->colorProfile() ? m_profile : m_none)->setChecked(true);
    m_popUps = addProfilePopUps(*taken);
}

int ColorSyncAssignHelper::selectedTag() const
{
    return m_profile->isChecked() ? 1 : 0;
}

void ColorSyncAssignHelper::selectTag(int tag)
{
    (tag ? m_profile : m_none)->setChecked(true);
}

void ColorSyncAssignHelper::ok()
{
    if (selectedTag() != 0) {
        const Ref<KAColorProfile> profile = chosenProfile(m_popUps);
        // A name the system no longer offers leaves the document as it was.
        if (profile)
            document()->assignColorProfile(profile);
    } else {
        document()->assignColorProfile({});
    }
    cancel();
}
