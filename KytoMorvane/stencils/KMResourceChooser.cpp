/*
 * Runs a picker window that is built on the first runModal and afterwards refilled rather than
 * rebuilt. The library's categories land in m_resources, which fills the category list; the list's
 * current row decides which references become tiles, and the tile matrix reports its selection
 * back through resourceSelectionChanged to enable the buttons. The buttons act on the selected
 * tile and then hide the window. m_lastReference carries the selection across a change of row or a
 * rescan. Most steps use the widgets without a null check, so loadWindow has to come before them.
 */
#include "stencils/KMResourceChooser.h"

#include "stencils/KMAbstractReferenceView.h"
#include "stencils/KMDiagramPickerBackgroundView.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMTemplatePickerCell.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "KytoAppKit/KAApplicationAdditions.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

KMResourceChooser::~KMResourceChooser() = default;

bool KMResourceChooser::isVisible() const
{
    // m_window stays null until the first runModal, so a chooser that was not run yet counts as
    // hidden.
    return m_window && m_window->isVisible();
}

QPushButton* KMResourceChooser::addButton(QBoxLayout* buttons, QWidget* parent, QObject* context, const char* title,
                                         const std::function<void(QObject*)>& action)
{
    auto* made = new QPushButton(KMLocalizedString(QString::fromUtf8(title)), parent);
    // In a QDialog an auto-default button becomes the default one while it has the focus and would
    // then answer Return.
    made->setAutoDefault(false);
    // With context as the receiver, the connection ends when context is destroyed, so action
    // cannot run on a dead object. The button passes itself as the sender.
    QObject::connect(made, &QPushButton::clicked, context, [made, action] { action(made); });
    buttons->addWidget(made);
    return made;
}

KMResourceChooser::ListAndTiles KMResourceChooser::addListAndTiles(QBoxLayout* rows, QWidget* parent,
                                                                   KMResourceSelectionMatrixDelegate* delegate, QObject* context,
                                                                   const std::function<void()>& sourceListAction)
{
    ListAndTiles made;
    auto* lists = new QHBoxLayout;
    made.sourceList = new QListWidget(parent);
    made.sourceList->setItemDelegate(new KMTemplatePickerCell(made.sourceList));
    made.sourceList->setFixedWidth(kSourceListWidth);
    made.sourceList->setFocusPolicy(Qt::NoFocus);
    // itemClicked comes from the mouse, not from setCurrentRow or from filling the list, so a
    // refill does not call sourceListAction back.
    QObject::connect(made.sourceList, &QListWidget::itemClicked, context, sourceListAction);
    lists->addWidget(made.sourceList);
    auto* scroller = new QScrollArea(parent);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setBackgroundRole(QPalette::Base);
    made.matrix = new KMResourceSelectionMatrix;
    made.matrix->setDelegate(delegate);
    // The matrix is made without a parent because setWidget hands it to the scroll area, which
    // then deletes it.
    scroller->setWidget(made.matrix);
    lists->addWidget(scroller, 1);
    rows->addLayout(lists, 1);
    return made;
}

void KMResourceChooser::fillSourceList(QListWidget* list, const QList<ResourceCategory>& categories)
{
    const QSignalBlocker quiet(list);
    list->clear();
    auto* all = new QListWidgetItem(KMLocalizedString(QStringLiteral("All")), list);
    KMTemplatePickerCell::setIndentLevel(all, 0);
    for (const ResourceCategory& category : categories) {
        auto* row = new QListWidgetItem(category.name, list);
        KMTemplatePickerCell::setIndentLevel(row, 1);
    }
}

QList<Ref<ResourceReference>> KMResourceChooser::referencesForRow(const QList<ResourceCategory>& categories, int row)
{
    // Row 0 is "All", so category i sits at row i + 1. With three categories, row 3 gives the
    // third one, while rows -1, 0 and 4 fall through to the joined list.
    if (row > 0 && row - 1 < categories.size())
        return categories.at(row - 1).children;
    QList<Ref<ResourceReference>> all;
    for (const ResourceCategory& category : categories)
        all += category.children;
    return all;
}

void KMResourceChooser::loadWindow()
{
    if (m_window)
        return;
    // A floating panel over the documents, on the choosers' soft grey backdrop.
    m_window = new KMDiagramPickerBackgroundView(nullptr);
    m_window->setWindowFlags(Qt::Tool);
    m_window->resize(kWindowSize);
    auto* rows = new QVBoxLayout(m_window);
    // The lambda reads m_sourceList when a click comes, by which time the next line has set it.
    const ListAndTiles made = addListAndTiles(rows, m_window, this, this, [this] { sourceListAction(m_sourceList); });
    m_sourceList = made.sourceList;
    m_templateView = made.matrix;

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* title, void (KMResourceChooser::*action)(QObject*)) {
        return addButton(buttons, m_window, this, title, [this, action](QObject* sender) { (this->*action)(sender); });
    };
    m_helpButton = button("Help", &KMResourceChooser::helpButtonAction);
    buttons->addStretch(1);
    m_customizeButton = button("Customize\u2026", &KMResourceChooser::customizeAction);
    QPushButton* cancel = button("Cancel", &KMResourceChooser::cancelAction);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_chooseButton = button("Choose", &KMResourceChooser::okayAction);
    m_chooseButton->setDefault(true);
    // Return and Enter choose, as the default button of a panel does.
    auto* choose = new QAction(m_window);
    choose->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    QObject::connect(choose, &QAction::triggered, this, [this] { okayAction(m_chooseButton); });
    m_window->addAction(choose);
    rows->addLayout(buttons);
}

void KMResourceChooser::runModal()
{
    loadWindow();
    // The rescan has to precede referencesAndCategories, or the window would show the library as
    // it was last read.
    rescan();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_resources = referencesAndCategories();
    updateSourceList();
    updateReferenceMatrix();
    m_window->setWindowTitle(windowTitle());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (KMAbstractReferenceView* selected = m_templateView->selectedView())
        m_templateView->scrollRectToVisible(QRectF(selected->geometry()));
    m_templateView->setFocus(Qt::OtherFocusReason);
}

void KMResourceChooser::updateSourceList()
{
    // The row is kept by its number, not by its category. With row 3 current, a refill that leaves
    // four rows keeps it, and one that leaves three goes back to "All".
    const int row = m_sourceList->currentRow();
    fillSourceList(m_sourceList, m_resources);
    m_sourceList->setCurrentRow(row > 0 && row < m_sourceList->count() ? row : 0);
}

bool KMResourceChooser::isInLibrary(const ResourceReference* reference) const
{
    // Compares object identity, not file paths: a remembered reference that the rescan replaced by
    // a new object for the same file does not count as present.
    for (const ResourceCategory& category : m_resources)
        for (const Ref<ResourceReference>& shown : category.children)
            if (shown.get() == reference)
                return true;
    return false;
}

void KMResourceChooser::updateReferenceMatrix()
{
    // The tiles come first, since the selection below is made among them. The library check then
    // covers m_resources as a whole, not just the row shown.
    m_templateView->setResources(referencesForRow(m_resources, m_sourceList->currentRow()));
    if (!m_lastReference)
        m_lastReference = defaultReference();
    // A remembered file that left the library, or no default at all, selects nothing rather than
    // some other tile the user did not choose.
    if (!m_lastReference || !isInLibrary(m_lastReference.get()))
        m_templateView->setSelectedView(nullptr);
    else
        m_templateView->selectResource(m_lastReference.get());
}

void KMResourceChooser::sourceListAction(QObject*)
{
    // Taken before the tiles are replaced, so the same reference can be selected again under the
    // new row. With nothing selected this stores null, and updateReferenceMatrix then starts from
    // the default.
    m_lastReference = selectedReference();
    updateReferenceMatrix();
}

Ref<ResourceReference> KMResourceChooser::selectedReference() const
{
    KMAbstractReferenceView* selected = m_templateView ? m_templateView->selectedView() : nullptr;
    return selected ? Ref<ResourceReference>(selected->reference()) : Ref<ResourceReference>();
}

void KMResourceChooser::resourceSelectionChanged(KMResourceSelectionMatrix*)
{
    const Ref<ResourceReference> chosen = selectedReference();
    m_customizeButton->setEnabled(chosen && !chosen->isInternal());
    m_chooseButton->setEnabled(chosen != nullptr);
}

void KMResourceChooser::okayAction(QObject*)
{
    const Ref<ResourceReference> chosen = selectedReference();
    // The check matters although Choose is disabled without a selection: the Return and Enter
    // action of the window stays enabled and calls this directly.
    if (!chosen)
        return;
    copyAndEdit(chosen);
    m_window->hide();
}

void KMResourceChooser::customizeAction(QObject*)
{
    const Ref<ResourceReference> chosen = selectedReference();
    if (!chosen)
        return;
    // The application's own files are never changed in place.
    if (chosen->isInternal()) {
        copyAndEdit(chosen);
    } else if (auto* own = dynamic_cast<KMAbstractDocument*>(chosen->document())) {
        own->makeWindowControllers();
        own->showWindows();
        // Noted as recent here because the file itself was opened. The branch above hands over to
        // copyAndEdit, which starts an untitled copy.
        KMDocumentController::sharedDocumentController().noteNewRecentDocumentURL(chosen->location());
    }
    m_window->hide();
}

void KMResourceChooser::cancelAction(QObject*)
{
    if (m_window)
        m_window->hide();
}

void KMResourceChooser::helpButtonAction(QObject*)
{
    showHelpURL(helpAnchor());
}
