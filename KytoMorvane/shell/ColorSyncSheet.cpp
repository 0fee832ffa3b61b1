/*
 * Builds the dialog, routes its buttons to the virtual ok() and to cancel(), and ties the dialog's
 * life to the controller's. Subclasses add their rows during construction and then call begin();
 * each ok() must finish with cancel(), which hides the dialog and schedules deletion.
 */
#include "shell/ColorSyncSheet.h"

#include "shell/KytoMorvaneBundle.h"

#include "ColorSync/KAColorProfile.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

ColorSyncSheet::ColorSyncSheet(GraphDocument* document, QWidget* parentWindow, const QString& title)
    : m_document(document), m_window(new QDialog(parentWindow))
{
    m_window->setWindowTitle(title);
    // The destructor deletes the dialog, so closing it must not.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(m_window);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_window);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancel(); });
}

ColorSyncSheet::~ColorSyncSheet()
{
    // The parent window may have destroyed the dialog already; the QPointer is then null and the
    // delete does nothing.
    delete m_window;
}

ColorSyncSheet::ProfilePopUps ColorSyncSheet::addProfilePopUps(const KAColorProfile& selected)
{
    const auto add = [this](const QString& label, const QStringList& names, const QString& name) {
        auto* popUp = new QComboBox(m_window);
        popUp->addItems(names);
        const qsizetype index = names.indexOf(name);
        // A missing name gives -1, which becomes 0; a name found at 2 selects 2.
        popUp->setCurrentIndex(index < 0 ? 0 : int(index));
        m_form->addRow(label, popUp);
        return popUp;
    };
    // Braced initializers run left to right, which fixes the row order as RGB, CMYK, Gray.
    return {add(KMLocalizedString(QStringLiteral("RGB:")), KAColorProfile::rgbProfileNames(), selected.rgbName()),
            add(KMLocalizedString(QStringLiteral("CMYK:")), KAColorProfile::cmykProfileNames(), selected.cmykName()),
            add(KMLocalizedString(QStringLiteral("Gray:")), KAColorProfile::grayProfileNames(), selected.grayName())};
}

Ref<KAColorProfile> ColorSyncSheet::chosenProfile(const ProfilePopUps& popUps)
{
    return KAColorProfile::colorProfileWithRGBNamed(popUps.rgb->currentText(), popUps.cmyk->currentText(), popUps.gray->currentText());
}

void ColorSyncSheet::begin()
{
    m_window->setWindowModality(m_window->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // Returns at once, so the outcome arrives later through the button signals.
    m_window->open();
}

void ColorSyncSheet::cancel()
{
    // Makes a repeated call harmless.
    if (m_ended)
        return;
    m_ended = true;
    if (m_window)
        m_window->hide();
    // Deferred because the call usually comes from a signal of a button that the destructor
    // deletes.
    deleteLater();
}
