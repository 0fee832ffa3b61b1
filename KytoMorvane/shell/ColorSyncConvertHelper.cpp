/*
 * Shows the names of the document's current profiles as plain labels above three destination
 * pop-ups, and on OK converts the document to the profile the pop-ups name. Construction, showing
 * and ending follow the base class, so the returned controller is gone soon after OK or Cancel.
 */
#include "shell/ColorSyncConvertHelper.h"

#include "shell/KytoMorvaneBundle.h"

#include "ColorSync/KAColorProfile.h"
#include "document/GraphDocument.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

ColorSyncConvertHelper* ColorSyncConvertHelper::convertProfileForDocument(GraphDocument* document, QWidget* window)
{
    auto* helper = new ColorSyncConvertHelper(document, window);
    helper->begin();
    return helper;
}

ColorSyncConvertHelper::ColorSyncConvertHelper(GraphDocument* document, QWidget* window)
    : ColorSyncSheet(document, window, KMLocalizedString(QStringLiteral("Convert to Profile")))
{
    // Read once here: the labels keep these names while the sheet is open.
    const KAColorProfile* current = document->colorProfile();
    m_sourceRGB = new QLabel(current ? current->rgbName() : QString(), this->window());
    m_sourceCMYK = new QLabel(current ? current->cmykName() : QString(), this->window());
    m_sourceGray = new QLabel(current ? current->grayName() : QString(), this->window());
    form()->addRow(KMLocalizedString(QStringLiteral("Source RGB:")), m_sourceRGB);
    form()->addRow(KMLocalizedString(QStringLiteral("Source CMYK:")), m_sourceCMYK);
    form()->addRow(KMLocalizedString(QStringLiteral("Source Gray:")), m_sourceGray);
    // The destination starts at the default document profile, not at the document's current one.
    m_popUps = addProfilePopUps(*KAColorProfile::defaultDocumentProfile());
}

void ColorSyncConvertHelper::ok()
{
    const Ref<KAColorProfile> profile = chosenProfile(m_popUps);
    // A name the system no longer offers converts nothing.
    if (profile)
        document()->convertToColorProfile(profile);
    // Comes last and runs whether or not a profile was found, so OK always ends the sheet.
    cancel();
}
