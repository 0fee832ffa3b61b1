/*
 * Lays out, paints and edits one row of the canvas sidebar, and handles clicks and tool tips
 * inside it. The geometry functions are the shared base: painting, hit testing, the title editor
 * and the tips take their rectangles from them, so what is drawn and what reacts stay in the same
 * place. Rows hold no state here; the item comes from the view by index, the icon size and the
 * shown canvas from its controller, and the hovered layer from the view. Clicks change the layer
 * directly, while an edited title goes back to the view, which does the renaming.
 */
#include "window/KMCanvasTableCell.h"

#include "canvas/GraphicView.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMCanvasSidebarImages.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"

#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

// All measures are in view units; the first three limit both the width and the height of a
// thumbnail.
constexpr qreal kCanvasIconWidth = 96;
constexpr qreal kLayerIconWidth = 32;
constexpr qreal kSmallIconWidth = 28;
constexpr qreal kIconInset = 7;         // thumbnail from the cell's left edge
constexpr qreal kCanvasIconTop = 18;    // a large canvas thumbnail from the cell's top, under its title
constexpr qreal kTitleGap = 18;         // title x beyond the thumbnail width limit
constexpr qreal kLayerTitleIndent = 15; // layer titles further right than canvas titles
constexpr qreal kTitleHeight = 14;
constexpr qreal kButtonGap = 4;
constexpr qreal kMarkerX = 8;
constexpr qreal kSelectionMarkerX = 6;
constexpr qreal kNarrowTitleRect = 25;
constexpr qreal kNarrowTitleLimit = 35;
constexpr qreal kHoveredOpacity = 0.75;
constexpr qreal kIdleOpacity = 0.4;

const QString kVisibleKey = QStringLiteral("isVisible");
const QString kPrintableKey = QStringLiteral("isPrintable");
const QString kLockedKey = QStringLiteral("isLocked");

// A null item gives false, so the geometry functions treat it like a layer.
bool isCanvas(const KMCanvas* item) { return dynamic_cast<const KMModel*>(item) != nullptr; }

// A view without a controller, as after it has been detached, falls back to the large icons.
bool smallIconsOf(const KMCanvasOutlineView* view)
{
    return view && view->controller() && view->controller()->useSmallIcons();
}

// One picture sets the size for all three toggles, which keeps them evenly spaced whichever image
// each one shows.
QSizeF buttonSize() { return canvasSidebarImage(QStringLiteral("TinyVisible")).deviceIndependentSize(); }

// The key and the image pairs of each toggle: the image of the state that always shows (the
// exception: hidden, not printable, locked), and the one that shows only while hovered.
struct ToggleImages {
    const QString& key;
    const char* exceptional;
    const char* usual;
    bool exceptionalWhenValue; // the flag's value that counts as the exception
};
// Indexed by the LayerButton value, so the entries must keep the order of that enumeration. The
// lock is reversed against the other two: its exception is the value true.
const ToggleImages kToggles[] = {
    {kVisibleKey, "VisibleDisabled", "TinyVisible", false},
    {kPrintableKey, "PrintDisabled", "TinyPrint", false},
    {kLockedKey, "TinyLock", "LockDisabled", true},
};

// The active colour group is asked for explicitly, so the colour does not depend on the window's
// state; callers decide when to use it.
QColor alternateSelectedControlColor() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }

} // namespace

// The view is also the parent object, so it deletes this delegate and the stored pointer does not
// outlive it.
KMCanvasTableCell::KMCanvasTableCell(KMCanvasOutlineView* view) : QStyledItemDelegate(view), m_view(view) {}

// ---- Geometry -------------------------------------------------------------------------------

int KMCanvasTableCell::iconWidth(const KMCanvas* item, bool useSmallIcons)
{
    if (useSmallIcons)
        return int(kSmallIconWidth);
    return int(isCanvas(item) ? kCanvasIconWidth : kLayerIconWidth);
}

// Shrinks to the limit with the proportions kept and never enlarges. With a limit of 96, a 960 by
// 480 canvas gives 96 by 48 and a 480 by 960 one gives 48 by 96. An empty size returns early, so
// the divisions below do not meet a zero divisor.
QSizeF KMCanvasTableCell::iconSizeForItem(const KMCanvas* item, bool useSmallIcons)
{
    if (!item)
        return {};
    const qreal limit = iconWidth(item, useSmallIcons);
    const QSizeF size = item->iconCanvasSize();
    if (size.width() <= limit && size.height() <= limit)
        return size;
    if (size.width() > size.height())
        return {limit, limit * size.height() / size.width()};
    return {limit * size.width() / size.height(), limit};
}

qreal KMCanvasTableCell::rowHeight(const KMCanvas* item, bool useSmallIcons)
{
    if (useSmallIcons || !item)
        return kMinimumRowHeight;
    // A large canvas row needs 18 above the thumbnail for the title and 6 below it; a layer row
    // needs only a small margin. A canvas thumbnail 72 high thus asks for a row of 96, a layer
    // thumbnail 32 high for 36.
    const qreal extra = isCanvas(item) ? 24 : 4;
    return std::max(kMinimumRowHeight, std::ceil(iconSizeForItem(item, false).height() + extra));
}

QRectF KMCanvasTableCell::iconRect(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item)
{
    // Used for the click test as well as for painting, so a double click matches the box on
    // screen.
    const bool small = smallIconsOf(view);
    const qreal limit = iconWidth(item, small);
    QSizeF size = iconSizeForItem(item, small);
    // The picture drawn last decides the box, so that it fills it; shrunk to the limit.
    if (item && !item->cachedIcon().isNull()) {
        size = item->cachedIcon().deviceIndependentSize();
        // The larger of the two ratios decides, so both sides end within the limit: a cached
        // picture of 192 by 96 against a limit of 96 gives 2 and becomes 96 by 48.
        const qreal over = std::max(size.height() / limit, size.width() / limit);
        if (over > 1)
            size /= over;
    }
    // A large canvas hangs its picture under the title; the others are centred in the row, rounded
    // down to keep an offset from the cell's top whole.
    const qreal y = isCanvas(item) && !small ? cell.y() + kCanvasIconTop : cell.y() + std::floor((cell.height() - size.height()) / 2);
    return {cell.x() + kIconInset, y, size.width(), size.height()};
}

qreal KMCanvasTableCell::textOrigin(const KMCanvas* item, bool useSmallIcons)
{
    // A large canvas has its title above the thumbnail, so the thumbnail's width does not push it
    // right. Elsewhere the title stands beside it: a large layer starts at 32 + 18 + 15 = 65, a
    // small canvas at 28 + 18 = 46.
    if (isCanvas(item) && !useSmallIcons)
        return kTitleGap;
    return iconWidth(item, useSmallIcons) + kTitleGap + (isCanvas(item) ? 0 : kLayerTitleIndent);
}

// The x is measured from the viewport's edge and not from the cell, so titles line up whatever the
// indentation. The width is what remains up to the cell's right edge and turns negative in a very
// narrow list. Painting, the editor and the tool tip all start from this rectangle.
QRectF KMCanvasTableCell::editBounds(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item)
{
    const bool small = smallIconsOf(view);
    const qreal x = textOrigin(item, small);
    qreal y;
    if (!isCanvas(item))
        y = small ? std::floor(cell.y()) : std::floor(cell.y() + 3);
    else
        y = small ? std::floor(cell.y() + cell.height() / 2 - 6) : cell.y() + 2;
    return {x, y, cell.x() + cell.width() - x, kTitleHeight};
}

// Gives the bottom left corner of the toggle row, two units above the cell's bottom and level with
// the title's left edge; users have to subtract the height.
QPointF KMCanvasTableCell::layerButtonOrigin(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item)
{
    return {textOrigin(item, smallIconsOf(view)), cell.y() + cell.height() - 2};
}

QRectF KMCanvasTableCell::layerButtonRect(LayerButton button, const QRectF& cell, const KMCanvasOutlineView* view,
                                          const KMCanvas* item)
{
    const QPointF origin = layerButtonOrigin(cell, view, item);
    const QSizeF size = buttonSize();
    // The value of button is its place from the left. With toggles 14 wide and gaps of 4, those of
    // a large layer start at 65, 83 and 101.
    return {origin.x() + int(button) * (size.width() + kButtonGap), origin.y() - size.height(), size.width(), size.height()};
}

// Drops a title only when the space is tiny and the title is long: in a width of 20 a title of 40
// is left out, but one of 30 is still drawn.
bool KMCanvasTableCell::titleIsDrawn(qreal titleWidth, qreal rectWidth)
{
    return !(rectWidth < kNarrowTitleRect && titleWidth > kNarrowTitleLimit);
}

QFont KMCanvasTableCell::titleFont(bool bold)
{
    QFont font = QApplication::font();
    // A fixed pixel size replaces the application's own, because the title height and the rows are
    // fixed measures too.
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

// ---- Clicks ---------------------------------------------------------------------------------

bool KMCanvasTableCell::mouseDown(const Event& event, const QRectF& cell, KMCanvasOutlineView* view, KMCanvas* item,
                                  EventSource& source)
{
    // The result tells whether the click did something here. Canvas rows, clicks on the title and
    // a toggle press that was abandoned all give false.
    auto* layer = dynamic_cast<KMLayer*>(item);
    if (!layer || !view)
        return false;
    const QPointF at = event.locationInView;
    // Further clicks of a series end in this branch, so a quick second press on a toggle does not
    // flip it again; only the thumbnail answers, by activating the layer.
    if (event.clickCount > 1) {
        if (!iconRect(cell, view, item).contains(at))
            return false;
        view->activateLayer(layer);
        return true;
    }
    // The test does not ask whether the toggle is drawn, so all three places react even in a row
    // not hovered.
    for (int button = VisibleButton; button <= LockedButton; ++button) {
        const QRectF rect = layerButtonRect(LayerButton(button), cell, view, item);
        if (rect.contains(at))
            return trackButtonRect(rect, view, kToggles[button].key, layer, source);
    }
    return false;
}

// A key other than the first two is read as the lock.
bool KMCanvasTableCell::layerValueForKey(const KMLayer* layer, const QString& key)
{
    if (key == kVisibleKey)
        return layer->isVisible();
    if (key == kPrintableKey)
        return layer->isPrintable();
    return layer->isLocked();
}

void KMCanvasTableCell::setLayerValueForKey(KMLayer* layer, const QString& key, bool value)
{
    // An unchanged value stops here, so the layer's setter runs only for a real change.
    if (layerValueForKey(layer, key) == value)
        return;
    if (key == kVisibleKey)
        layer->setIsVisible(value);
    else if (key == kPrintableKey)
        layer->setIsPrintable(value);
    else if (key == kLockedKey)
        layer->setIsLocked(value);
}

// Follows the press in a loop of its own and acts on release. Leaving the rectangle once cancels
// for good; coming back does not resume. It also gives up when the source has no more events.
bool KMCanvasTableCell::trackButtonRect(const QRectF& rect, KMCanvasOutlineView* view, const QString& key, KMLayer* layer,
                                        EventSource& source)
{
    (void)view;
    // Waiting for events may let other code run that deletes the layer. The weak reference is
    // checked after each event, before the raw pointer is used.
    const KFWeakRef<KMLayer> kept(layer);
    for (;;) {
        const std::optional<Event> next = source.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
        if (!next || !rect.contains(next->locationInView) || !kept)
            return false;
        if (next->type != EventType::LeftMouseUp)
            continue;
        if (!next->has(ModifierFlag::Option)) {
            setLayerValueForKey(layer, key, !layerValueForKey(layer, key));
        } else {
            // Set apart: the clicked layer takes the usual value, the others the exception.
            const bool usual = key != kLockedKey;
            // True for visible and printable, false for locked.
            setLayerValueForKey(layer, key, usual);
            QList<KMLayer*> others;
            if (KMModel* canvas = layer->model())
                for (const Ref<KMLayer>& other : canvas->layers())
                    if (other.get() != layer)
                        others.append(other.get());
            // Makes a second such click undo the first. With three visible layers, clicking one
            // hides the other two; clicking it again finds none of them visible and shows both.
            // The state is read for all of them before any is changed, or the first change could
            // alter the answer.
            const bool anyUsual = std::any_of(others.begin(), others.end(),
                                              [&](KMLayer* other) { return layerValueForKey(other, key) == usual; });
            for (KMLayer* other : others)
                setLayerValueForKey(other, key, anyUsual ? !usual : usual);
        }
        // Set after the setters have run, and once for the whole click, also when several layers
        // changed.
        if (UndoManager* undo = layer->undoManager())
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Layer Change")));
        return true;
    }
}

// ---- Drawing --------------------------------------------------------------------------------

bool KMCanvasTableCell::hasFocus(const KMCanvas* item) const
{
    // This is not the keyboard focus: it is true for the canvas now shown in the window and for
    // that canvas's active layer. Without a view, controller, window or shown canvas it is false.
    MorvaneWindowController* window = m_view && m_view->controller() ? m_view->controller()->morvaneWindowController() : nullptr;
    KMModel* current = window ? window->currentModel() : nullptr;
    return item && current && (item == current || item == current->activeLayer());
}

QSize KMCanvasTableCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KMCanvas* item = m_view ? m_view->itemForIndex(index) : nullptr;
    // Heights come from the controller when there is one, so the view and the controller agree on
    // them; the minimum height serves only without it.
    const qreal height = m_view && m_view->controller() ? m_view->controller()->heightOfRowByItem(item) : kMinimumRowHeight;
    return {std::max(option.rect.width(), 1), int(height)};
}

void KMCanvasTableCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    KMCanvas* item = m_view ? m_view->itemForIndex(index) : nullptr;
    if (!item)
        return;
    // Selection is read from the selection model instead of the style option.
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
    // The drawing functions change pen, brush, font and opacity, which must not leak into the next
    // row.
    painter->save();
    if (auto* canvas = dynamic_cast<KMModel*>(item))
        drawCanvas(painter, canvas, option.rect, selected);
    else if (auto* layer = dynamic_cast<KMLayer*>(item))
        drawLayer(painter, layer, option.rect, selected);
    painter->restore();
}

void KMCanvasTableCell::drawCanvas(QPainter* painter, KMModel* canvas, const QRectF& cell, bool selected) const
{
    drawCanvasIcon(painter, canvas, cell, selected);
    drawText(painter, canvas, cell);
}

void KMCanvasTableCell::drawLayer(QPainter* painter, KMLayer* layer, const QRectF& cell, bool selected) const
{
    const bool hovered = m_view->lastLayerUnderMouse() == layer;
    for (int button = VisibleButton; button <= LockedButton; ++button) {
        const ToggleImages& toggle = kToggles[button];
        const bool exceptional = layerValueForKey(layer, toggle.key) == toggle.exceptionalWhenValue;
        // A visible, printable, unlocked layer shows no toggles at all until the pointer is over
        // its row; a hidden one keeps its crossed eye.
        if (!exceptional && !hovered)
            continue;
        const QImage& image = canvasSidebarImage(QString::fromLatin1(exceptional ? toggle.exceptional : toggle.usual));
        painter->setOpacity(hovered ? kHoveredOpacity : kIdleOpacity);
        painter->drawImage(layerButtonRect(LayerButton(button), cell, m_view, layer), image);
    }
    // The opacity set for the toggles would otherwise fade the title and thumbnail as well.
    painter->setOpacity(1);
    drawText(painter, layer, cell);
    drawCanvasIcon(painter, layer, cell, selected);
    // The markers below stand at fixed places near the left edge, in the margin that indentation
    // leaves. A cell that starts at 0 has no such margin, and they would cover its thumbnail.
    if (cell.x() == 0)
        return;
    if (hasFocus(layer)) {
        const QImage& pen = canvasSidebarImage(QString::fromLatin1(layer->isLocked() ? "Layers-Pen-Lock" : "Layers-Pen"));
        painter->drawImage(QPointF(kMarkerX, cell.y() + 3), pen);
    }
    if (dynamic_cast<KMLayerClone*>(layer)) {
        // The badge keeps its place whether or not the pen is drawn: with a pen 10 high it sits 16
        // below the cell's top.
        const qreal penHeight = canvasSidebarImage(QStringLiteral("Layers-Pen")).deviceIndependentSize().height();
        painter->drawImage(QPointF(kMarkerX, cell.y() + 3 + penHeight + 3), canvasSidebarImage(QStringLiteral("SharedLayerBadge")));
    }
    MorvaneWindowController* window = m_view->controller() ? m_view->controller()->morvaneWindowController() : nullptr;
    if (window && window->isAnyGraphicSelectedOnLayer(layer))
        painter->drawImage(QPointF(kSelectionMarkerX, cell.y()), canvasSidebarImage(QStringLiteral("Layers-Selection")));
}

void KMCanvasTableCell::drawCanvasIcon(QPainter* painter, KMCanvas* item, const QRectF& cell, bool selected) const
{
    const QRectF rect = iconRect(cell, m_view, item);
    // The cached thumbnail; asking for it queues its drawing when there is none yet.
    const QImage image = item->variableIconImage(iconWidth(item, smallIconsOf(m_view)));
    const bool small = smallIconsOf(m_view);
    if (isCanvas(item) && hasFocus(item)) {
        // The shown canvas floats over the list: a soft shadow below its box.
        const qreal blur = small ? 3 : 6;
        painter->setPen(Qt::NoPen);
        // Stacks faint rectangles from the widest to the narrowest. With a blur of 6 the first
        // reaches 3 units beyond the box on each side; the overlaps darken towards the box, which
        // gives the soft edge. It must come before the white fill, which covers the middle.
        for (int step = int(blur); step >= 1; --step) {
            painter->setBrush(QColor::fromRgbF(0.2, 0.2, 0.2, 0.5 / blur));
            painter->drawRect(rect.translated(0, 2).adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0));
        }
    }
    // Gives transparent thumbnails a paper ground, and shows an empty box while there is no
    // picture yet.
    painter->fillRect(rect, Qt::white);
    if (!image.isNull())
        painter->drawImage(rect, image);
    QColor frame;
    // Selection wins over the shared layer's colour, so a selected shared layer is told apart by
    // its title and badge.
    if (selected)
        frame = m_view->outlineHasFocus() ? alternateSelectedControlColor() : QColor(Qt::darkGray);
    else if (dynamic_cast<KMLayerClone*>(item))
        frame = KMLayerClone::masterLayerColor();
    else
        frame = QColor(Qt::lightGray);
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    // The half unit inset centres the one unit pen on the outermost pixels, keeping the frame
    // inside the box.
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void KMCanvasTableCell::drawText(QPainter* painter, KMCanvas* item, const QRectF& cell) const
{
    const QString title = KMCanvasController::nameForItem(item);
    if (title.isEmpty())
        return;
    const QRectF rect = editBounds(cell, m_view, item);
    const bool boldCanvas = isCanvas(item) && hasFocus(item);
    const QFont font = titleFont(boldCanvas);
    // Measured in the font about to be used, since the bold title of the shown canvas runs wider.
    if (!titleIsDrawn(QFontMetricsF(font).horizontalAdvance(title), rect.width()))
        return;
    painter->setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // A white copy one unit lower goes first, so the title painted over it looks engraved.
    if (boldCanvas) {
        painter->setPen(Qt::white);
        painter->drawText(rect.translated(0, 1), flags, title);
    }
    painter->setPen(dynamic_cast<KMLayerClone*>(item) ? KMLayerClone::masterLayerLabelColor() : QColor(Qt::black));
    painter->drawText(rect, flags, title);
}

// Gives the frame the whole title would need, or a null rectangle when it already fits or when the
// pointer is on a layer's toggles, which have tips of their own.
QRectF KMCanvasTableCell::expansionFrame(const QRectF& cell, const KMCanvas* item, QPointF pointer) const
{
    if (!isCanvas(item)) {
        const QPointF origin = layerButtonOrigin(cell, m_view, item);
        const QSizeF size = buttonSize();
        // Three widths and two gaps of 4, so the spaces between the toggles count too: 50 in all
        // for toggles 14 wide.
        if (QRectF(origin.x(), origin.y() - size.height(), 3 * size.width() + 8, size.height()).contains(pointer))
            return {};
    }
    const QRectF title = editBounds(cell, m_view, item);
    const qreal width = QFontMetricsF(titleFont()).horizontalAdvance(KMCanvasController::nameForItem(item));
    if (width <= title.width())
        return {};
    // A title 200 wide in a space of 120 gives a frame of 204 by 18.
    return {title.x(), title.y(), width + 4, 18};
}

// ---- Title editing and tool tips ------------------------------------------------------------

QWidget* KMCanvasTableCell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(titleFont());
    editor->setObjectName(QStringLiteral("CanvasTitleEditor"));
    // Typed on white, whatever the row's highlight below.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    return editor;
}

void KMCanvasTableCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The item being edited takes precedence over the row's, so the editor is laid out for the
    // item whose title it holds.
    const KMCanvas* item = m_view->editingItem() ? m_view->editingItem() : m_view->itemForIndex(index);
    // Shifted a little up and left to allow for the line edit's inner margin, so that the text
    // stays about where it was drawn. The height grows to the editor's own hint when that is
    // larger.
    const QRectF bounds = editBounds(option.rect, m_view, item).translated(-2, -1);
    editor->setGeometry(QRectF(bounds.x(), bounds.y(), bounds.width(), std::max<qreal>(bounds.height() + 2, editor->sizeHint().height()))
                            .toAlignedRect());
}

void KMCanvasTableCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(KMCanvasController::nameForItem(m_view->itemForIndex(index)));
        // With everything selected, typing replaces the old title at once.
        line->selectAll();
    }
}

// Nothing is written to the item model passed in; the view receives the text and applies its own
// rules for renaming.
void KMCanvasTableCell::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        m_view->textDidEndEditing(m_view->itemForIndex(index), line->text());
}

bool KMCanvasTableCell::helpEvent(QHelpEvent* event, QAbstractItemView*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    KMCanvas* item = m_view->itemForIndex(index);
    // Other kinds of help request are left unhandled.
    if (!item || !event || event->type() != QEvent::ToolTip)
        return false;
    const QPointF at = event->pos();
    if (auto* layer = dynamic_cast<KMLayer*>(item)) {
        // The tips belong to the toggles drawn: all three while hovered, else the exceptions.
        const bool hovered = m_view->lastLayerUnderMouse() == layer;
        for (int button = VisibleButton; button <= LockedButton; ++button) {
            const bool drawn = hovered || layerValueForKey(layer, kToggles[button].key) == kToggles[button].exceptionalWhenValue;
            if (drawn && layerButtonRect(LayerButton(button), option.rect, m_view, item).contains(at)) {
                QToolTip::showText(event->globalPos(), KMCanvasOutlineView::stringForToolTip(button), m_view->viewport());
                return true;
            }
        }
    }
    // Comes after the toggles, which have priority. The pointer need not be on the title: anywhere
    // else in the row, a title too long for its space brings up the full name.
    if (!expansionFrame(option.rect, item, at).isNull()) {
        QToolTip::showText(event->globalPos(), KMCanvasController::nameForItem(item), m_view->viewport());
        return true;
    }
    // Takes away a tip left from another spot, and reports the event as handled so that no default
    // tip follows.
    QToolTip::hideText();
    return true;
}
