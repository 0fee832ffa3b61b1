/*
 * Shows and edits the click action shared by the selected graphics: an address, a file, a script,
 * a jump within the document or a change of layers. Control runs two ways. update() reads the
 * links of the unlocked graphics and fills the matching page, while the controls' handlers build a
 * new Link and hand it to setLink, which stores it in the unlocked graphics and names the undo
 * step. Because filling or switching pages can end editing in a field, m_currentlySwappingTabs is
 * raised meanwhile so that half-shown text is not stored. The miniature canvas holds the jump's
 * target, and m_layersLink holds the layer items shown in the table.
 */
#include "inspectors/ActionInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/KMAbstractTextField.h"
#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMURLFormatter.h"

#include "canvas/GraphicView.h"
#include "shell/KMApplication.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "graphics/LayerActionItem.h"
#include "graphics/LayersActionLink.h"
#include "graphics/Link.h"
#include "graphics/LinkWindowController.h"
#include "graphics/SolidGraphic.h"
#include "images/FileReference.h"

#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "AppKit/WindowController.h"
#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The address field: it may refuse to stop editing while its text makes no address.
class URLTextField : public KMAbstractTextField {
public:
    URLTextField(ActionInspector* pane, QWidget* parent) : KMAbstractTextField(parent), m_pane(pane) {}
    bool textShouldEndEditing() override
    {
        // The pane decides, and may rewrite the field's text to its normalised form while doing
        // so.
        if (m_pane->urlFieldShouldEndEditing())
            return true;
        beep();
        return false;
    }

private:
    ActionInspector* m_pane;
};

QString& filePanelFolderStorage()
{
    // One folder for the whole process, shared by all inspectors of this class. It starts at the
    // user's Documents folder and chooseFile moves it to wherever the panel was left.
    static QString folder = QDir::homePath() + QStringLiteral("/Documents");
    return folder;
}

// The layer action types of the layers table's pop-ups, in tag order.
const char* const kLayerActionTitles[] = {"None", "Show", "Hide", "Toggle"};

// A jump whose canvas or graphic is gone: shown as no action, left stored until the user acts.
bool isStaleJump(const Link* link)
{
    return link && link->linkType() == Link::DocumentJumpType && !link->documentJump();
}

// The miniature canvas at the slider's -100, in pixels, and the slider's range (a negative
// percentage: -25 shows the canvas four times as large).
const QSize kMiniatureSize(220, 160);
constexpr int kZoomSliderMinimum = -100;
constexpr int kZoomSliderMaximum = -25;

// The column of the layers table that shows each layer's action.
constexpr int kLayerActionColumn = 1;

} // namespace

ActionInspector::ActionInspector() = default;

ActionInspector::~ActionInspector()
{
    // The text storage calls this object as its delegate from awakeFromNib on. Detaching it keeps
    // a storage that is still alive from calling into a destroyed inspector. There is no text view
    // if the view was never built.
    if (m_sourceTextView)
        m_sourceTextView->textStorage()->setDelegate(nullptr);
}

void ActionInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("ActionInspector"), [] { return Ref<KIInspector>(makeRef<ActionInspector>()); });
}

QString ActionInspector::label() const { return KMLocalizedString(QStringLiteral("Action")); }

QString ActionInspector::filePanelFolder() { return filePanelFolderStorage(); }

bool ActionInspector::mayInspectObject(const KIInspectedObject& object) const
{
    // A canvas's background is a SolidGraphic and so would pass the Graphic test below; it has to
    // be turned away first. Other solids go on to that test.
    if (auto* solid = dynamic_cast<SolidGraphic*>(object.object.get()))
        if (KMModel* model = solid->model(); model && model->backgroundGraphic() == solid)
            return false;
    return object.as<KMModel>() || object.as<Graphic>() || object.as<GraphicView>();
}

std::optional<bool> ActionInspector::shouldBeDimmed() const
{
    // Locked graphics count here, although update() ignores them: a selection of locked graphics
    // alone is not dimmed by this, but shows the page for nothing selected.
    return selectedGraphics().isEmpty();
}

int ActionInspector::selectedTag(const KMPopUpButton* popUp)
{
    // Returns -1 when nothing is chosen, as after showMixed, so callers' switches fall to their
    // default. The tag is the item's data, not its position; the canvas pop-up has no tags and is
    // read by index instead.
    if (!popUp || popUp->currentIndex() < 0)
        return -1;
    return popUp->currentData().toInt();
}

void ActionInspector::selectTag(KMPopUpButton* popUp, int tag)
{
    // A tag that no item carries gives index -1, which leaves the pop-up without a choice.
    popUp->setCurrentIndex(popUp->findData(tag));
}

// ---- The view -------------------------------------------------------------------------------

void ActionInspector::buildView()
{
    // Builds the controls only. Signals are connected in loadNib and delegates set in
    // awakeFromNib, so the starting values given here call none of the handlers.
    m_dropView = new KMActionInspectorDropView;
    QWidget* view = m_dropView;
    view->setObjectName(QStringLiteral("Action"));
    m_clickOnTextField = new QLabel(KMLocalizedString(QStringLiteral("On click:")), view);
    m_actionTypePopup = new KMPopUpButton(view);
    const std::pair<const char*, int> actionTypes[] = {{"No Action", NoActionTag}, {"Open URL", URLTag}, {"Open File", FileTag},
                                                       {"Run Script", ScriptTag}, {"Jump Elsewhere", JumpTag},
                                                       {"Show or Hide Layers", LayersTag}};
    for (const auto& [title, tag] : actionTypes)
        m_actionTypePopup->addItem(KMLocalizedString(QString::fromLatin1(title)), tag);
    m_tabView = new QStackedWidget(view);

    auto* none = new QWidget;
    auto* url = new QWidget;
    m_urlTextField = new URLTextField(this, url);
    m_chooseFileButton = new QPushButton(KMLocalizedString(QStringLiteral("Choose…")), url);
    m_followLinkButton = new QPushButton(KMLocalizedString(QStringLiteral("Follow")), url);
    auto* urlLayout = new QGridLayout(url);
    urlLayout->addWidget(m_urlTextField, 0, 0, 1, 3);
    urlLayout->addWidget(m_chooseFileButton, 1, 1);
    urlLayout->addWidget(m_followLinkButton, 1, 2);
    urlLayout->setRowStretch(2, 1);

    auto* script = new QWidget;
    auto* scriptBox = new QWidget(script);
    scriptBox->setMinimumHeight(120);
    m_sourceTextView = new KMActionTextView(scriptBox);
    m_sourceTextView->setCheckTarget(this);
    m_scriptCheckButton = new QPushButton(KMLocalizedString(QStringLiteral("Check")), script);
    m_scriptRunButton = new QPushButton(KMLocalizedString(QStringLiteral("Run")), script);
    auto* scriptLayout = new QGridLayout(script);
    scriptLayout->addWidget(scriptBox, 0, 0, 1, 3);
    scriptLayout->addWidget(m_scriptCheckButton, 1, 1);
    scriptLayout->addWidget(m_scriptRunButton, 1, 2);
    scriptLayout->setRowStretch(0, 1);

    auto* jump = new QWidget;
    m_pageTextField = new QLabel(KMLocalizedString(QStringLiteral("Canvas:")), jump);
    m_modelPopUp = new KMPopUpButton(jump);
    m_jumpTypePopUp = new KMPopUpButton(jump);
    const std::pair<const char*, int> jumpTypes[] = {{"Select a Graphic", DocumentJump::SelectGraphic},
                                                     {"Centre on a Point", DocumentJump::ViewPoint},
                                                     {"Zoom to a Rectangle", DocumentJump::ZoomRect},
                                                     {"Previous Canvas", DocumentJump::PreviousModel},
                                                     {"Next Canvas", DocumentJump::NextModel},
                                                     {"Show a Canvas", DocumentJump::ArbitraryModel}};
    for (const auto& [title, tag] : jumpTypes)
        m_jumpTypePopUp->addItem(KMLocalizedString(QString::fromLatin1(title)), tag);
    // The starting jump type: choosing the jump action for the first time then makes a jump to the
    // selection's own canvas, which needs no further pick.
    selectTag(m_jumpTypePopUp, DocumentJump::ArbitraryModel);
    auto* jumpLayout = new QGridLayout(jump);
    jumpLayout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Jump:")), jump), 0, 0);
    jumpLayout->addWidget(m_jumpTypePopUp, 0, 1);
    jumpLayout->addWidget(m_pageTextField, 1, 0);
    jumpLayout->addWidget(m_modelPopUp, 1, 1);
    m_miniatureScrollView = new QScrollArea(jump);
    // The miniature keeps the size that changeZoom gives it. A resizable scroll view would stretch
    // it to the viewport and undo the zoom.
    m_miniatureScrollView->setWidgetResizable(false);
    m_miniatureScrollView->setMinimumSize(kMiniatureSize);
    m_canvasSelectionView = new CanvasSelectionView(QRectF(QPointF(0, 0), QSizeF(kMiniatureSize)));
    m_miniatureScrollView->setWidget(m_canvasSelectionView);
    m_zoomSlider = new QSlider(Qt::Horizontal, jump);
    m_zoomSlider->setRange(kZoomSliderMinimum, kZoomSliderMaximum);
    m_zoomSlider->setValue(kZoomSliderMinimum);
    jumpLayout->addWidget(m_miniatureScrollView, 2, 0, 1, 2);
    jumpLayout->addWidget(m_zoomSlider, 3, 0, 1, 2);
    jumpLayout->setRowStretch(2, 1);

    auto* layers = new QWidget;
    m_layersTable = new QTableWidget(0, 2, layers);
    m_layersTable->setHorizontalHeaderLabels({KMLocalizedString(QStringLiteral("Layer")), KMLocalizedString(QStringLiteral("Action"))});
    m_layersTable->horizontalHeader()->setStretchLastSection(true);
    m_layersTable->verticalHeader()->hide();
    m_layersTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layersLayout = new QVBoxLayout(layers);
    layersLayout->addWidget(m_layersTable);

    // The pages are reached by index through the page constants, so the order in the list below
    // must match them. Addresses and files share one page, and the last page is the blank one of a
    // mixed selection.
    auto* mixed = new QWidget;
    for (QWidget* page : {none, url, script, jump, layers, mixed})
        m_tabView->addWidget(page);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_clickOnTextField);
    top->addWidget(m_actionTypePopup, 1);
    layout->addLayout(top);
    layout->addWidget(m_tabView, 1);
    setInspectionView(view);
}

bool ActionInspector::loadNib(const QString&)
{
    // The view is built in code, so the name passed in is not used. The connections must come
    // after it, as they need the controls and the inspection view.
    buildView();
    // As the context of the connections, the view takes them with it when it is destroyed, so the
    // lambdas are not called for controls that are gone.
    QObject* context = inspectionView();
    // The activated signal of a combo box is sent for the user's choices only. update() can
    // therefore set the pop-ups freely without storing an action, here and for the canvas and jump
    // type pop-ups.
    QObject::connect(m_actionTypePopup, &QComboBox::activated, context, [this] { selectLinkType(); });
    QObject::connect(m_urlTextField, &KMAbstractTextField::action, context, [this] { urlTextFieldAction(); });
    // Unlike activated, textChanged is also sent when code sets the text. Where update() or
    // showMixed wants another state of the Follow button, it sets it after the text.
    QObject::connect(m_urlTextField, &QLineEdit::textChanged, context,
                     [this](const QString& text) { m_followLinkButton->setEnabled(!text.isEmpty()); });
    QObject::connect(m_followLinkButton, &QPushButton::clicked, context, [this] { followLink(); });
    QObject::connect(m_chooseFileButton, &QPushButton::clicked, context, [this] { chooseFile(); });
    QObject::connect(m_scriptRunButton, &QPushButton::clicked, context, [this] { runScript(); });
    QObject::connect(m_scriptCheckButton, &QPushButton::clicked, context, [this] { checkScript(m_scriptCheckButton); });
    QObject::connect(m_modelPopUp, &QComboBox::activated, context, [this] { selectModel(); });
    QObject::connect(m_jumpTypePopUp, &QComboBox::activated, context, [this] { setJumpType(); });
    // Sent for changes made by code too, which does no harm: changeZoom only resizes and scrolls
    // the miniature and stores nothing.
    QObject::connect(m_zoomSlider, &QSlider::valueChanged, context, [this] { changeZoom(); });
    return true;
}

void ActionInspector::awakeFromNib()
{
    m_canvasSelectionView->setCanvasDelegate(this);
    m_dropView->setDropDelegate(this);
    // From here on edits of the script's text reach textStorageWillProcessEditing; the destructor
    // undoes this.
    m_sourceTextView->textStorage()->setDelegate(this);
    m_sourceTextView->setEditingCallbacks({}, [this] { scriptTextDidEndEditing(); });
    m_sourceTextView->setTextDidChange([this] { scriptTextDidChange(); });
    InspectorPanel::awakeFromNib();
    // Shown afresh only when the inspection is renewed: a change of the graphics themselves
    // never alters which action they share.
    setInspectorWantsModelUpdates(false);
    setInspectorWantsGraphicsUpdates(false);
}

// ---- Showing the selection ------------------------------------------------------------------

QList<Graphic*> ActionInspector::unlockedSelectedGraphics() const
{
    // The graphics that the handlers may change. Every write goes through this list in setLink, so
    // a locked graphic in the selection keeps its action.
    QList<Graphic*> graphics;
    for (Graphic* graphic : selectedGraphics())
        if (!graphic->isLocked())
            graphics.append(graphic);
    return graphics;
}

KMModel* ActionInspector::lastSelectedGraphicModel() const
{
    const QList<Graphic*> graphics = selectedGraphics();
    return graphics.isEmpty() ? nullptr : graphics.last()->model();
}

Graphic* ActionInspector::existingLinkGraphic() const
{
    // The first unlocked graphic that has an action of any kind, even a jump whose target is gone.
    // A non-null result thus has a non-null link, which selectLinkType relies on.
    for (Graphic* graphic : selectedGraphics())
        if (!graphic->isLocked() && graphic->link())
            return graphic;
    return nullptr;
}

QList<LayerActionItem*> ActionInspector::layerActionItems() const
{
    // Plain pointers, owned by m_layersLink: they are to be used at once and not kept past its
    // next replacement. Their order is the order of the table's rows.
    QList<LayerActionItem*> items;
    if (m_layersLink)
        for (const Ref<LayerActionItem>& item : m_layersLink->layers())
            items.append(item.get());
    return items;
}

void ActionInspector::showPage(int page, int tag)
{
    // Page and tag are separate because the address page serves both URLTag and FileTag, and later
    // code tells an address from a path by the pop-up's tag alone.
    m_tabView->setCurrentIndex(page);
    selectTag(m_actionTypePopup, tag);
}

void ActionInspector::setURLFieldEnabled(bool enabled)
{
    m_urlTextField->setEnabled(enabled);
    m_urlTextField->setReadOnly(!enabled);
}

void ActionInspector::showMixed()
{
    // The placeholder text doubles as a mark: setURLLink, setFileLink and scriptTextDidEndEditing
    // compare with it and store nothing when they find it, so the differing actions survive the
    // end of editing.
    m_urlTextField->setStringValue(multipleText());
    m_urlTextField->setEnabled(false);
    m_followLinkButton->setEnabled(false);
    m_sourceTextView->setText(AttributedString(multipleText()));
    m_scriptRunButton->setEnabled(false);
    m_scriptCheckButton->setEnabled(false);
    m_actionTypePopup->setCurrentIndex(-1);
    m_tabView->setCurrentIndex(MixedPage);
}

void ActionInspector::showNothingSelected()
{
    showPage(NoActionPage, NoActionTag);
    m_clickOnTextField->setEnabled(false);
    changeColorAsIfEnabledStateWas(m_pageTextField, false);
    m_urlTextField->setStringValue(QString());
    m_urlTextField->setEnabled(false);
    m_sourceTextView->setText(AttributedString());
    for (QWidget* control : {static_cast<QWidget*>(m_followLinkButton.data()), static_cast<QWidget*>(m_chooseFileButton.data()),
                             static_cast<QWidget*>(m_scriptRunButton.data()), static_cast<QWidget*>(m_scriptCheckButton.data()),
                             static_cast<QWidget*>(m_actionTypePopup.data()), static_cast<QWidget*>(m_modelPopUp.data()),
                             static_cast<QWidget*>(m_jumpTypePopUp.data())})
        control->setEnabled(false);
    // Empties the miniature too, so that no canvas of an earlier selection stays behind as the
    // jump's target.
    setJumpModel(nullptr);
}

void ActionInspector::update()
{
    // Without its view there is nothing to show; updates may come before the view is loaded.
    if (!m_tabView)
        return;
    // The reference action: the first unlocked graphic's. A jump that lost its target counts as
    // no action here; it stays stored until the user replaces it.
    Link* reference = nullptr;
    int unlocked = 0;
    for (Graphic* graphic : selectedGraphics()) {
        if (graphic->isLocked())
            continue;
        ++unlocked;
        Link* link = graphic->link();
        if (!reference) {
            if (!isStaleJump(link))
                reference = link;
            continue;
        }
        // Actions are compared by identity, not by content: two separate links to the same address
        // count as different and show the mixed page.
        if (link != reference) {
            showMixed();
            return;
        }
    }
    if (unlocked == 0) {
        showNothingSelected();
        return;
    }
    // A selection whose first graphics carry no action and whose later ones carry one differs too.
    if (reference) {
        // The first loop passes over graphics without an action until it meets one. For the
        // selection none, X, X it ends with reference X; here the first graphic differs from X
        // while before is still true, so the page is mixed. Once X has been seen, the first loop
        // has already checked the rest.
        bool before = true;
        for (Graphic* graphic : selectedGraphics()) {
            if (graphic->isLocked())
                continue;
            Link* link = graphic->link();
            if (link == reference)
                before = false;
            else if (before && !isStaleJump(link)) {
                showMixed();
                return;
            }
        }
    }

    // Disabling controls and changing pages can take the focus from a field that is being edited.
    // The flag, held until update() returns, makes the end of editing store nothing.
    QScopedValueRollback<bool> swapping(m_currentlySwappingTabs, true);
    m_actionTypePopup->setEnabled(true);
    changeColorAsIfEnabledStateWas(m_pageTextField, true);
    // Starts from the selection's own canvas. The jump case below sets the pop-up again for the
    // canvas of the jump.
    setModelPopupForModel(lastSelectedGraphicModel());
    m_jumpTypePopUp->setEnabled(true);
    m_clickOnTextField->setEnabled(true);
    setURLFieldEnabled(true);
    m_chooseFileButton->setEnabled(true);

    // For the kinds that are not scripts: clears the text of an earlier selection and disables
    // both buttons, as there is nothing to check or run.
    const auto noScript = [this] {
        m_sourceTextView->setText(AttributedString());
        m_scriptRunButton->setEnabled(false);
        m_scriptCheckButton->setEnabled(false);
    };
    // No Link gives -1, which matches none of the cases and so ends in the default one, the page
    // for no action.
    const int type = reference ? reference->linkType() : -1;
    switch (type) {
    case Link::URL:
        noScript();
        m_urlTextField->setStringValue(reference->url());
        m_followLinkButton->setEnabled(true);
        showPage(URLPage, URLTag);
        break;
    case Link::FileReferenceType:
        noScript();
        m_urlTextField->setStringValue(reference->displayString());
        m_followLinkButton->setEnabled(true);
        showPage(URLPage, FileTag);
        break;
    case Link::LayersAction: {
        showPage(LayersPage, LayersTag);
        // A copy brought in line with the canvas's layers: the stored action stays as it is
        // until the user chooses an item's type.
        const Ref<LayersActionLink> shown = makeRef<LayersActionLink>(layersForSelectedModel());
        if (LayersActionLink* stored = reference->layersActionLink())
            for (const Ref<LayerActionItem>& item : shown->layers())
                for (const Ref<LayerActionItem>& old : stored->layers())
                    if (old->layer() && old->layer() == item->layer())
                        item->setType(old->type());
        setLayersActionLink(shown);
        break;
    }
    case Link::CompiledScript: {
        // Compiled text must not be treated as typed: with the flag up,
        // textStorageWillProcessEditing leaves the attributes of the inserted text alone.
        QScopedValueRollback<bool> inserting(m_currentlyInsertingCompiledText, true);
        m_sourceTextView->setText(AttributedString(reference->scriptSource()));
        m_scriptCheckButton->setEnabled(false);
        m_scriptRunButton->setEnabled(true);
        showPage(ScriptPage, ScriptTag);
        break;
    }
    case Link::ScriptSource:
        m_sourceTextView->setText(AttributedString(reference->scriptSource()));
        m_scriptCheckButton->setEnabled(true);
        // Source that has not been compiled can be checked but not run; the compiled case above
        // has the two buttons the other way round.
        m_scriptRunButton->setEnabled(false);
        showPage(ScriptPage, ScriptTag);
        break;
    case Link::DocumentJumpType: {
        showPage(JumpPage, JumpTag);
        // Not null here: isStaleJump kept links without a jump out of reference.
        DocumentJump* jump = reference->documentJump();
        selectTag(m_jumpTypePopUp, jump->type());
        // The canvas goes into the miniature before the point, rectangle or graphic is picked on
        // it, since the picks belong to that canvas.
        setModelPopupForModel(jump->model());
        switch (jump->type()) {
        case DocumentJump::ViewPoint: setSelectedPoint(jump->centerPoint()); break;
        case DocumentJump::ZoomRect: setSelectedRect(jump->zoomRect()); break;
        case DocumentJump::SelectGraphic: setSelectedGraphic(jump->graphic()); break;
        default: break;
        }
        break;
    }
    default:
        showPage(NoActionPage, NoActionTag);
        noScript();
        m_urlTextField->setStringValue(QString());
        m_followLinkButton->setEnabled(false);
        // The items for every layer of the canvas are prepared now, because selectLinkType only
        // turns to their page when the user chooses the layers action.
        setLayersActionLink(makeRef<LayersActionLink>(layersForSelectedModel()));
        break;
    }
}

// ---- Writing an action ----------------------------------------------------------------------

bool ActionInspector::setLink(const Ref<Link>& link, const QString& undoName)
{
    // Stores link in each unlocked graphic; a null link removes the action. The result is false
    // when there is none to change, and then no undo name is set either.
    const QList<Graphic*> graphics = unlockedSelectedGraphics();
    if (graphics.isEmpty())
        return false;
    for (Graphic* graphic : graphics)
        graphic->setLink(link);
    // The graphics' undo managers are gathered and named after the changes, so that the name goes
    // to the step which those changes made. A graphic may have no manager.
    const QList<UndoManager*> undoManagers = setByPerformingSelector(graphics, [](Graphic* graphic) { return graphic->undoManager(); });
    for (UndoManager* undo : undoManagers)
        if (undo)
            undo->setActionName(undoName);
    return true;
}

void ActionInspector::selectLinkType()
{
    // Set before editing ends: the pop-up shows the new kind already, and the address field's
    // text, typed for the old kind, must not be stored as the new one.
    QScopedValueRollback<bool> swapping(m_currentlySwappingTabs, true);
    // Moves the focus to the pop-up, which ends any editing in the address or script field while
    // the flag is up. The old text is then dropped, not stored.
    updateKeyWindowAndFirstResponder(m_actionTypePopup);
    const int tag = selectedTag(m_actionTypePopup);
    switch (tag) {
    case NoActionTag:
        // Removing is stored at once. Scripts and layers are stored only when the user enters a
        // text or chooses a layer's type, while a jump is stored on choosing the kind.
        setLink({}, MorvaneUndoActionName(QStringLiteral("Remove Action")));
        m_tabView->setCurrentIndex(NoActionPage);
        break;
    case URLTag:
    case FileTag: {
        Graphic* graphic = existingLinkGraphic();
        // Only an action with a file path can be converted. Otherwise the field starts empty and
        // the stored action stays until an address or path is entered.
        const QString path = graphic ? graphic->link()->fullPath() : QString();
        if (!path.isEmpty()) {
            // Converts the action to the chosen kind, for the same file.
            setFile(path);
            // The link is read again because setFile has just replaced it; the one that gave the
            // path may be gone.
            if (Link* converted = graphic->link())
                m_urlTextField->setStringValue(tag == URLTag ? converted->url() : converted->displayString());
        } else {
            m_urlTextField->setStringValue(QString());
        }
        setURLFieldEnabled(true);
        m_followLinkButton->setEnabled(!m_urlTextField->text().isEmpty());
        m_tabView->setCurrentIndex(URLPage);
        break;
    }
    case ScriptTag:
        setURLFieldEnabled(true);
        m_followLinkButton->setEnabled(false);
        m_tabView->setCurrentIndex(ScriptPage);
        break;
    case JumpTag: {
        const int jumpType = selectedTag(m_jumpTypePopUp);
        const bool relative = jumpType == DocumentJump::PreviousModel || jumpType == DocumentJump::NextModel;
        // A jump to the previous or next canvas has no fixed target, so the canvas pop-up is
        // emptied and disabled for it.
        setModelPopupForModel(relative ? nullptr : lastSelectedGraphicModel());
        m_tabView->setCurrentIndex(JumpPage);
        setJumpType();
        // setJumpType by itself stores nothing for a graphic or a whole canvas, so the jump is
        // stored here. With no graphic picked yet it is a jump to the canvas.
        setDocumentJumpLink();
        break;
    }
    case LayersTag:
        m_tabView->setCurrentIndex(LayersPage);
        break;
    default:
        break;
    }
}

// ---- Addresses and files --------------------------------------------------------------------

void ActionInspector::urlTextFieldAction()
{
    // Text that is set while the pane changes its page is display only and must not become an
    // action.
    if (m_currentlySwappingTabs)
        return;
    if (selectedTag(m_actionTypePopup) == FileTag)
        setFileLink();
    else
        setURLLink();
}

void ActionInspector::setURLLink()
{
    const QString text = m_urlTextField->text();
    // The text of a mixed selection stands for several actions; storing it would replace them all.
    if (text == multipleText())
        return;
    // Empty text gives a null link, which setLink takes as the removal of the action. The Follow
    // button goes by the link and not by the text, so it is enabled only when there is an action
    // to follow.
    const Ref<Link> link = text.isEmpty() ? Ref<Link>() : Link::createWithURLString(text);
    setLink(link, MorvaneUndoActionName(QStringLiteral("Set Link")));
    m_followLinkButton->setEnabled(bool(link));
}

void ActionInspector::setFileLink()
{
    const QString text = m_urlTextField->text();
    if (text == multipleText())
        return;
    Ref<Link> link;
    if (!text.isEmpty()) {
        // A leading slash decides: "/Users/Shared/plan.pdf" is taken as a full path,
        // "images/plan.pdf" as a relative one. When no reference can be made the link stays null.
        const Ref<FileReference> file = text.startsWith(QLatin1Char('/')) ? FileReference::createWithPath(text)
                                                                            : FileReference::createWithRelativePath(text);
        if (file)
            link = Link::createWithFileReference(file);
    }
    setLink(link, MorvaneUndoActionName(QStringLiteral("Set Link")));
    m_followLinkButton->setEnabled(bool(link));
}

void ActionInspector::setFile(const QString& path)
{
    if (selectedTag(m_actionTypePopup) == FileTag) {
        m_urlTextField->setStringValue(path);
        setFileLink();
    } else {
        m_urlTextField->setStringValue(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        setURLLink();
    }
}

void ActionInspector::chooseFile()
{
    QFileDialog panel(inspectionView()->window(), QString(), filePanelFolder());
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setOption(QFileDialog::DontUseNativeDialog, false);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setObjectName(QStringLiteral("ActionFilePanel"));
    const int result = panel.exec();
    // Taken before the result is looked at, so the panel opens in the last visited folder next
    // time even after a cancel.
    filePanelFolderStorage() = panel.directory().absolutePath();
    const QStringList chosen = panel.selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty())
        setFile(chosen.first());
}

bool ActionInspector::urlFieldShouldEndEditing()
{
    // A change of page must not be held up by an unfinished address, and its text is not stored
    // anyway.
    if (m_currentlySwappingTabs)
        return true;
    // Paths of files are taken as typed: escaping them would lose the file.
    if (selectedTag(m_actionTypePopup) == FileTag)
        return !m_urlTextField->text().isEmpty();
    const std::optional<QString> normalised = KMURLFormatter().stringForObjectValue(m_urlTextField->text());
    if (!normalised)
        return false;
    // The normalised address replaces the typed one before editing ends, so setURLLink reads the
    // normalised form. An address that cannot be normalised keeps the focus in the field.
    setStringValueIfDifferent(static_cast<QLineEdit*>(m_urlTextField.data()), *normalised);
    return true;
}

void ActionInspector::followLink()
{
    // Clicking the button need not take the focus from the field. Text still being edited is
    // stored first, so that the action followed is the one the user sees.
    if (m_urlTextField->hasFocus())
        urlTextFieldAction();
    const QList<Graphic*> graphics = unlockedSelectedGraphics();
    // The first unlocked graphic stands for the selection. If it has no action, nothing is
    // followed, even when a later one has.
    if (graphics.isEmpty() || !graphics.first()->link())
        return;
    graphics.first()->link()->followLinkForGraphic(graphics.first(), linkController());
}

LinkWindowController* ActionInspector::linkController() const
{
    // Looks through the other inspected objects for a window controller that can follow links, and
    // returns the first one found. The result may be null and is passed on to followLinkForGraphic
    // as it is.
    if (!otherInspectedObjects())
        return nullptr;
    for (const KIInspectedObject& object : *otherInspectedObjects()) {
        WindowController* controller = nullptr;
        if (auto* view = object.as<GraphicView>()) {
            if (auto* found = dynamic_cast<LinkWindowController*>(view->morvaneWindowController()))
                return found;
            // A canvas view names its controller itself; if that one cannot follow links the
            // search goes on to the next object, without trying the view's window.
            continue;
        }
        if (auto* widget = qobject_cast<QWidget*>(object.view.data()))
            if (auto* window = qobject_cast<Window*>(widget->window()))
                controller = window->windowController();
        if (auto* found = dynamic_cast<LinkWindowController*>(controller))
            return found;
    }
    return nullptr;
}

// ---- Scripts --------------------------------------------------------------------------------

void ActionInspector::scriptTextDidChange()
{
    // Any change of the text parts it from the compiled script in the graphic, so Run is off until
    // the text has been checked again. An empty text cannot be checked.
    m_scriptRunButton->setEnabled(false);
    m_scriptCheckButton->setEnabled(m_sourceTextView->textStorage()->length() > 0);
}

void ActionInspector::scriptTextDidEndEditing()
{
    if (m_currentlySwappingTabs)
        return;
    // A mixed selection's placeholder is never stored.
    if (m_sourceTextView->textStorage()->string() == multipleText())
        return;
    setScriptLink();
}

void ActionInspector::setScriptLink()
{
    const QString text = m_sourceTextView->textStorage()->string();
    // Stores the text uncompiled; a script of this kind is not run by runScript. Empty text
    // removes the action.
    const Ref<Link> link = text.isEmpty() ? Ref<Link>() : Link::createWithScriptSource(text);
    setLink(link, MorvaneUndoActionName(QStringLiteral("Set Script")));
    m_scriptRunButton->setEnabled(false);
    m_scriptCheckButton->setEnabled(bool(link));
}

void ActionInspector::checkScript(QObject*)
{
    const QList<Graphic*> graphics = unlockedSelectedGraphics();
    if (graphics.isEmpty())
        return;
    // The engine is installed from outside and may be absent. The stored action is left alone
    // then.
    LinkScriptRunner* runner = Link::installedScriptRunner();
    if (!runner) {
        displayError({{LinkScriptErrorMessageKey, KMLocalizedString(QStringLiteral("No script engine is installed: scripts can be neither checked nor run."))}});
        return;
    }
    QVariantMap error;
    // Compiles the text in the view, which may be newer than the stored one. On failure the stored
    // action stays as it is and only the error is shown.
    const std::optional<QByteArray> compiled = runner->compile(m_sourceTextView->textStorage()->string(), &error);
    if (!compiled) {
        displayError(error);
        return;
    }
    const bool made = setLink(Link::createWithScript(*compiled), MorvaneUndoActionName(QStringLiteral("Set Script")));
    m_scriptRunButton->setEnabled(made);
    // The compiled script has taken the place of the source, so there is nothing to check until
    // the text changes again.
    m_scriptCheckButton->setEnabled(false);
}

void ActionInspector::runScript()
{
    const QList<Graphic*> graphics = unlockedSelectedGraphics();
    if (graphics.isEmpty())
        return;
    Graphic* graphic = graphics.first();
    Link* link = graphic->link();
    // Runs the script stored in the first unlocked graphic, not the text in the view. Source that
    // was never compiled is turned away here, whatever the state of the button.
    if (!link || link->linkType() != Link::CompiledScript)
        return;
    LinkScriptRunner* runner = Link::installedScriptRunner();
    if (!runner) {
        displayError({{LinkScriptErrorMessageKey, KMLocalizedString(QStringLiteral("No script engine is installed: scripts can be neither checked nor run."))}});
        return;
    }
    // A script from a document runs only with the user's leave.
    const QString source = link->scriptSource();
    if (!Workspace::sharedWorkspace().confirm(source.isEmpty() ? link->displayString() : source))
        return;
    // Tells the application which graphic the script runs for, just as long as it runs. It is
    // reset below whether the script succeeds or fails.
    KMApplication::setClickedGraphic(graphic);
    QVariantMap error;
    // Holds the link while its script runs: the script may give the graphic another action, and
    // the plain pointer would not keep the old one alive.
    const Ref<Link> kept(link);
    if (!runner->execute(kept->script(), &error))
        displayError(error);
    KMApplication::setClickedGraphic(nullptr);
}

void ActionInspector::displayError(const QVariantMap& error)
{
    // The range is a list of location and length. An error without one gives an empty list, and
    // the selection stays as it is.
    const QVariantList range = error.value(LinkScriptRunner::ErrorRangeKey).toList();
    if (range.size() == 2) {
        const qsizetype location = range.at(0).toLongLong();
        const qsizetype length = range.at(1).toLongLong();
        // The range must lie within the text now shown. With 10 characters, location 8 and length
        // 2 is selected, as 8 + 2 = 10, while location 8 and length 3 is ignored.
        if (location >= 0 && length >= 0 && location + length <= m_sourceTextView->textStorage()->length())
            m_sourceTextView->setSelectedRange({location, length});
    }
    // One sheet at a time: an earlier error gives way to the new one.
    if (m_errorSheet)
        m_errorSheet->close();
    auto* sheet = new QMessageBox(QMessageBox::Warning, KMLocalizedString(QStringLiteral("AppleScript Error")),
                                  error.value(LinkScriptErrorMessageKey).toString(), QMessageBox::NoButton,
                                  m_sourceTextView->window());
    sheet->addButton(KMLocalizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
    sheet->setObjectName(QStringLiteral("ScriptErrorSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_errorSheet = sheet;
    // open() returns at once, so the callers go on while the sheet is showing; the sheet deletes
    // itself when it is closed.
    sheet->open();
}

void ActionInspector::textStorageWillProcessEditing(TextStorage* storage)
{
    if (m_currentlyInsertingCompiledText)
        return;
    // Edited text shows as not yet checked: plain, in the view's own typing attributes.
    const NSRange edited = storage->editedRange();
    // A deletion leaves an empty range, with no characters to restyle. The second test keeps the
    // range within the storage.
    if (edited.length > 0 && edited.location + edited.length <= storage->length())
        storage->setAttributes(m_sourceTextView->typingAttributes(), edited);
}

// ---- Jumps ----------------------------------------------------------------------------------

KMModel* ActionInspector::jumpModel() const
{
    // The canvas in the miniature is the jump's target; it is not kept anywhere else in this
    // class. Null for a relative jump, an empty selection or a view not yet built.
    return m_canvasSelectionView ? m_canvasSelectionView->graphModel() : nullptr;
}

void ActionInspector::setJumpModel(KMModel* model)
{
    m_canvasSelectionView->setGraphModel(model);
    // Sized for the slider's zoom (the scroll view's size at -100), and fitted.
    changeZoom();
}

void ActionInspector::setSelectedPoint(QPointF point) { m_canvasSelectionView->setSelectedPoint(point); }

void ActionInspector::setSelectedRect(const QRectF& rect) { m_canvasSelectionView->setSelectedRect(rect); }

void ActionInspector::setSelectedGraphic(Graphic* graphic) { m_canvasSelectionView->setSelectedGraphic(graphic); }

QPointF ActionInspector::selectedPoint() const { return m_canvasSelectionView->selectedPoint(); }

QRectF ActionInspector::selectedRect() const { return m_canvasSelectionView->selectedRect(); }

Graphic* ActionInspector::selectedGraphic() const
{
    // A graphic counts only while graphics are being picked. In the modes for points and
    // rectangles the result is null.
    return m_canvasSelectionView->inGraphicMode() ? m_canvasSelectionView->selectedGraphic() : nullptr;
}

void ActionInspector::changeZoom()
{
    // The slider's value becomes the shown part of the canvas: -100 gives 1, -50 gives 0.5.
    // Content of 220 by 160 pixels at 0.5 makes the miniature 440 by 320, of which the scroll view
    // shows half in each direction.
    const double factor = m_zoomSlider->value() / -100.0;
    if (factor <= 0)
        return;
    // In canvas coordinates and read before the resize, so that it can be converted with the new
    // scale afterwards.
    const QPointF centre = m_canvasSelectionView->centerPointOfSelection();
    // Before the pane is first laid out the scroll view has no size of its own yet.
    const QSize viewport = m_miniatureScrollView->viewport()->size();
    const QSize content = viewport.isEmpty() ? kMiniatureSize : viewport;
    m_canvasSelectionView->resize(QSize(int(std::lround(content.width() / factor)), int(std::lround(content.height() / factor))));
    m_canvasSelectionView->updateSize();
    // The pick's middle stays in the middle of what shows.
    const QPointF widget = m_canvasSelectionView->convertToWidget(centre);
    // Margins of half the visible size around the point ask for all of the viewport, which puts
    // the point in its middle as far as the edges of the miniature allow.
    m_miniatureScrollView->ensureVisible(int(std::lround(widget.x())), int(std::lround(widget.y())), content.width() / 2,
                                         content.height() / 2);
}

void ActionInspector::setModelPopupForModel(KMModel* model)
{
    m_modelPopUp->clear();
    KMModel* last = lastSelectedGraphicModel();
    // Prefers the document of the canvas itself and falls back on the selection's. A null canvas
    // is allowed: the pop-up then stays empty and disabled and the miniature is cleared.
    GraphDocument* document = model && model->document() ? model->document() : last ? last->document() : nullptr;
    if (model && document) {
        bool member = false;
        for (const Ref<KMModel>& canvas : document->models())
            member |= canvas.get() == model;
        // A canvas that left its document gives way to the selection's.
        if (!member)
            model = last;
    }
    if (model && document)
        for (const Ref<KMModel>& canvas : document->models())
            m_modelPopUp->addItem(canvas->sheetTitle());
    if (model && document) {
        // The items are in the order of the document's canvases, so the position serves as the
        // index. Titles would not do, as two canvases may have the same one.
        const QList<Ref<KMModel>>& models = document->models();
        for (qsizetype i = 0; i < models.size(); ++i)
            if (models[i].get() == model)
                m_modelPopUp->setCurrentIndex(int(i));
    }
    m_modelPopUp->setEnabled(model != nullptr);
    // The miniature is given a canvas only when it is another one, so setting the pop-up again for
    // the same canvas does not touch what it shows.
    if (jumpModel() != model)
        setJumpModel(model);
    changeColorAsIfEnabledStateWas(m_pageTextField, model != nullptr);
}

void ActionInspector::selectModel()
{
    KMModel* last = lastSelectedGraphicModel();
    GraphDocument* document = last ? last->document() : nullptr;
    // The pop-up's index is used as an index into the document's canvases. An index past their
    // end, possible once canvases have been removed, is ignored.
    const int index = m_modelPopUp->currentIndex();
    if (!document || index < 0 || index >= document->models().size())
        return;
    setJumpModel(document->models().at(index).get());
    setDocumentJumpLink();
}

void ActionInspector::setJumpType()
{
    const int type = selectedTag(m_jumpTypePopUp);
    QSizeF size;
    if (type == DocumentJump::PreviousModel || type == DocumentJump::NextModel) {
        setModelPopupForModel(nullptr);
    } else {
        // After a relative jump the miniature is empty; the other types need a canvas, so the
        // selection's is put back.
        KMModel* model = jumpModel();
        if (!model) {
            model = lastSelectedGraphicModel();
            setModelPopupForModel(model);
        }
        if (model)
            size = model->canvasSize();
    }
    switch (type) {
    // Clears the pick and stores nothing: the jump follows when the user clicks a graphic and
    // canvasSelectionDidChange is called.
    case DocumentJump::SelectGraphic: setSelectedGraphic(nullptr); break;
    case DocumentJump::ViewPoint:
        // A point or rectangle needs a starting pick to be stored at once. On a canvas of 800 by
        // 600 the point is (400, 300), and the rectangle below starts at (200, 150) and measures
        // 400 by 300.
        setSelectedPoint(QPointF(size.width() * 0.5, size.height() * 0.5));
        setDocumentJumpLink();
        break;
    case DocumentJump::ZoomRect:
        setSelectedRect(QRectF(size.width() * 0.25, size.height() * 0.25, size.width() * 0.5, size.height() * 0.5));
        setDocumentJumpLink();
        break;
    case DocumentJump::ArbitraryModel: break;
    // The two relative jumps need no pick and are stored straight away.
    default: setDocumentJumpLink(); break;
    }
}

void ActionInspector::setDocumentJumpLink()
{
    KMModel* model = jumpModel();
    Ref<DocumentJump> jump;
    int type = selectedTag(m_jumpTypePopUp);
    // Without a picked graphic the jump goes to the canvas as a whole, while the pop-up still
    // shows that a graphic is to be selected.
    if (type == DocumentJump::SelectGraphic) {
        if (Graphic* graphic = selectedGraphic())
            jump = DocumentJump::createWithSelectedGraphic(graphic);
        else
            type = DocumentJump::ArbitraryModel;
    }
    switch (type) {
    case DocumentJump::SelectGraphic: break;
    case DocumentJump::ViewPoint: jump = DocumentJump::createWithViewPoint(selectedPoint(), model); break;
    case DocumentJump::ZoomRect: jump = DocumentJump::createWithZoomRect(selectedRect(), model); break;
    // Relative jumps leave the canvas in model unused, since their target depends on where the
    // document stands when they are followed.
    case DocumentJump::PreviousModel: jump = Ref<DocumentJump>(DocumentJump::previousModelJump()); break;
    case DocumentJump::NextModel: jump = Ref<DocumentJump>(DocumentJump::nextModelJump()); break;
    case DocumentJump::ArbitraryModel: jump = DocumentJump::createWithModel(model); break;
    default: return;
    }
    // No jump made means no change: the action stored before stays, where passing a null link to
    // setLink would remove it.
    if (!jump)
        return;
    setLink(Link::createWithDocumentJump(jump), MorvaneUndoActionName(QStringLiteral("Set Jump")));
}

void ActionInspector::canvasSelectionDidChange(CanvasSelectionView*)
{
    // A new pick in the miniature is stored at once, with the jump type that the pop-up shows.
    setDocumentJumpLink();
}

// ---- Layers ---------------------------------------------------------------------------------

QList<Ref<KMLayer>> ActionInspector::layersForSelectedModel() const
{
    // The canvas in the miniature goes first and the selection's is used when there is none. The
    // list is empty if neither exists.
    KMModel* model = jumpModel() ? jumpModel() : lastSelectedGraphicModel();
    return model ? model->combinedLayers() : QList<Ref<KMLayer>>();
}

void ActionInspector::setLayersActionLink(const Ref<LayersActionLink>& link)
{
    m_layersLink = link;
    reloadLayersTable();
}

void ActionInspector::reloadLayersTable()
{
    const QList<LayerActionItem*> items = layerActionItems();
    // Items and pop-ups are made anew for each row below, and the table takes ownership of them.
    m_layersTable->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        KMLayer* layer = items[row]->layer();
        m_layersTable->setItem(row, 0, new QTableWidgetItem(layer ? layer->name() : QString()));
        auto* popUp = new KMPopUpButton;
        // The titles are indexed by the tag itself, so the types from None to Toggle must stay
        // consecutive and in the order of kLayerActionTitles.
        for (int tag = LayerActionItem::None; tag <= LayerActionItem::Toggle; ++tag)
            popUp->addItem(KMLocalizedString(QString::fromLatin1(kLayerActionTitles[tag])), tag);
        selectTag(popUp, items[row]->type());
        // Captures the row and not the item, because selectLayerActionItemType replaces the items
        // with new ones without reloading the table. The pop-up as context ends the connection
        // together with its row.
        QObject::connect(popUp, &QComboBox::activated, popUp, [this, row, popUp] { selectLayerActionItemType(row, selectedTag(popUp)); });
        m_layersTable->setCellWidget(row, kLayerActionColumn, popUp);
    }
}

void ActionInspector::selectLayerActionItemType(int row, int type)
{
    if (!m_layersLink || row < 0 || row >= m_layersLink->layers().size())
        return;
    // A new layer action each time: the one stored before stays as it was, for undo.
    const Ref<LayersActionLink> changed = makeRef<LayersActionLink>(layersForSelectedModel());
    // Carries over the types chosen so far, by layer and not by row, so they stay with their
    // layers if the canvas's layers have changed order. The chosen row's new type is set
    // afterwards, or this loop would overwrite it.
    for (const Ref<LayerActionItem>& item : changed->layers())
        for (const Ref<LayerActionItem>& old : m_layersLink->layers())
            if (old->layer() == item->layer())
                item->setType(old->type());
    // The canvas may have fewer layers now than when the table was filled, so the row is checked
    // against the new list too.
    if (row < changed->layers().size())
        changed->layers().at(row)->setType(type);
    m_layersLink = changed;
    setLayersLink();
}

void ActionInspector::setLayersLink()
{
    setLink(Link::createWithLayersActionLink(m_layersLink),
            kytoMorvaneBundle().localizedStringForKey(QStringLiteral("Set Layers"), {}, QStringLiteral("UndoStrings")));
}

// ---- Drops ----------------------------------------------------------------------------------

QStringList ActionInspector::dragTypesAccepted() const
{
    return {Pasteboard::FilenamesType, Pasteboard::URLType};
}

int ActionInspector::draggingEntered(const Pasteboard& pasteboard)
{
    // Shows the dragged file or address in the pane as a preview and stores nothing. A result of 0
    // refuses the drag, and all the refusals come before the pane is changed.
    const QString type = pasteboard.availableTypeFromArray(dragTypesAccepted());
    QString text;
    int tag = -1;
    if (type == Pasteboard::FilenamesType) {
        const QStringList paths = pasteboard.filenames();
        if (paths.isEmpty())
            return 0;
        // Only the first of several files is used, since a graphic has one action.
        text = paths.first();
        tag = FileTag;
    } else if (type == Pasteboard::URLType) {
        text = pasteboard.url().toString(QUrl::FullyEncoded);
        tag = URLTag;
    } else {
        return 0;
    }
    if (unlockedSelectedGraphics().isEmpty())
        return 0;
    QScopedValueRollback<bool> swapping(m_currentlySwappingTabs, true);
    m_tabView->setCurrentIndex(URLPage);
    // The tag is also the note for performDragOperation, which tells a path from an address by it.
    selectTag(m_actionTypePopup, tag);
    setURLFieldEnabled(true);
    m_urlTextField->setStringValue(text);
    return kDragOperationLink;
}

void ActionInspector::draggingExited()
{
    // Shows the stored actions again in place of the preview.
    update();
}

bool ActionInspector::performDragOperation(const Pasteboard&)
{
    // Reads the text and the kind that draggingEntered left in the pane, not the pasteboard, so it
    // depends on that call having accepted the drag. setURLLink and setFileLink are called
    // directly, without the page-change test of urlTextFieldAction.
    if (selectedTag(m_actionTypePopup) == FileTag)
        setFileLink();
    else
        setURLLink();
    return true;
}
