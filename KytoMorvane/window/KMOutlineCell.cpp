/*
 * Models one row of the outline: its place in the tree of rows, its geometry, hit testing, drawing
 * and the editing of its text in place. setObjectValue reads the graphic's texts and settles on a
 * primary one, which contents() loads into an editing text area when first asked. An edit runs
 * from startEditingWithEvent through textDidChange to textDidEndEditing, which registers the undo
 * and writes the typed string back. Hit testing, drawing and editing share the same indents and
 * stacked bands, so a change to one of these has to be made in the others too. Expansion states
 * and the preferred text are stored in the graphic, from where a later refresh reads them.
 */
#include "window/KMOutlineCell.h"

#include "window/KMOutlineTextArea.h"
#include "window/KMOutlineTextView.h"
#include "window/KMOutlineView.h"
#include "window/KOAppendRectWithRoundedTop.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Graphic.h"
#include "graphics/SolidGraphic.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "layout/GraphicOrdering.h"
#include "layout/KMOutlineNode.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "Foundation/UndoManager.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

constexpr qreal kSwitcherGrey = 0.5;
constexpr qreal kSubgraphGrey = 0.6;
constexpr qreal kInactiveSelectionWhite = 0.9;
constexpr qreal kInactiveOutlineWhite = 0.6;
constexpr qreal kKeySelectionAlpha = 0.3;
constexpr qreal kPopupArrowMargin = 4;         // points around the text switcher's arrow
constexpr qreal kArrowImageSide = 9;           // points: the subgraph and switcher arrows
constexpr qreal kDisclosureSide = 13;          // points: disclosure triangles and the handle
constexpr qreal kChitSide = 16;                // points: the graphic's small picture

QColor white(qreal level, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The rows' images are drawn here rather than read from files: small triangles and a dot.
QImage makeImage(QSizeF size, const std::function<void(QPainter&)>& draw)
{
    // The image holds one pixel per point. Its memory starts out undefined, so it is cleared
    // before drawing.
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.35));
    draw(painter);
    return image;
}

QImage triangle(qreal side, const QPolygonF& points)
{
    return makeImage(QSizeF(side, side), [&](QPainter& painter) { painter.drawPolygon(points); });
}

QFont labelFont()
{
    return Font::systemFontOfSize(KMOutlineView::kLabelFontSize).qFont();
}

bool isSubgraph(const Graphic* graphic)
{
    return dynamic_cast<const Subgraph*>(graphic) != nullptr;
}

} // namespace

// Painted at the first call and shared by the rows from then on. Its width also places the
// disclosure area in targetUnderPoint and the highlight's left edge in drawRect, so a new size
// moves both.
const QImage& KMOutlineCell::expandedImage()
{
    static const QImage image = triangle(kDisclosureSide, QPolygonF({{2, 4}, {11, 4}, {6.5, 10}}));
    return image;
}

const QImage& KMOutlineCell::collapsedImage()
{
    static const QImage image = triangle(kDisclosureSide, QPolygonF({{4, 2}, {10, 6.5}, {4, 11}}));
    return image;
}

const QImage& KMOutlineCell::leafRowHandleImage()
{
    static const QImage image = makeImage(QSizeF(kDisclosureSide, kDisclosureSide),
                                          [](QPainter& painter) { painter.drawEllipse(QRectF(4, 4, 5, 5)); });
    return image;
}

const QImage& KMOutlineCell::groupExpandDownImage()
{
    // y grows downwards, so the corner at y 7 makes this one point down.
    static const QImage image = triangle(kArrowImageSide, QPolygonF({{1, 2}, {8, 2}, {4.5, 7}}));
    return image;
}

const QImage& KMOutlineCell::groupExpandUpImage()
{
    static const QImage image = triangle(kArrowImageSide, QPolygonF({{1, 7}, {8, 7}, {4.5, 2}}));
    return image;
}

// targetUnderPoint and drawRect use just the width of this image, 7 points, to place the switcher
// area and to narrow the ring round an edited text.
const QImage& KMOutlineCell::popupArrowImage()
{
    static const QImage image = makeImage(QSizeF(7, kRowHeight), [](QPainter& painter) {
        painter.drawPolygon(QPolygonF({{0, 6}, {7, 6}, {3.5, 2}}));
        painter.drawPolygon(QPolygonF({{0, 10}, {7, 10}, {3.5, 14}}));
    });
    return image;
}

KMOutlineCell::KMOutlineCell() = default;

KMOutlineCell::~KMOutlineCell()
{
    // The editing text area is reference counted and may outlive the row, so its editor's delegate
    // and its link to the cell are cut here.
    if (m_editingTextArea) {
        if (TextView* editor = m_editingTextArea->personalEditor())
            editor->setDelegate(nullptr);
        m_editingTextArea->forgetOutlineCell();
    }
    // Children held elsewhere live on, and their plain parent pointer must not lead to a destroyed
    // cell.
    for (const Ref<KMOutlineCell>& child : m_children)
        child->setParent(nullptr);
}

// ---- Tree and state --------------------------------------------------------------------------------

Graphic* KMOutlineCell::objectValue() const
{
    return m_graphic.get();
}

TextArea* KMOutlineCell::primaryTextArea() const
{
    return m_primaryTextArea.get();
}

void KMOutlineCell::setItem(KMOutlineNode* item)
{
    m_item = item;
}

// Points the row at a graphic and rebuilds what depends on it: expansion states, list of texts and
// primary text. A null graphic leaves the row without texts.
void KMOutlineCell::setObjectValue(Graphic* graphic)
{
    // An edit survives a refresh of its own row.
    if (m_editing && graphic == m_graphic.get())
        return;
    m_graphic = graphic;
    m_textAreas.clear();
    m_multipleText = false;
    m_multipleTextIndex = 0;
    // Also marks the editing text area for reloading, so contents() can't go on serving the former
    // graphic's text.
    setTextArea(nullptr);
    if (!graphic)
        return;
    m_groupExpanded = graphic->groupExpandedInOutline();
    m_expanded = !graphic->childrenCollapsedInOutline();
    // A subgraph shows the text of its background, provided that is a SolidGraphic. Its members'
    // texts are not gathered and m_textAreas stays empty.
    if (auto* subgraph = dynamic_cast<Subgraph*>(graphic)) {
        auto* background = dynamic_cast<SolidGraphic*>(subgraph->backgroundGraphic());
        setTextArea(background ? background->textArea() : nullptr);
        return;
    }
    QList<TextArea*> texts;
    graphic->addText(texts);
    // A table counts as multiple even with a single text or none, so m_multipleText does not
    // promise that there is a primary text.
    m_multipleText = texts.size() > 1 || dynamic_cast<TableGroup*>(graphic);
    if (texts.isEmpty())
        return;
    if (!m_multipleText) {
        m_textAreas.append(Ref<TextArea>(texts.first()));
        setTextArea(texts.first());
        return;
    }
    // The stable sort leaves texts that compare equal in the order addText gave them.
    std::stable_sort(texts.begin(), texts.end(), [](const TextArea* a, const TextArea* b) {
        return orderGraphicsTopToBottom(a->solidGraphic(), b->solidGraphic(), nullptr) < 0;
    });
    for (TextArea* text : texts)
        m_textAreas.append(Ref<TextArea>(text));
    // An index out of range falls back to the first text with content, or to 0 when they are all
    // empty: with -1 stored and texts "", "B", "C" it becomes 1.
    qint32 index = graphic->preferredTextIndex();
    if (index < 0 || index >= m_textAreas.size()) {
        const auto filled = std::find_if(texts.cbegin(), texts.cend(), [](const TextArea* t) { return t->contentsLength() > 0; });
        index = filled == texts.cend() ? 0 : qint32(filled - texts.cbegin());
    }
    // This also stores the index in the graphic, so showing a graphic for the first time already
    // settles its preferred text.
    setMultipleTextIndex(index);
}

// Moves the cell under a parent, at the end when index is out of range; a null parent detaches it.
// The lists hold the references, so self keeps the cell alive between leaving one and entering the
// other.
void KMOutlineCell::moveToParent(KMOutlineCell* parent, qsizetype index)
{
    const Ref<KMOutlineCell> self(this);
    if (parent && parent == m_parent) {
        QList<Ref<KMOutlineCell>>& siblings = parent->m_children;
        if (index < 0 || index >= siblings.size()) {
            siblings.removeOne(self);
            siblings.append(self);
        } else if (siblings.at(index).get() != this) {
            // The index counts positions before the cell is taken out, so the neighbour is
            // remembered instead of the number. Moving A to index 2 in A B C D puts it before C
            // and gives B A C D.
            const Ref<KMOutlineCell> before = siblings.at(index);
            siblings.removeOne(self);
            siblings.insert(siblings.indexOf(before), self);
        }
        return;
    }
    if (m_parent)
        m_parent->m_children.removeOne(self);
    if (parent) {
        if (index < 0 || index >= parent->m_children.size())
            parent->m_children.append(self);
        else
            parent->m_children.insert(index, self);
    }
    m_parent = parent;
}

// The graphic stores the opposite sense, collapsed. The layout is left to the caller.
void KMOutlineCell::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (Graphic* graphic = m_graphic.get())
        graphic->setChildrenCollapsedInOutline(!expanded);
}

// Depth first, a parent before its children, and including rows hidden under a collapsed one.
QList<KMOutlineCell*> KMOutlineCell::descendentCells() const
{
    QList<KMOutlineCell*> cells;
    for (const Ref<KMOutlineCell>& child : m_children) {
        cells.append(child.get());
        cells += child->descendentCells();
    }
    return cells;
}

QList<KMOutlineNode*> KMOutlineCell::descendentItems() const
{
    QList<KMOutlineNode*> items;
    for (const KMOutlineCell* cell : descendentCells())
        items.append(cell->item());
    return items;
}

// The lowest row of this cell's open branch, or the cell itself when it is collapsed or has no
// children. drawRect runs the selection ring down to it.
KMOutlineCell* KMOutlineCell::lastVisibleChild()
{
    KMOutlineCell* cell = this;
    while (cell->m_expanded && !cell->m_children.isEmpty())
        cell = cell->m_children.last().get();
    return cell;
}

KMOutlineCell* KMOutlineCell::parentSubgraphCell() const
{
    for (KMOutlineCell* cell = m_parent; cell; cell = cell->m_parent)
        if (isSubgraph(cell->objectValue()))
            return cell;
    return nullptr;
}

// ---- Texts -----------------------------------------------------------------------------------------

void KMOutlineCell::setTextArea(TextArea* text)
{
    // The text is not loaded here: the flag makes the next contents() do it.
    m_primaryTextArea = text;
    m_reloadEditingTextArea = true;
}

void KMOutlineCell::setMultipleTextIndex(qint32 index)
{
    m_multipleTextIndex = index;
    if (Graphic* graphic = m_graphic.get())
        graphic->setPreferredTextIndex(index);
    // An index outside the list is still stored, but leaves the row without a primary text.
    setTextArea(index >= 0 && index < m_textAreas.size() ? m_textAreas.at(index).get() : nullptr);
}

// Returns the storage the row edits, creating or reloading the editing text area when there is
// none yet or setTextArea has marked it stale. Returns null when there is no primary text, after
// letting go of any earlier text area.
KMTextStorage* KMOutlineCell::contents()
{
    if (!m_editingTextArea || m_reloadEditingTextArea) {
        m_reloadEditingTextArea = false;
        TextArea* primary = m_primaryTextArea.get();
        if (!primary) {
            if (m_editingTextArea) {
                m_editingTextArea->setContents(static_cast<KMTextStorage*>(nullptr));
                m_editingTextArea->forgetOutlineCell();
                m_editingTextArea.reset();
            }
            return nullptr;
        }
        if (!m_editingTextArea)
            m_editingTextArea = makeRef<KMOutlineTextArea>(this);
        KMTextStorage* copy = primary->outlineContents();
        m_editingTextArea->setContents(copy);
        // The storage being edited comes from outlineContents(), so the text area is linked to the
        // primary text's own storage as well.
        m_editingTextArea->linkToStorage(primary->contents());
    }
    return m_editingTextArea->contents();
}

QString KMOutlineCell::stringValue()
{
    const KMTextStorage* text = contents();
    return text ? text->string() : QString();
}

TextView* KMOutlineCell::textEditor() const
{
    return m_editingTextArea ? m_editingTextArea->personalEditor() : nullptr;
}

Graphic* KMOutlineCell::editingGraphic() const
{
    const TextArea* primary = m_primaryTextArea.get();
    // This is the graphic that owns the text, which for a group's row is a member rather than the
    // row's own graphic.
    return primary && m_outlineView && m_outlineView->editingCell() == this ? primary->solidGraphic() : nullptr;
}

// ---- Geometry --------------------------------------------------------------------------------------

void KMOutlineCell::setFrame(const QRectF& frame)
{
    m_frame = QRectF(float(frame.x()), float(frame.y()), float(frame.width()), float(frame.height()));
    // An open editor lies over the row in the view, so it has to follow the frame.
    resizePersonalEditor();
}

qreal KMOutlineCell::indentLevel() const
{
    int ancestors = 0;
    for (const KMOutlineCell* cell = m_parent; cell; cell = cell->m_parent)
        ++ancestors;
    // A row with two ancestors starts at kIndentBase + 2 * kIndentStep.
    return kIndentBase + kIndentStep * ancestors;
}

qreal KMOutlineCell::subgraphIndent() const
{
    return isSubgraph(m_graphic.get()) ? kSubgraphIndent : 0;
}

// One strip is kept at the right edge, plus one if the graphic is a subgraph and one for each
// subgraph around it: a shape inside two nested subgraphs gives three strips. The count follows
// the graphics' groups, not the parent cells.
qreal KMOutlineCell::rightIndent() const
{
    qreal indent = kStripWidth;
    for (const Graphic* graphic = m_graphic.get(); graphic; graphic = graphic->group())
        if (isSubgraph(graphic))
            indent += kStripWidth;
    return indent;
}

qreal KMOutlineCell::textIndent() const
{
    return indentLevel() + kTextOffset + subgraphIndent();
}

// The area of the text being edited. In a stack the other texts take one row height each and the
// current one gets what is left: with three texts and index 1 it starts one row height down and is
// two row heights shorter than the frame.
QRectF KMOutlineCell::textBounds() const
{
    const qreal indent = textIndent();
    qreal y = m_frame.y();
    qreal height = m_frame.height();
    if (stacked()) {
        y += kRowHeight * m_multipleTextIndex;
        height -= kRowHeight * (numberOfTexts() - 1);
    }
    return QRectF(m_frame.x() + indent, y + 1, m_frame.width() - rightIndent() - indent, height - 1);
}

QRectF KMOutlineCell::popUpBounds() const
{
    const qreal indent = indentLevel();
    return QRectF(m_frame.x() + indent, m_frame.y(), m_frame.width() - (indent + 3), kRowHeight);
}

// The width comes from the present frame, so that must be set before the height is asked for. An
// empty or missing text needs no more than the plain row height, even for editing.
qreal KMOutlineCell::requiredHeight(bool editing)
{
    const TextArea* primary = m_primaryTextArea.get();
    if (editing && primary && primary->contentsLength() > 0) {
        const qreal width = m_frame.width() - rightIndent() - textIndent();
        // Called for its side effect: it makes sure that m_editingTextArea exists and holds the
        // current text before it is measured.
        contents();
        const qreal h = m_editingTextArea ? m_editingTextArea->requiredSize(float(width)).height() : 0;
        // A text 40 points high in a stack of three needs 41 + 2 * kRowHeight, as long as 41
        // exceeds one row height.
        qreal height = std::max(kRowHeight, h + 1);
        if (stacked())
            height += kRowHeight * (numberOfTexts() - 1);
        return height;
    }
    return stacked() ? kRowHeight * numberOfTexts() : kRowHeight;
}

void KMOutlineCell::resizePersonalEditor()
{
    if (m_editing && m_editingTextArea) {
        m_editingTextArea->setBounds(textBounds());
        if (TextView* editor = m_editingTextArea->personalEditor())
            editor->setFrame(textBounds());
    }
}

// ---- Mouse -----------------------------------------------------------------------------------------

QList<KMOutlineCell*> KMOutlineCell::subgraphStripCells() const
{
    QList<KMOutlineCell*> cells;
    // Innermost subgraph first, beginning with this row's own, which matches the strips from left
    // to right.
    KMOutlineCell* cell = isSubgraph(m_graphic.get()) ? const_cast<KMOutlineCell*>(this) : parentSubgraphCell();
    for (; cell; cell = cell->parentSubgraphCell())
        cells.append(cell);
    return cells;
}

// Tells which part of the row lies under the point. The order of the tests matters: the text areas
// reach to the right edge of the frame, so the strips and the switcher have to be tried first.
int KMOutlineCell::targetUnderPoint(QPointF point) const
{
    const QRectF& f = m_frame;
    if (!f.contains(point))
        return NotInRow;
    const qreal right = rightIndent();
    // Starts at the leftmost strip and stops before the last one, which belongs to no subgraph:
    // with three strips it tests two.
    for (qreal c = right; c > kStripWidth; c -= kStripWidth)
        if (QRectF(f.x() + f.width() - c, f.y(), kStripWidth, f.height()).contains(point))
            return SubgraphStripTarget;
    if (m_multipleText) {
        const qreal arrow = popupArrowImage().width();
        if (QRectF(f.x() + f.width() - (arrow + kPopupArrowMargin), f.y(), arrow + 6, f.height()).contains(point))
            return TextSwitcherTarget;
    }
    const qreal t = textIndent() + kTextPadding;
    if (stacked()) {
        qreal y = f.y();
        for (qsizetype i = 0; i < numberOfTexts(); ++i) {
            // The current text's band takes the height left over by the others, the same split
            // that drawRect and startEditingWithEvent use.
            const qreal height = i == m_multipleTextIndex ? f.height() - kRowHeight * (numberOfTexts() - 1) : kRowHeight;
            if (QRectF(f.x() + t, y, f.width() - t, height).contains(point))
                return TextTarget;
            y += height;
        }
    } else if (QRectF(f.x() + t, f.y(), f.width() - t, f.height()).contains(point)) {
        return TextTarget;
    }
    const qreal indent = indentLevel();
    // The disclosure area is as wide as the triangle's image and ends where the indent begins.
    const qreal x = expandedImage().width();
    if (QRectF(f.x() + indent - x, f.y(), x, f.height()).contains(point))
        return DisclosureTarget;
    if (QRectF(f.x() + indent + subgraphIndent(), f.y(), kHandleWidth, f.height()).contains(point))
        return HandleTarget;
    return ElsewhereTarget;
}

// Returns the cell whose subgraph was collapsed or expanded, which can be an ancestor of this row,
// or null when the point is on no subgraph strip.
KMOutlineCell* KMOutlineCell::toggleSubgraphUnderPoint(QPointF point)
{
    const QRectF& f = m_frame;
    const QList<KMOutlineCell*> cells = subgraphStripCells();
    qsizetype strip = 0;
    for (qreal c = rightIndent(); c > kStripWidth; c -= kStripWidth, ++strip) {
        if (!QRectF(f.x() + f.width() - c, f.y(), kStripWidth, f.height()).contains(point))
            continue;
        // Strips are counted from the graphics' groups and cells from the rows' parents, so there
        // may be fewer cells than strips.
        if (strip >= cells.size())
            return nullptr;
        KMOutlineCell* cell = cells.at(strip);
        if (auto* subgraph = dynamic_cast<Subgraph*>(cell->objectValue())) {
            if (subgraph->isCollapsed())
                subgraph->expand();
            else
                subgraph->collapse();
        }
        return cell;
    }
    return nullptr;
}

// Switches between the one-line summary and the stacked texts. The position is not looked at, so
// the caller must already have found that the press was meant for this.
void KMOutlineCell::handleMouseDown(const Event& event)
{
    Q_UNUSED(event);
    // Ended before the flag flips, while the row still has the arrangement the edit was started
    // in.
    endEditing();
    m_groupExpanded = !m_groupExpanded;
    if (Graphic* graphic = m_graphic.get())
        graphic->setGroupExpandedInOutline(m_groupExpanded);
    if (m_outlineView)
        m_outlineView->updateOutlineSize();
}

// ---- Drawing ---------------------------------------------------------------------------------------

QString KMOutlineCell::summaryText() const
{
    QStringList parts;
    for (const Ref<TextArea>& text : m_textAreas)
        if (text->contentsLength() > 0)
            parts.append(text->contents()->string());
    const QString title = dynamic_cast<const TableGroup*>(m_graphic.get()) ? KMLocalizedString(QStringLiteral("Table: "))
                                                                           : KMLocalizedString(QStringLiteral("Group: "));
    return title + parts.join(QStringLiteral(", "));
}

// Paints from the back to the front: subgraph box, switcher, selection, arrows, text and handle.
// Without a view the box, the selection and the subgraph arrows are left out.
void KMOutlineCell::drawRect(QPainter& painter, const QRectF& dirty, KMOutlineView* view)
{
    const QRectF f = m_frame;
    Graphic* graphic = m_graphic.get();
    auto* subgraph = dynamic_cast<Subgraph*>(graphic);
    const qreal indent = indentLevel();
    const qreal right = rightIndent();
    const qreal x = expandedImage().width();
    // The highlight's left edge, 5 points before the triangle but not left of the frame: with a
    // triangle 13 wide, an indent of 30 gives 12 and an indent of 10 gives 0.
    const qreal h = x + 5 > indent ? 0 : indent - (x + 5);

    // A subgraph's box runs over the rows of its members that follow it.
    QRectF block = f;
    if (view && subgraph && !subgraph->isCollapsed()) {
        const qsizetype row = view->rowForCell(this);
        const QList<Ref<KMOutlineCell>>& visible = view->visibleCells();
        for (qsizetype i = row + 1; row >= 0 && i < visible.size(); ++i) {
            bool inside = false;
            // Climbs the groups, so that members of nested groups count as inside too. The first
            // row outside ends the box.
            for (Graphic* g = visible.at(i)->objectValue(); g && !inside; g = g->group())
                inside = g->group() == subgraph;
            if (!inside)
                break;
            block = f.united(visible.at(i)->frame());
        }
    }
    // Tests the box and the whole open branch, not just the row, because the box and the selection
    // ring extend below the frame.
    if (block.top() > dirty.bottom() || dirty.top() > lastVisibleChild()->frame().bottom())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    if (view && subgraph) {
        painter.setBrush(white(kSubgraphGrey));
        painter.drawRoundedRect(QRectF(block.x() + indent, block.y() + 1, block.width() - (indent + right - 12), block.height()),
                                kSubgraphRadius, kSubgraphRadius);
        // Whitens the box again below the subgraph's own row, which leaves grey as its title bar
        // and border.
        if (!subgraph->isCollapsed() && subgraph->subGraphics().size() > 1 && m_expanded) {
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(block.x() + indent + 1, block.y() + 1 + f.height(),
                                           block.width() - (indent + right - 12) - 12, block.height() - (f.height() + 1)),
                                    kSubgraphRadius, kSubgraphRadius);
        }
    }
    if (m_multipleText) {
        painter.setBrush(white(kSwitcherGrey));
        painter.drawRect(QRectF(f.x() + f.width() - 9, f.y(), 10, f.height() + 1));
        painter.drawRect(QRectF(f.x() + f.width() - 11, f.y(), 2, 2));
        painter.drawRect(QRectF(f.x() + f.width() - 11, f.y() + f.height() - 1, 2, 2));
        painter.drawRect(QRectF(f.x(), f.y(), 2, f.height() + 1));
        painter.drawRect(QRectF(f.x() + 2, f.y(), 2, 2));
        painter.drawRect(QRectF(f.x() + 2, f.y() + f.height() - 1, 2, 2));
        // The two arrows point towards each other when the texts are stacked and apart when they
        // are folded into one line.
        const QImage& top = m_groupExpanded ? groupExpandDownImage() : groupExpandUpImage();
        const QImage& bottom = m_groupExpanded ? groupExpandUpImage() : groupExpandDownImage();
        painter.drawImage(QPointF(f.x() + f.width() - 9, f.y() + 10 - top.height()), top);
        painter.drawImage(QPointF(f.x() + f.width() - 9, f.y() + f.height() + 1 - bottom.height()), bottom);
    }
    if (view && m_selected) {
        const bool key = view->drawAsKey();
        const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
        const qreal subgraphExtra = subgraph ? 12 : 0;
        // During an edit the fill is left out and just the ring is drawn, round the edited text.
        if (!m_editing) {
            QColor fill = key ? highlight : white(kInactiveSelectionWhite);
            if (key)
                fill.setAlphaF(kKeySelectionAlpha);
            painter.setBrush(fill);
            const QRectF area(f.x() + h, f.y(), f.width() - h - right - subgraphExtra, f.height());
            const bool visibleChildren = m_expanded && !m_children.isEmpty();
            if (!visibleChildren) {
                painter.drawRoundedRect(area, kCornerRadius, kCornerRadius);
            } else {
                QPainterPath path;
                // With open children below, the lower corners stay square and the fill runs one
                // point further down, as the ring goes on round the children.
                KOAppendRectWithRoundedTop(path, area.x(), area.y(), area.width(), f.height() + 1, kCornerRadius, false);
                painter.drawPath(path);
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(key ? highlight : white(kInactiveOutlineWhite), 1));
        QRectF ring;
        if (!m_editing) {
            const QRectF all = f.united(lastVisibleChild()->frame());
            ring = QRectF(all.x() + h, all.y(), all.width() - h, all.height());
        } else {
            const qreal t = textIndent();
            ring = QRectF(f.x() + t, f.y(), f.width() - (t + 1), f.height());
            if (m_multipleText) {
                // Leaves the switcher's arrow outside the ring. In a stack the ring then moves
                // down to the edited text and loses the height of the others, as in textBounds.
                ring.setWidth(ring.width() - (popupArrowImage().width() + 4));
                if (m_groupExpanded) {
                    ring.translate(0, kRowHeight * m_multipleTextIndex);
                    ring.setHeight(ring.height() - kRowHeight * (numberOfTexts() - 1));
                }
            }
        }
        ring.setWidth(ring.width() - (subgraph ? right - 12 : right));
        // The half-point shift centres the one-point pen on whole pixels, so the straight edges
        // come out sharp.
        painter.drawRoundedRect(ring.translated(0.5, 0.5), kCornerRadius, kCornerRadius);
        painter.setPen(Qt::NoPen);
    }
    if (view && subgraph) {
        const bool open = !subgraph->isCollapsed();
        const QImage& top = open ? groupExpandDownImage() : groupExpandUpImage();
        const QImage& bottom = open ? groupExpandUpImage() : groupExpandDownImage();
        painter.drawImage(QPointF(block.x() + block.width() - right, block.y() + 11 - top.height()), top);
        painter.drawImage(QPointF(block.x() + block.width() - right, block.y() + 1 + block.height() - bottom.height()), bottom);
    }

    // The text.
    const QFont font = labelFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal t = textIndent();
    const QRectF textRect(f.x() + t + kTextPadding, f.y(), f.width() - (t + kTextPadding) - right, f.height());
    const QString blank = KMLocalizedString(QStringLiteral("<Blank>"));
    auto drawLine = [&](const QString& text, const QRectF& rect, bool isBlank) {
        painter.setPen(isBlank ? QColor(Qt::lightGray) : QColor(Qt::black));
        // TextSingleLine turns line breaks into spaces, so a text of several lines still fills one
        // row. A very narrow row would give a negative width, hence the lower limit of 0 for
        // eliding.
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, rect.width())));
    };
    // y is the bottom edge of the picture. A graphic that is not a SolidGraphic, or one without a
    // picture, draws nothing.
    auto drawChit = [&](Graphic* shown, qreal y) {
        auto* solid = dynamic_cast<SolidGraphic*>(shown);
        const QImage chit = solid ? solid->outlineImageChit() : QImage();
        if (!chit.isNull())
            painter.drawImage(QRectF(f.x() + indent + subgraphIndent(), y - kChitSide, kChitSide, kChitSide), chit);
    };
    if (stacked()) {
        qreal y = f.y() + 1;
        for (qsizetype i = 0; i < numberOfTexts(); ++i) {
            const qreal height = i == m_multipleTextIndex ? f.height() - kRowHeight * (numberOfTexts() - 1) : kRowHeight;
            TextArea* text = m_textAreas.at(i).get();
            drawChit(text->solidGraphic(), y + 16);
            // The text under edit is skipped because the editor shows it in the same place.
            if (!(m_editing && i == m_multipleTextIndex)) {
                const bool empty = text->contentsLength() == 0;
                drawLine(empty ? blank : text->contents()->string(), QRectF(textRect.x(), y, textRect.width(), 16), empty);
            }
            y += height;
        }
    } else {
        drawChit(graphic, f.y() + 1 + kRowHeight);
        if (!m_editing) {
            const QRectF rect = textRect.adjusted(0, 1, 0, 0);
            TextArea* primary = m_primaryTextArea.get();
            if (m_multipleText)
                drawLine(summaryText(), rect, false);
            else if (primary && primary->contentsLength() > 0)
                drawLine(primary->outlineContents()->string(), rect, false);
            else if (primary)
                drawLine(blank, rect, true);
        }
    }

    // The disclosure triangle, or the handle of a row without children.
    const QImage& handle = m_children.isEmpty() ? leafRowHandleImage() : m_expanded ? expandedImage() : collapsedImage();
    // Centred in the first row height rather than in the frame, so the handle stays beside the
    // first line when the row grows.
    painter.drawImage(QPointF(f.x() + indent - x, f.y() + kRowHeight - std::floor(kRowHeight - expandedImage().height()) * 0.5
                                                       - handle.height()),
                      handle);
    painter.restore();
}

// ---- Editing ---------------------------------------------------------------------------------------

void KMOutlineCell::startEditingWithEvent(const Event* event)
{
    if (!m_primaryTextArea.get() || !m_outlineView)
        return;
    // Ending another edit or updating the view may drop the last outside reference to this cell.
    const Ref<KMOutlineCell> self(this);
    if (m_multipleText) {
        qint32 index = m_multipleTextIndex;
        if (stacked() && event && event->type == EventType::LeftMouseDown) {
            const QPointF p = event->locationInView;
            const qreal indent = indentLevel();
            qreal y = m_frame.y();
            for (qsizetype i = 0; i < numberOfTexts(); ++i) {
                // Walks the same bands as targetUnderPoint, which reports a text hit without
                // saying which text it was.
                const qreal height = i == m_multipleTextIndex ? m_frame.height() - kRowHeight * (numberOfTexts() - 1) : kRowHeight;
                if (QRectF(m_frame.x() + indent, y, m_frame.width() - indent, height).contains(p)) {
                    index = qint32(i);
                    break;
                }
                y += height;
            }
        }
        setMultipleTextIndex(index);
    }
    // One edit at a time: ending the open one writes its text back and may change the rows.
    if (KMOutlineCell* editing = m_outlineView->editingCell())
        editing->endEditing();
    // Checked again because ending that edit can have refreshed this row and left it without a
    // text.
    if (!m_primaryTextArea.get())
        return;
    // Makes sure that m_editingTextArea exists, as setBounds is called on it straight after.
    contents();
    // From here on setObjectValue leaves the row alone when it is refreshed with the same graphic.
    m_editing = true;
    m_editingTextArea->setBounds(textBounds());
    m_outlineView->setEditingGraphic(nullptr, nullptr);
    // Makes the following contents() read the primary text again, now that the view's editing
    // graphic has been cleared.
    m_reloadEditingTextArea = true;
    contents();
    TextArea* primary = m_primaryTextArea.get();
    // Kept aside until textDidChange turns it into the backup. An empty backup means that nothing
    // has been typed yet.
    m_textBeforeEdit = primary->contents()->realTextStorage();
    m_backupStorage.reset();
    const QPointF click = event ? event->locationInView : QPointF();
    m_editingTextArea->startEditingWithEvent(event && event->isMouseEvent() ? &click : nullptr, m_outlineView);
    // The row may need more height while edited, since the whole text is shown instead of one
    // shortened line.
    m_outlineView->updateOutlineSize();
    m_outlineView->update();
}

// Edits one particular text of the row; null or a text that is not in the row's list is ignored.
void KMOutlineCell::editTextArea(TextArea* text)
{
    const qsizetype index = m_textAreas.indexOf(Ref<TextArea>(text));
    if (!text || index < 0)
        return;
    // This comes before the index changes, because textDidEndEditing writes the typed string into
    // the text at m_multipleTextIndex.
    endEditing();
    setMultipleTextIndex(qint32(index));
    startEditingWithEvent(nullptr);
}

// Just asks the text area to stop. The row's own state is settled in textDidEndEditing.
void KMOutlineCell::endEditing()
{
    if (m_editing && m_editingTextArea)
        m_editingTextArea->endEditing();
}

void KMOutlineCell::selectAll()
{
    if (TextView* editor = textEditor())
        editor->selectAll();
}

void KMOutlineCell::moveCaretToPoint(const std::optional<QPointF>& point)
{
    TextView* editor = textEditor();
    if (!editor)
        return;
    // Without a point the caret goes to the start of the text. The point is in the coordinates of
    // the editor's superview.
    const qsizetype index = point ? editor->characterIndexForSuperviewPoint(*point) : 0;
    editor->setSelectedRange({index, 0});
}

void KMOutlineCell::editNextCell(const std::optional<QPointF>& point)
{
    moveEdit(1, point);
}

void KMOutlineCell::editPreviousCell(const std::optional<QPointF>& point)
{
    moveEdit(-1, point);
}

// Moves the edit one text down (step 1) or up (step -1). In a stack of three, going down from
// index 1 opens index 2 in the same row, and going down from index 2 passes the edit on to the
// view.
void KMOutlineCell::moveEdit(int step, const std::optional<QPointF>& point)
{
    const Ref<KMOutlineCell> self(this);
    const qint32 last = qint32(numberOfTexts() - 1);
    if (m_editing) {
        // A row edited in its last text going down (its first going up), or showing one line,
        // hands the edit to the next row; one with texts stacked moves to its next text.
        if (!m_multipleText || !m_groupExpanded || m_multipleTextIndex == (step > 0 ? last : 0)
            || m_multipleTextIndex + step < 0 || m_multipleTextIndex + step > last) {
            if (m_outlineView)
                step > 0 ? m_outlineView->editNextCell(point) : m_outlineView->editPreviousCell(point);
            return;
        }
        // As in editTextArea, the edit must end while the index still names the text that was
        // typed in.
        endEditing();
        setMultipleTextIndex(m_multipleTextIndex + step);
    } else if (m_multipleText) {
        // A row entered from outside opens its first text when going down and its last when going
        // up.
        setMultipleTextIndex(step > 0 ? 0 : last);
    }
    startEditingWithEvent(nullptr);
    // After the start, since there may be no editor to take the caret before it.
    moveCaretToPoint(point);
}

void KMOutlineCell::textDidChange()
{
    // The text as it was before the first change is what undoing the edit puts back; an edit
    // that changes nothing keeps none and registers no undo.
    if (!m_backupStorage)
        m_backupStorage = m_textBeforeEdit;
    // The outline is laid out again only when the row needs another height, not at every
    // keystroke.
    if (m_outlineView && requiredHeight(true) != m_frame.height())
        m_outlineView->updateOutlineSize();
}

// Closes the edit in a fixed order: the row's state and the view's first, then the undo, then the
// text itself, so that the undo holds the contents from before the edit.
void KMOutlineCell::textDidEndEditing()
{
    if (!m_editing)
        return;
    const Ref<KMOutlineCell> self(this);
    // Cleared before the view is told, so a second call arriving through it returns at once.
    m_editing = false;
    if (m_outlineView)
        m_outlineView->endEditing();
    TextArea* primary = m_primaryTextArea.get();
    if (m_backupStorage) {
        Graphic* graphic = m_graphic.get();
        UndoManager* undo = graphic ? graphic->undoManager() : nullptr;
        if (undo && primary) {
            // The action holds its own reference to the text and its own copy of the old contents,
            // so it stays usable after the row is gone.
            undo->registerUndoWithTarget(primary, [text = Ref<TextArea>(primary), before = *m_backupStorage] {
                text->undoableSetContents(before);
            });
            undo->setActionName(TextArea::typingUndoActionName());
        }
        // Dropped even when there was no undo manager, so that it can't be taken for a change in
        // the next edit.
        m_backupStorage.reset();
    }
    // The text that receives the typed string: the one at the current index in a row of several,
    // otherwise the first. It is null when the list is empty, as for a subgraph, and then nothing
    // is written below.
    TextArea* reference = m_multipleText ? (m_multipleTextIndex >= 0 && m_multipleTextIndex < numberOfTexts()
                                                ? m_textAreas.at(m_multipleTextIndex).get()
                                                : nullptr)
                                         : (m_textAreas.isEmpty() ? nullptr : m_textAreas.first().get());
    if (!m_outlineView)
        return;
    const QString typed = stringValue();
    if (!reference || typed == reference->contents()->string()) {
        // A row that needed just one row height for its edit keeps its size, so a repaint is
        // enough. A taller one has to shrink back.
        if (requiredHeight(true) != kRowHeight)
            m_outlineView->updateOutlineSize();
        else
            m_outlineView->update();
        return;
    }
    reference->setContents(typed);
    // Told after the text has its new contents, so the view finds the new string when it reads it.
    m_outlineView->cellTextChanged(this);
}
