/*
 * Runs the window that picks the template for a new document and that sets or clears the default
 * template. Three entry points lead into show, which builds the window once, reloads the
 * templates, fills the category list, then the tiles, and finally shows or hides controls to suit
 * the form. The category list and the tiles both work from m_resources, so it has to be loaded
 * before either is filled. The actions work on whatever selectedReference returns at that moment.
 * A flag and a file path in the preferences carry the default template, and a third entry
 * remembers the category row.
 */
#include "stencils/KMTemplatePicker.h"

#include "stencils/KMCustomReference.h"
#include "stencils/KMResourceChooser.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMSelectableTemplateView.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "shell/MorvaneAppDelegate.h"

#include "document/KMTemplateReference.h"

#include "KytoAppKit/KAApplicationAdditions.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace KMTemplatePickerDetail {

// Preference key for a row index, not a category name, so the remembered choice follows the
// position when the categories change.
const QString kLastTemplateCategoryRow = QStringLiteral("LastTemplateCategoryRow");
constexpr QSize kWindowSize{760, 520};    // points
constexpr QSize kBlankPageSize{99, 128};  // points, a letter page at preview size
constexpr qreal kBlankPageFold = 16;      // points

// The picker's window: its close button is the picker's to allow.
class PickerWindow : public QWidget {
public:
    explicit PickerWindow(KMTemplatePicker& picker) : QWidget(nullptr, Qt::Tool), m_picker(picker) {}

protected:
    // The event is ignored in every case, because Qt would otherwise hide the window itself and
    // bypass cancelAction. Passing the window as sender makes this count as a cancel by the user,
    // which includes the check for quitting. In the forms without a close button a close request
    // does nothing.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (m_picker.isCloseButtonEnabled())
            m_picker.cancelAction(this);
    }

private:
    KMTemplatePicker& m_picker;
};

KFPreferenceWrapper& preferences()
{
    return KFPreferenceWrapper::sharedPreferenceWrapper();
}

} // namespace KMTemplatePickerDetail

using namespace KMTemplatePickerDetail;

KMTemplatePicker& KMTemplatePicker::sharedTemplatePicker()
{
    static KMTemplatePicker* picker = new KMTemplatePicker; // lives until the process ends
    return *picker;
}

KMTemplatePicker::KMTemplatePicker() = default;

bool KMTemplatePicker::isVisible() const
{
    return m_window && m_window->isVisible();
}

void KMTemplatePicker::loadWindow()
{
    // show calls this each time, so a second call must not build a second set of controls.
    if (m_window)
        return;
    m_window = new PickerWindow(*this);
    m_window->resize(kWindowSize);
    auto* rows = new QVBoxLayout(m_window);

    // The callback looks up m_sourceList only when it runs, so the two assignments below have to
    // come before the first row change.
    const KMResourceChooser::ListAndTiles made =
        KMResourceChooser::addListAndTiles(rows, m_window, this, this, [this] { sourceListAction(m_sourceList); });
    m_sourceList = made.sourceList;
    m_templateView = made.matrix;

    m_windowAppearsText = new QLabel(
        KMLocalizedString(QStringLiteral("This window appears when you make a new document. Choose a template, or check the box "
                                         "below to start every new document from the chosen one.")),
        m_window);
    m_noDefaultText = new QLabel(KMLocalizedString(QStringLiteral("No default template: new documents ask for a template.")), m_window);
    m_defaultTemplateText = new QLabel(m_window);
    for (QLabel* text : {m_windowAppearsText, m_noDefaultText, m_defaultTemplateText}) {
        text->setWordWrap(true);
        rows->addWidget(text);
    }

    auto* buttons = new QHBoxLayout;
    // Binds a button to one of the action methods and hands on the sender. Call order matters for
    // the layout: the stretch added below separates the buttons before it from the check box,
    // Cancel and Choose.
    const auto button = [this, buttons](const char* title, void (KMTemplatePicker::*action)(QObject*)) {
        return KMResourceChooser::addButton(buttons, m_window, this, title, [this, action](QObject* sender) { (this->*action)(sender); });
    };
    m_helpButton = button("Help", &KMTemplatePicker::helpButtonAction);
    m_openExistingButton = button("Open Existing\u2026", &KMTemplatePicker::openExistingAction);
    m_makeDefaultButton = button("Make Default", &KMTemplatePicker::makeDefaultAction);
    m_unsetDefaultButton = button("Unset Default", &KMTemplatePicker::unsetDefaultAction);
    m_editTemplateButton = button("Edit Template", &KMTemplatePicker::editTemplateAction);
    m_customizeButton = button("Customize\u2026", &KMTemplatePicker::customizeAction);
    buttons->addStretch(1);
    m_dontShowThisPanel = new QCheckBox(KMLocalizedString(QStringLiteral("Always use this template")), m_window);
    buttons->addWidget(m_dontShowThisPanel);
    m_cancelButton = button("Cancel", &KMTemplatePicker::cancelAction);
    // Qt does not fire the shortcut of a hidden button, so Escape cancels only in the forms that
    // show Cancel, not in the Template Chooser.
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    m_chooseButton = button("Choose", &KMTemplatePicker::okayAction);
    // Qt gives a default button its Return key handling only inside a QDialog. This window is a
    // plain QWidget, hence the separate action below.
    m_chooseButton->setDefault(true);
    // Return and Enter choose, as the default button of a panel does.
    auto* choose = new QAction(m_window);
    choose->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    QObject::connect(choose, &QAction::triggered, this, [this] { okayAction(m_chooseButton); });
    // An action's shortcuts work only once the action belongs to a widget.
    m_window->addAction(choose);
    rows->addLayout(buttons);
}

void KMTemplatePicker::runModalNewDocumentPanel(QObject*)
{
    show(Form::NewDocument);
}

void KMTemplatePicker::runModelOpenUntitled()
{
    show(Form::OpenUntitled);
}

void KMTemplatePicker::runModalTemplateChooserPanel()
{
    show(Form::TemplateChooser);
}

// The order of the steps matters: the controls must exist first, the source list is filled from
// the categories that updateTemplateList loads, and the tiles depend on the row that
// updateSourceList selects.
void KMTemplatePicker::show(Form form)
{
    loadWindow();
    m_form = form;
    updateTemplateList();
    const bool useDefault = form == Form::TemplateChooser && preferences().boolForKey(UseDocumentTemplateForNewDocuments);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        // On an available area of 1920 by 1040 at the origin, the centre is (959, 519), so a
        // window of 760 by 520 goes to (580, 260).
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    updateSourceList();
    updateReferenceMatrix();

    const bool chooser = form == Form::TemplateChooser;
    // closeEvent reads this value, so it has to agree with the close button hint set below.
    m_closeButtonEnabled = chooser;
    // Changing the flags of a shown window hides it; it is shown again below.
    m_window->setWindowFlag(Qt::CustomizeWindowHint, true);
    // With CustomizeWindowHint Qt no longer supplies its default title bar hints, so the title and
    // the close button are requested one by one.
    m_window->setWindowFlag(Qt::WindowTitleHint, true);
    m_window->setWindowFlag(Qt::WindowCloseButtonHint, chooser);
    m_window->setWindowTitle(chooser ? KMLocalizedString(QStringLiteral("Template Chooser"))
                                     : KMLocalizedString(QStringLiteral("Choose a template for your document")));
    m_cancelButton->setVisible(!chooser);
    m_openExistingButton->setVisible(form == Form::OpenUntitled);
    m_windowAppearsText->setVisible(!chooser);
    m_editTemplateButton->setVisible(chooser);
    m_customizeButton->setVisible(chooser);
    m_noDefaultText->setVisible(chooser && !useDefault);
    if (chooser && useDefault)
        updateDefaultTemplateText();
    m_defaultTemplateText->setVisible(chooser && useDefault);
    m_unsetDefaultButton->setVisible(chooser && useDefault);

    // Filling the tiles has already selected one where possible; it may lie outside the visible
    // part of a long list.
    if (KMAbstractReferenceView* selected = m_templateView->selectedView())
        m_templateView->scrollRectToVisible(QRectF(selected->geometry()));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_templateView->setFocus(Qt::OtherFocusReason);
}

void KMTemplatePicker::updateTemplateList()
{
    const QList<Ref<ResourceReference>> all = KMTemplateReference::allReferences(true);
    // Every template document opens once, without a window, before any tile draws.
    for (const Ref<ResourceReference>& reference : all)
        (void)reference->document();
    m_resources = KMTemplateReference::referencesAndCategories();
}

void KMTemplatePicker::updateSourceList()
{
    // Filling the list and setting its row would otherwise run sourceListAction, which could
    // overwrite the remembered row before it is read below. As the signals are blocked, the caller
    // has to refresh the tiles itself.
    const QSignalBlocker quiet(m_sourceList);
    KMResourceChooser::fillSourceList(m_sourceList, m_resources);
    // A remembered row that no longer exists (fewer categories now) falls back to "All".
    qint64 remembered = preferences().integerForKey(kLastTemplateCategoryRow);
    // With 4 rows, a stored 4 or -1 becomes 0 while 3 is kept. The test runs on the 64-bit value,
    // so a huge stored number cannot wrap into a valid row when it is narrowed to int.
    if (remembered < 0 || remembered >= m_sourceList->count())
        remembered = 0;
    m_sourceList->setCurrentRow(int(remembered));
}

void KMTemplatePicker::sourceListAction(QObject*)
{
    // Without a current row this stores -1, which updateSourceList later reads as row 0.
    preferences().setInteger(m_sourceList->currentRow(), kLastTemplateCategoryRow);
    updateReferenceMatrix();
}

void KMTemplatePicker::updateReferenceMatrix()
{
    const int row = m_sourceList->currentRow();
    // Row 0 covers all templates and row n is category n - 1. With 3 categories, rows 1 to 3 give
    // indexes 0 to 2 and get no blank entry; row 0, no row (-1) and a row past the end do get it.
    QList<Ref<ResourceReference>> shown = KMResourceChooser::referencesForRow(m_resources, row);
    // The blank entry closes the list of all templates.
    if (row <= 0 || row - 1 >= m_resources.size())
        shown.append(blankEntry());
    m_templateView->setResources(shown);
    const Ref<ResourceReference> standard = MorvaneAppDelegate::defaultTemplate();
    // After each refill the default template is requested as the selection, not the tile that was
    // chosen before, so changing the category does not carry a choice over.
    m_templateView->selectResource(standard.get());
}

Ref<ResourceReference> KMTemplatePicker::selectedReference() const
{
    // Null before the window is built as well as when no tile is selected, so callers have to test
    // the result.
    KMAbstractReferenceView* selected = m_templateView ? m_templateView->selectedView() : nullptr;
    return selected ? Ref<ResourceReference>(selected->reference()) : Ref<ResourceReference>();
}

void KMTemplatePicker::resourceSelectionChanged(KMResourceSelectionMatrix*)
{
    const Ref<ResourceReference> chosen = selectedReference();
    // No tile: neither a custom entry nor one of the application's own templates.
    const bool custom = dynamic_cast<KMCustomReference*>(chosen.get()) != nullptr;
    // A default is stored as the path of a template file, while the blank entry carries an action
    // instead. A check mark set earlier stays in the disabled box, but okayAction returns for a
    // custom entry before it reads the box.
    m_makeDefaultButton->setEnabled(!custom);
    m_dontShowThisPanel->setEnabled(!custom);
    m_editTemplateButton->setEnabled(!(chosen && chosen->isInternal()));
}

void KMTemplatePicker::okayAction(QObject*)
{
    if (!m_window)
        return;
    // Hidden first, so that the picker itself is not on screen when the checks for quitting run
    // below. The tiles keep their selection while hidden, so it can still be read.
    m_window->hide();
    const Ref<ResourceReference> chosen = selectedReference();
    if (auto* custom = dynamic_cast<KMCustomReference*>(chosen.get())) {
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        // For the blank entry this is the action text given to it in blankEntry.
        controller.performAction(custom->action(), nullptr);
        if (controller.documents().isEmpty())
            MorvaneAppDelegate::sharedDelegate().quitWhenNoWindowIsShown();
        return;
    }
    // Without a tile (no templates at all) Choose makes the plain new document.
    const Ref<KMAbstractDocument> made =
        KMDocumentController::sharedDocumentController().newDocumentFromTemplate(chosen ? chosen->location() : QUrl());
    // Has the same effect on the preferences as Make Default. Without a tile only the flag is set
    // and the path stored earlier stays.
    if (m_dontShowThisPanel->isChecked()) {
        preferences().setBool(true, UseDocumentTemplateForNewDocuments);
        if (chosen)
            preferences().setObject(chosen->location().toLocalFile(), NewDocumentTemplateKey);
    }
    if (!made)
        MorvaneAppDelegate::sharedDelegate().quitWhenNoWindowIsShown();
}

// A null sender means a call from code: the window is hidden, but the check for quitting is
// skipped.
void KMTemplatePicker::cancelAction(QObject* sender)
{
    // A document window loading before the picker was ever shown builds nothing.
    if (!m_templateView || !isVisible())
        return;
    m_window->hide();
    // Cancelled by the user with nothing else on screen, the program has nothing left to show.
    if (sender)
        MorvaneAppDelegate::sharedDelegate().quitWhenNoWindowIsShown();
}

void KMTemplatePicker::openExistingAction(QObject*)
{
    // The window is null if this is called before the first showing.
    if (m_window)
        m_window->hide();
    KMDocumentController::sharedDocumentController().openDocument();
    MorvaneAppDelegate::sharedDelegate().quitWhenNoWindowIsShown();
}

void KMTemplatePicker::makeDefaultAction(QObject*)
{
    preferences().setBool(true, UseDocumentTemplateForNewDocuments);
    if (const Ref<ResourceReference> chosen = selectedReference())
        preferences().setObject(chosen->location().toLocalFile(), NewDocumentTemplateKey);
    // Comes after the preferences are written, because the text names the default that the
    // delegate reports, not the selected tile.
    updateDefaultTemplateText();
    // Make Default is offered in all three forms, so either of these texts may be showing when it
    // is pressed.
    m_windowAppearsText->hide();
    m_noDefaultText->hide();
    m_defaultTemplateText->show();
    m_unsetDefaultButton->show();
}

void KMTemplatePicker::unsetDefaultAction(QObject*)
{
    // The stored path stays, so the next default starts from it.
    preferences().setBool(false, UseDocumentTemplateForNewDocuments);
    // The introductory text that Make Default hid is not brought back here; the next show decides
    // on it again.
    m_noDefaultText->show();
    m_defaultTemplateText->hide();
    m_unsetDefaultButton->hide();
}

void KMTemplatePicker::updateDefaultTemplateText()
{
    const Ref<ResourceReference> standard = MorvaneAppDelegate::defaultTemplate();
    // Without a default template the label ends after its prefix.
    m_defaultTemplateText->setText(KMLocalizedString(QStringLiteral("Default Template: ")) + (standard ? standard->title() : QString()));
}

void KMTemplatePicker::editTemplateAction(QObject*)
{
    KMSelectableTemplateView::editTemplate(selectedReference());
    m_window->hide();
}

void KMTemplatePicker::helpButtonAction(QObject*)
{
    showHelpURL(QStringLiteral("anchor:templatechooser"));
}

const Ref<KMCustomReference>& KMTemplatePicker::blankEntry()
{
    // Created on first use and then kept, so each refill of the tiles gets the same object and the
    // picture is drawn once.
    if (!m_blankEntry)
        m_blankEntry = Ref<KMCustomReference>::create(KMLocalizedString(QStringLiteral("Blank Document")),
                                                      QStringLiteral("newDocument:"), blankPageImage());
    return m_blankEntry;
}

QImage KMTemplatePicker::blankPageImage()
{
    // A sheet of paper with a folded corner, the size of a template's preview.
    QImage page(KMTemplatePickerDetail::kBlankPageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the area outside the cut corner is never painted, so
    // it must be cleared.
    page.fill(Qt::transparent);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on the outline. Insetting by half a pixel gives a sheet from
    // (0.5, 0.5) to (98.5, 127.5) on the 99 by 128 image, so the border fills whole pixels and is
    // not clipped at the edges.
    const QRectF sheet = QRectF(QPointF(0, 0), QSizeF(page.size())).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal fold = KMTemplatePickerDetail::kBlankPageFold;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    // The top edge stops at x = 82.5 and the next line runs down to (98.5, 16.5), which cuts the
    // corner off diagonally.
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.fillPath(outline, Qt::white);
    painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f), 1));
    painter.drawPath(outline);
    // Two sides through (82.5, 16.5) complete the triangle of the folded flap; its diagonal is
    // already part of the outline.
    painter.drawPolyline(QPolygonF{QPointF(sheet.right() - fold, sheet.top()), QPointF(sheet.right() - fold, sheet.top() + fold),
                                   QPointF(sheet.right(), sheet.top() + fold)});
    return page;
}

void KMTemplatePicker::customizeAction(QObject*)
{
    // Without a selected tile nothing is copied and the window just goes away.
    if (const Ref<ResourceReference> chosen = selectedReference())
        KMDocumentController::sharedDocumentController().copyAndEditTemplate(chosen);
    m_window->hide();
}
