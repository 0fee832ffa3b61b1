/*
 * Keeps the current tool of a window, or of a palette without a host, in step with its tool
 * buttons, and passes the view's events to that tool. Buttons, keys and menu items lead to a
 * choice of tool, which updates the current tool and its cell; selectedToolDidChange then tells
 * the host, the selection and the inspectors. A sticky tool stays after use, while others give way
 * to the selection or browse tool after a mouse down. A tool chosen by its letter key is
 * temporary: the tool before it is remembered and comes back on release. Drops of graphics or
 * styles on a button change the style of its tool.
 */
#include "tools/KMModeController.h"

#include "tools/KMLineTool.h"
#include "tools/KMModeControllerHost.h"
#include "tools/KMModePreferenceExtension.h"
#include "tools/KMTool.h"
#include "tools/KMToolManager.h"
#include "tools/KMTextTool.h"
#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"
#include "tools/PasteboardHelper.h"
#include "tools/StickyMatrix.h"

#include "AppKit/Color.h"
#include "AppKit/Cursor.h"
#include "AppKit/Event.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/NotificationCenter.h"
#include "graphics/KMSelection.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoFoundation/QueuedCalls.h"
#include "document/KMModel.h"
#include "graphics/ConnectedGraphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageFill.h"
#include "lines/LineGraphic.h"
#include "shapes/BezierShape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {
// Shift is missing on purpose from the point of view of the key handler: a shifted character still
// chooses a tool, whereas these three leave the key to others.
constexpr ModifierFlags kKeyChoiceBlockers = ModifierFlags(ModifierFlag::Control) | ModifierFlag::Option | ModifierFlag::Command;
constexpr ModifierFlags kDoubleClickActionModifiers = ModifierFlags(ModifierFlag::Shift) | ModifierFlag::Command;
constexpr std::chrono::milliseconds kCellImageRefreshDelay{10};
constexpr int kDigitForTenthTool = 10;

const QString kSelectionLabel = QStringLiteral("Selection");
const QString kBrowseLabel = QStringLiteral("Browse");
const QString kHandLabel = QStringLiteral("Hand");
const QString kLineLabel = QStringLiteral("Line");
const QString kPenLabel = QStringLiteral("Pen");
const QString kShapeLabel = QStringLiteral("Shape");
const QString kTextLabel = QStringLiteral("Text");

// The drag types of the tool buttons: graphics of the canvases and styles of the style tray.
const QString kToolButtonGraphicMime = QStringLiteral("application/x-kytomorvane-graphic");
const QString kToolButtonStyleMime = QStringLiteral("application/x-kytomorvane-style");
constexpr quint32 kAllStyleParts = 0xFFFFFF; // every part of a style: fill, stroke, shadow, font…


// Read from the preferences on each switch, so a changed setting applies from the next choice of
// tool.
qint64 currentStickyBehavior()
{
    return toolPreferences().integerForKey(ToolDefaultsKeys::StickyBehavior);
}
} // namespace

KMModeController::KMModeController(KMModeControllerHost* host, KMToolManager* manager)
    : m_manager(manager ? manager : &KMToolManager::sharedToolManager())
{
    // The host has to be set before the buttons are made, because its read-only state decides
    // which tools get one. Making them also ends in selectedToolDidChange when there is a host, so
    // the host's view, selection and editing calls can already run during construction.
    setController(host);
    m_toolButtons = std::make_unique<StickyMatrix>();
    m_toolButtons->setAction([this] { selectToolAction(); });
    m_toolButtons->setDelegate(this);
    createStickyMatrix();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, ToolPreferencesDidChangeNotification, nullptr, [this](const Notification&) {
        performAfterDelay(this, kCellImageRefreshDelay, [this] { resetCellImages(); });
    });
    center.addObserver(this, KMToolIconDidChange, nullptr, [this](const Notification&) { m_toolButtons->update(); });
    center.addObserver(this, ActiveToolPreferencesDidChangeNotification, nullptr,
                       [this](const Notification&) { activeToolsChanged(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The button matrix is the context object of these connections, so they end when it is
        // destroyed and cannot call into a controller whose buttons are gone.
        QObject::connect(application, &QGuiApplication::applicationStateChanged, m_toolButtons.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 appDidBecomeActive();
                             else if (state == Qt::ApplicationInactive)
                                 appDidResignActive();
                         });
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_toolButtons.get(), [this] { appWillTerminate(); });
    }
}

KMModeController::~KMModeController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The delayed image refresh captures this object, so a pending call has to be cancelled along
    // with the observers.
    cancelQueuedCalls(this);
}

void KMModeController::setController(KMModeControllerHost* host)
{
    m_host = host;
}

GraphicView* KMModeController::graphicView() const
{
    return m_host ? m_host->graphicView() : nullptr;
}

bool KMModeController::isReadOnlyDocument() const
{
    return m_host && m_host->isDocumentReadOnly();
}

// Sets the tool and marks its cell without telling the host or the inspectors; callers that need
// that call selectedToolDidChange afterwards. The current sticky state is passed to the cell, so
// it must be settled first. A tool without a cell leaves the buttons as they are.
void KMModeController::setCurrentToolDirectly(KMTool* tool)
{
    m_currentTool = tool;
    if (tool)
        tool->setIsTemporary(false);
    for (int i = 0; i < m_toolButtons->cellCount(); ++i) {
        StickyButtonCell* cell = m_toolButtons->cellAt(i);
        if (tool && cell->tool() == tool) {
            m_toolButtons->selectCell(cell, m_isSticky, false);
            break;
        }
    }
}

// The order matters: positions in this list are used as cell indices, tags and menu indices. In a
// read-only document only read-only tools remain, with Browse moved to the front.
QList<KMTool*> KMModeController::tools() const
{
    const QList<KMTool*>& all = m_manager->toolbarTools();
    if (!isReadOnlyDocument())
        return all;
    QList<KMTool*> readOnly;
    for (KMTool* tool : all) {
        if (!tool->isReadOnly())
            continue;
        if (tool->label() == kBrowseLabel)
            readOnly.prepend(tool);
        else
            readOnly.append(tool);
    }
    return readOnly;
}

// ---- Events ------------------------------------------------------------------------------------

void KMModeController::mouseDown(const Event& event, GraphicView* view)
{
    // The hand and magnet tools run their whole drag inside this call, so the step after it, which
    // may change the tool, comes once the gesture is over.
    if (m_currentTool)
        m_currentTool->mouseDown(event, view);
    graphicViewPerformedMouseDown();
}

void KMModeController::otherMouseDown(const Event& event, GraphicView* view)
{
    if (KMTool* hand = toolWithLabel(kHandLabel))
        hand->otherMouseDown(event, view);
    // The hand leaves its own cursor behind, while the current tool has not changed, so that
    // tool's cursor is put back.
    setCurrentCursor();
}

void KMModeController::flagsChanged(const Event& event, GraphicView* view)
{
    if (m_currentTool)
        m_currentTool->flagsChanged(event, view);
}

void KMModeController::mouseMoved(const Event& event, GraphicView* view)
{
    if (m_currentTool)
        m_currentTool->mouseMoved(event, view);
}

bool KMModeController::handleKeyDown(const Event& event)
{
    const char16_t character = event.firstCharacter();
    if (!character || (event.modifierFlags & kKeyChoiceBlockers))
        return false;
    if (character >= u'0' && character <= u'9') {
        // Digits count the whole list, whatever this window shows, without the divider.
        QList<KMTool*> all = m_manager->allTools();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i]->isDivider()) {
                all.removeAt(i);
                break;
            }
        }
        // Turns the key into an index from 0: '3' gives 2, and '0' counts as 10 and gives 9, the
        // tenth tool.
        const int index = (character == u'0' ? kDigitForTenthTool : character - u'0') - 1;
        if (index >= all.size())
            return false;
        switchToToolWithLabel(all[index]->label(), false);
        return true;
    }
    // Any other character is looked up among the hot keys and chooses its tool only until the key
    // is released.
    KMTool* tool = toolForChar(character);
    if (!tool)
        return false;
    switchToTemporaryTool(tool);
    return true;
}

bool KMModeController::handleKeyUp(const Event& event)
{
    const char16_t character = event.firstCharacter();
    if (!character)
        return false;
    // The press already did the whole switch, so the release of a digit is only taken as handled.
    if (character >= u'0' && character <= u'9')
        return true;
    KMTool* tool = toolForChar(character);
    if (!tool)
        return false;
    switchFromTemporaryTool(tool);
    return true;
}

// Decides what follows a finished mouse down. A sticky tool and the home tool stay; otherwise the
// tool remembered from before a temporary switch returns, or, if there is none, the selection
// tool. Home is Selection, or Browse where the document does not offer Selection.
void KMModeController::graphicViewPerformedMouseDown()
{
    if (m_isSticky)
        return;
    const QString home = toolWithLabel(kSelectionLabel) ? kSelectionLabel : kBrowseLabel;
    if (m_currentTool && m_currentTool->label() == home)
        return;
    if (m_lastRealTool) {
        const QString label = m_lastRealTool->label();
        const bool wasSticky = m_lastToolWasSticky;
        switchToToolWithLabel(label, false);
        // Under the preference that makes a second choice sticky, switching again to the tool that
        // is now current restores its sticky state.
        if (wasSticky)
            switchToToolWithLabel(label, false);
        m_lastRealTool = nullptr;
        return;
    }
    switchToSelectionMode();
}

void KMModeController::graphicViewDidCreateGraphic(Graphic* graphic)
{
    if (!graphic)
        return;
    // While a sticky tool with inspectable graphics is drawing, selecting each new graphic would
    // replace what the inspectors show, so the graphics are held back until the selection tool
    // becomes current.
    if (m_currentTool && !m_currentTool->inspectableGraphics().isEmpty() && m_toolButtons->isSticky()) {
        m_graphicsToBeSelected.append(Ref<Graphic>(graphic));
    } else if (KMSelection* selection = m_host ? m_host->selection() : nullptr) {
        selection->selectGraphic(graphic);
    }
    // Making one graphic ends a temporary switch, even while the key is still down.
    if (m_currentTool && m_lastRealTool)
        switchFromTemporaryTool(m_currentTool);
}

QList<Graphic*> KMModeController::graphicsToBeSelected() const
{
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : m_graphicsToBeSelected)
        graphics.append(graphic.get());
    return graphics;
}

// ---- Choosing tools ----------------------------------------------------------------------------

KMTool* KMModeController::toolWithLabel(const QString& label) const
{
    // Tools that are not read-only count as absent in a read-only document, so callers must expect
    // null. The label compared is the unlocalized one.
    const bool readOnly = isReadOnlyDocument();
    for (KMTool* tool : m_manager->allTools())
        if (tool->label() == label && (!readOnly || tool->isReadOnly()))
            return tool;
    return nullptr;
}

KMTool* KMModeController::toolForChar(char16_t character) const
{
    const QVariantMap hotKeys = toolHotKeysDefaults(toolPreferences());
    // The map is walked in order of tool label, and the first tool whose hot key begins with this
    // character ends the search, even if the document does not offer that tool. The comparison is
    // case-sensitive.
    for (auto entry = hotKeys.cbegin(); entry != hotKeys.cend(); ++entry) {
        const QString key = entry.value().toString();
        if (!key.isEmpty() && key.at(0).unicode() == character)
            return toolWithLabel(entry.key());
    }
    return nullptr;
}

void KMModeController::switchToToolWithLabel(const QString& label, bool overrideSticky)
{
    KMTool* tool = toolWithLabel(label);
    if (!tool)
        return;
    const QList<KMTool*> shown = tools();
    const qsizetype index = shown.indexOf(tool);
    StickyButtonCell* cell = index >= 0 ? m_toolButtons->cellAt(int(index)) : nullptr;
    int row = 0;
    int column = 0;
    // The tool has no button, for instance because the toolbar list leaves it out. The buttons are
    // then cleared, and choosing the same tool again makes it sticky.
    if (!cell || !m_toolButtons->rowColumnOfCell(cell, &row, &column)) {
        if (tool == m_currentTool) {
            m_isSticky = true;
        } else {
            m_isSticky = false;
            setCurrentToolDirectly(tool);
            m_toolButtons->deselectAllCells();
        }
        selectedToolDidChange();
        return;
    }
    // The graphics held back for selection are dropped before the switch, so selectedToolDidChange
    // finds none when the first tool shown is chosen this way.
    if (!shown.isEmpty() && shown.first() == tool)
        m_graphicsToBeSelected.clear();
    // Value 0 selects the cell as sticky at once, and 2 never makes the tool sticky. Any other
    // value makes the first choice last for one use and a second choice of the current tool
    // sticky. An override goes ahead of all of them.
    const qint64 behavior = currentStickyBehavior();
    if (overrideSticky) {
        m_isSticky = true;
        m_toolButtons->stickySelectCellAtRowColumn(row, column);
    } else if (behavior == 0) {
        m_toolButtons->stickySelectCellAtRowColumn(row, column);
    } else if (behavior == 2) {
        m_toolButtons->selectCellAtRowColumn(row, column);
        m_isSticky = false;
    } else if (tool == m_currentTool) {
        m_toolButtons->stickySelectCellAtRowColumn(row, column);
    } else {
        m_toolButtons->nonstickySelectCellAtRowColumn(row, column);
        m_isSticky = false;
    }
    setCurrentToolDirectly(tool);
    selectedToolDidChange();
}

void KMModeController::switchToTemporaryTool(KMTool* tool)
{
    // Key repeat and a second hot key end here while a temporary tool is active; otherwise the
    // temporary tool would overwrite the one to return to.
    if (m_lastRealTool || !tool)
        return;
    m_lastRealTool = m_currentTool;
    m_lastToolWasSticky = m_isSticky;
    // The sticky override keeps a tool that has a button through several mouse downs, since
    // graphicViewPerformedMouseDown leaves sticky tools alone.
    switchToToolWithLabel(tool->label(), true);
    // Set after the switch, because setCurrentToolDirectly clears the flag.
    if (m_currentTool)
        m_currentTool->setIsTemporary(true);
}

void KMModeController::switchFromTemporaryTool(KMTool* tool)
{
    // The release of a key whose tool is not the current one changes nothing, so letting go of a
    // second key does not end the first key's tool.
    if (!m_lastRealTool || tool != m_currentTool)
        return;
    const QString label = m_lastRealTool->label();
    switchToToolWithLabel(label, false);
    if (m_lastToolWasSticky)
        switchToToolWithLabel(label, false);
    m_lastRealTool = nullptr;
    // The switches above may set the sticky state by the preference, so the remembered value is
    // written last.
    m_isSticky = m_lastToolWasSticky;
}

void KMModeController::switchToSelectionMode()
{
    m_graphicsToBeSelected.clear();
    KMTool* tool = toolWithLabel(kSelectionLabel);
    // Selection needs no sticky state, as it is the home tool. When only Browse is available it is
    // marked sticky and stays after each mouse down.
    m_isSticky = false;
    if (!tool) {
        tool = toolWithLabel(kBrowseLabel);
        m_isSticky = true;
    }
    setCurrentToolDirectly(tool);
    selectedToolDidChange();
}

void KMModeController::selectToolAction()
{
    StickyButtonCell* cell = m_toolButtons->selectedCell();
    KMTool* tool = cell ? cell->tool() : nullptr;
    if (tool && tool->isDivider()) {
        // The divider is a button but not a tool: pressing it toggles the expanded list, and the
        // buttons are rebuilt before a tool is chosen, because the old cells no longer match the
        // list.
        toolPreferences().setBool(!toolPreferences().boolForKey(ToolDefaultsKeys::ExpandedTools), ToolDefaultsKeys::ExpandedTools);
        activeToolsChanged();
        switchToSelectionMode();
        return;
    }
    // Taken from the matrix first, because the next call passes this value back to the selected
    // cell.
    m_isSticky = m_toolButtons->isSticky();
    setCurrentToolDirectly(tool);
    if (!m_host)
        NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, nullptr);
    const std::optional<Event>& event = m_toolButtons->currentEvent();
    // The tool's special action runs only on a left release with Shift or Command held. If the
    // tool reports that it did something, the click counts as used and the selection tool takes
    // over.
    if (tool && event && event->type == EventType::LeftMouseUp && (event->modifierFlags & kDoubleClickActionModifiers)
        && tool->performToolDoubleClickActionForGraphicView(graphicView())) {
        switchToSelectionMode();
        return;
    }
    selectedToolDidChange();
}

void KMModeController::selectToolByMenuItem(int tag)
{
    const int columns = m_toolButtons->columns();
    // With 4 columns, tag 6 means row 1, column 2.
    m_toolButtons->stickySelectCellAtRowColumn(tag / columns, tag % columns);
}

// Every completed choice of tool ends here. The old target is cleared and the new tool activated
// before the selection is dealt with, and the inspectors are notified only afterwards, so that
// they read the final state.
void KMModeController::selectedToolDidChange()
{
    for (KMTool* tool : tools())
        if (tool != m_currentTool)
            tool->setInspectTool(false);
    if (m_host)
        m_host->clearTargetGraphic();
    if (m_currentTool)
        m_currentTool->becomeActiveToolInView(graphicView());
    KMSelection* selection = m_host ? m_host->selection() : nullptr;
    // The inspectors show either the tool's own graphics or the selection, so a tool with
    // inspectable graphics empties the selection.
    if (m_currentTool && !m_currentTool->inspectableGraphics().isEmpty() && selection)
        selection->clearSelection();
    if (m_currentTool && m_currentTool->label() == kSelectionLabel) {
        if (!m_graphicsToBeSelected.isEmpty() && m_host)
            m_host->endEditing();
        KMModel* model = m_host ? m_host->currentModel() : nullptr;
        if (selection && model && !m_graphicsToBeSelected.isEmpty()) {
            selection->beginSelectionChange();
            // A graphic held back earlier may have left the model since, by an undo for example,
            // so only those still found in it are selected. The surrounding begin and end calls
            // group the additions into one selection change.
            for (const Ref<Graphic>& graphic : std::as_const(m_graphicsToBeSelected))
                if (model->indexOfGraphic(graphic.get()) >= 0)
                    selection->selectGraphic(graphic.get());
            selection->endSelectionChange();
        }
        m_graphicsToBeSelected.clear();
    } else if (m_host) {
        m_host->endEditing();
    }
    NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, this);
    setCurrentCursor();
}

void KMModeController::setCurrentCursor()
{
    if (!m_host || !m_currentTool)
        return;
    GraphicView* view = m_host->graphicView();
    if (!view)
        return;
    m_host->setDocumentCursor(m_currentTool->cursorForGraphicView(view));
}

// ---- Buttons, menu and notifications -----------------------------------------------------------

void KMModeController::createStickyMatrix()
{
    const QList<KMTool*> shown = tools();
    m_toolButtons->setCellCount(int(shown.size()));
    for (int i = 0; i < m_toolButtons->cellCount(); ++i) {
        StickyButtonCell* cell = m_toolButtons->cellAt(i);
        KMTool* tool = i < shown.size() ? shown[i] : nullptr;
        cell->setIsSticky(false);
        cell->setOn(false);
        cell->setTool(tool);
        cell->setTag(i);
        // The full tip names the hot key, so a tool without one shows just its label.
        cell->setToolTip(tool ? (tool->hotKey() ? tool->toolTip() : tool->localizedLabel()) : QString());
        cell->setEnabled(tool != nullptr);
    }
    m_toolButtons->sizeToCells();
    // Forgets the current tool, so that the check at the end can tell whether the branch for a
    // missing host has chosen one.
    setCurrentToolDirectly(nullptr);
    if (!m_host) {
        // Without a window only the creation tools make sense (their styles can be edited).
        bool chosen = false;
        for (int i = 0; i < m_toolButtons->cellCount(); ++i) {
            StickyButtonCell* cell = m_toolButtons->cellAt(i);
            const bool creation = cell->tool() && cell->tool()->isGraphicTool();
            if (!creation)
                cell->setEnabled(false);
            if (creation && !chosen) {
                chosen = true;
                // The first creation tool is chosen directly, without selectedToolDidChange, since
                // there is no host to inform.
                m_isSticky = false;
                m_toolButtons->selectCell(cell, false, false);
                m_currentTool = cell->tool();
            }
        }
    }
    if (!m_currentTool)
        switchToSelectionMode();
    m_toolButtons->update();
    // The menu items refer to tools by index, so the menu is thrown away with the old buttons and
    // built again when next asked for.
    m_modeMenu.reset();
}

void KMModeController::resetCellImages()
{
    const QList<KMTool*> shown = tools();
    // Assigns the tools to the cells again without touching the selection or the sticky state,
    // unlike createStickyMatrix.
    for (int i = 0; i < m_toolButtons->cellCount(); ++i)
        m_toolButtons->cellAt(i)->setTool(i < shown.size() ? shown[i] : nullptr);
    m_toolButtons->update();
}

void KMModeController::activeToolsChanged()
{
    createStickyMatrix();
    if (m_host)
        m_host->resetModeBar();
}

QMenu* KMModeController::modeMenu()
{
    if (!m_modeMenu)
        rebuildModeMenu();
    return m_modeMenu.get();
}

void KMModeController::rebuildModeMenu()
{
    m_modeMenu = std::make_unique<QMenu>(KMLocalizedString(QStringLiteral("Drawing Mode")));
    const QList<KMTool*> shown = tools();
    for (int i = 0; i < shown.size(); ++i) {
        QAction* item = m_modeMenu->addAction(shown[i]->localizedLabel());
        item->setData(i);
        // Captures the index rather than the tool; it matches the cell with the same index only as
        // long as the buttons are not rebuilt.
        QObject::connect(item, &QAction::triggered, m_modeMenu.get(), [this, i] { selectToolByMenuItem(i); });
    }
}

void KMModeController::menuForCell(QMenu* menu, int row, int column)
{
    const QList<KMTool*> shown = tools();
    // The reverse of the division in selectToolByMenuItem: row 1, column 2 of 4 columns gives 6.
    // Cells beyond the list get no menu.
    const int index = row * m_toolButtons->columns() + column;
    if (index >= 0 && index < shown.size())
        shown[index]->popupMenu(menu, graphicView());
}

void KMModeController::toolDefaultsWereReset()
{
    for (KMTool* tool : tools())
        tool->resetDefaults();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(KIInspectorSelectionDidChangeNotification, nullptr);
    // The constructor observes this notification too, so the button images are refreshed shortly
    // after the reset.
    center.post(ToolPreferencesDidChangeNotification, this);
}

void KMModeController::appDidResignActive()
{
    if (m_host && m_host->graphicView())
        m_host->clearTargetGraphic();
}

void KMModeController::appDidBecomeActive()
{
    if (m_currentTool && graphicView())
        m_currentTool->becomeActiveToolInView(graphicView());
}

void KMModeController::appWillTerminate()
{
    // The host may go away before this controller while the application quits. From here on the
    // checks for a null host skip everything that would reach it.
    setController(nullptr);
}

Graphic* KMModeController::linePrototype() const
{
    const KMLineTool* tool = m_manager->firstToolOfClass<KMLineTool>();
    // The tool keeps the prototype; callers get a plain pointer, or null when the manager has no
    // such tool.
    return tool ? tool->prototype() : nullptr;
}

Graphic* KMModeController::textToolPrototype() const
{
    const KMTextTool* tool = m_manager->firstToolOfClass<KMTextTool>();
    return tool ? tool->prototype() : nullptr;
}

namespace {
QVariantMap textPrototypeFirstCharacterAttributes(const Graphic* prototype)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(prototype);
    // A prototype that is null, not solid or without text gives an empty map, from which the
    // callers fall back to their defaults.
    return solid && solid->textArea() ? solid->textArea()->startingFontAttributes() : QVariantMap();
}
} // namespace

Font KMModeController::defaultFontFromTextToolPrototype() const
{
    return fontAttribute(textPrototypeFirstCharacterAttributes(textToolPrototype()));
}

QColor KMModeController::defaultTextColorFromTextToolPrototype() const
{
    const std::optional<Color> colour =
        colorAttribute(textPrototypeFirstCharacterAttributes(textToolPrototype()).value(NSForegroundColorAttributeName));
    return colour ? colour->toQColor() : QColor(Qt::black);
}

void KMModeController::addInspectedObjects(QList<Graphic*>& objects) const
{
    if (m_currentTool && m_currentTool->isInspecting())
        objects.append(m_currentTool->inspectableGraphics());
}

// Picks the tool that could have made the graphic. Lines and connected shapes are tested first,
// and a null or otherwise unknown graphic gives null.
KMTool* KMModeController::toolForGraphic(const Graphic* graphic) const
{
    if (dynamic_cast<const LineGraphic*>(graphic) || dynamic_cast<const ConnectedGraphic*>(graphic))
        return toolWithLabel(kLineLabel);
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    if (!solid)
        return nullptr;
    const MorvaneStyle* style = solid->style();
    const bool fillDraws = style && style->fillStyle() && style->fillStyle()->draws();
    const bool strokeDraws = style && style->strokeStyle() && style->strokeStyle()->draws();
    const bool textEmpty = !solid->textArea() || solid->textArea()->contentsLength() == 0;
    const bool hasImage = solid->imageFill() != nullptr;
    // Only a graphic that has text but no visible fill, no visible stroke and no image belongs to
    // the text tool. With any of these, or without text, it counts as a shape, and a Bezier
    // outline sends it to the pen.
    if (fillDraws || strokeDraws || textEmpty || hasImage) {
        const auto* shaped = dynamic_cast<const ShapedGraphic*>(solid);
        if (!shaped)
            return nullptr;
        return toolWithLabel(dynamic_cast<const BezierShape*>(shaped->shape()) ? kPenLabel : kShapeLabel);
    }
    return toolWithLabel(kTextLabel);
}

void KMModeController::addGraphicToFavorites(Graphic* graphic)
{
    // Casting a null tool gives null, so graphics without a matching tool are ignored.
    if (auto* tool = dynamic_cast<KMGraphicTool*>(toolForGraphic(graphic)))
        tool->newStyleUsingGraphic(graphic);
}

// ---- Drops on the buttons ----------------------------------------------------------------------

KMTool* KMModeController::toolUnderDragLocation(QPointF location) const
{
    const int index = m_toolButtons->indexOfCellAtPoint(location);
    if (index < 0)
        return nullptr;
    const int row = index / m_toolButtons->columns();
    const int column = index % m_toolButtons->columns();
    const QList<KMTool*> shown = tools();
    const int toolIndex = std::max(row, column);
    return toolIndex < shown.size() ? shown[toolIndex] : nullptr;
}

DragOperation KMModeController::dragOperation(const QMimeData& data, QPointF location) const
{
    if (data.hasFormat(kToolButtonGraphicMime)) {
        // The answer for a graphic depends on what draggingEntered stored, so that call has to
        // come before any update.
        if (m_temporaryDroppableGraphics.isEmpty())
            return DragOperation::None;
    } else if (!data.hasFormat(kToolButtonStyleMime)) {
        return DragOperation::None;
    }
    KMTool* tool = toolUnderDragLocation(location);
    return tool && tool->isGraphicTool() ? DragOperation::Copy : DragOperation::None;
}

DragOperation KMModeController::draggingEntered(const QMimeData& data, QPointF location)
{
    // The pasteboard is decoded once, on entry, and later moves only look at the stored result.
    // Clearing first keeps a graphic from an earlier drag from making this one acceptable.
    m_temporaryDroppableGraphics.clear();
    if (data.hasFormat(kToolButtonGraphicMime)) {
        // Only one graphic that is not a group can stand for a tool's style.
        const std::optional<QList<Ref<Graphic>>> graphics =
            PasteboardHelper::pasteboardGraphics(Pasteboard::pasteboardForMimeData(&data), nullptr);
        if (graphics && graphics->size() == 1 && !dynamic_cast<const Group*>(graphics->first().get()))
            m_temporaryDroppableGraphics = *graphics;
    }
    return dragOperation(data, location);
}

DragOperation KMModeController::draggingUpdated(const QMimeData& data, QPointF location)
{
    return dragOperation(data, location);
}

void KMModeController::draggingExited()
{
    m_temporaryDroppableGraphics.clear();
}

void KMModeController::concludeDragOperation(const QMimeData& data, QPointF location)
{
    KMTool* tool = toolUnderDragLocation(location);
    if (tool && data.hasFormat(kToolButtonGraphicMime)) {
        // The dropped graphic's whole style becomes the style the tool makes graphics with.
        PasteboardHelper helper;
        // The graphics are read anew from the dropped data; the list stored on entry serves only
        // to decide whether a drop is allowed.
        helper.unloadFromPasteboard(Pasteboard::pasteboardForMimeData(&data), nullptr, nullptr, false);
        if (!helper.graphics().isEmpty()) {
            QVariantMap style;
            helper.graphics().first()->addStyleToDictionary(kAllStyleParts, style);
            tool->applyStyle(style);
        }
    } else if (tool && data.hasFormat(kToolButtonStyleMime)) {
        // The style tray's drag carries a style dictionary as a property list; nothing else is
        // read from it.
        const QVariant style = PropertyList::read(data.data(kToolButtonStyleMime));
        // Data that does not parse to a dictionary leaves the tool's style unchanged.
        if (style.typeId() == QMetaType::QVariantMap)
            tool->applyStyle(style.toMap());
    }
    // Cleared whatever the outcome, so the next drag starts without stored graphics.
    m_temporaryDroppableGraphics.clear();
}
