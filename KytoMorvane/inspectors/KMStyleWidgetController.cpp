/*
 * Finds which kinds of style a set of graphics has in common and shows a swatch for each.
 * setGraphics filters the input, then hands the graphics in order to processGraphic: the first one
 * seeds the candidate cells, and later ones strike out the kinds they do not share. The survivors
 * are copied into the two matrices and the candidates are dropped. The candidate list, the list of
 * shared kinds and the first-pass flag carry state between these steps and mean nothing outside a
 * rebuild.
 */
#include "inspectors/KMStyleWidgetController.h"

#include "inspectors/InspectorBatch.h"
#include "inspectors/KMStyleMatrix.h"

#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TableGroup.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include <QHBoxLayout>
#include <QWidget>

namespace {

// Lines look alike by their stroke, shadow, line type and line ends: their fill and text do not
// show.
constexpr qint32 kLineLookFilter = 0xC6;

QWidget* holderOf(KMStyleMatrix* matrix)
{
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The matrix becomes a child of its view, so deleting the view deletes the matrix too.
    matrix->setParent(view);
    layout->addWidget(matrix);
    return view;
}

bool namesAFont(const Graphic* graphic)
{
    return const_cast<Graphic*>(graphic)->defaultFontInfo().value(QStringLiteral("Font")).typeId() == QMetaType::QString;
}

bool stylesAlike(const Graphic* one, const Graphic* other, qint32 filter)
{
    // Two graphics that both lack a style do not count as alike.
    return one->style() && other->style() && one->style()->isSimilarToStyle(other->style(), quint32(filter));
}

// Without a graphic the cell is blanked: it turns transparent and its kind becomes 0, whatever
// kind was passed.
void showCell(KMStyleCell* cell, quint32 kind, const Ref<Graphic>& graphic)
{
    cell->setTitleAsTooltip(true);
    cell->setTransparent(!graphic);
    cell->setCellStyle(graphic ? kind : 0, graphic);
}

} // namespace

KMStyleWidgetController::KMStyleWidgetController(QObject* parent) : QObject(parent)
{
    m_allStylesMatrix = new KMStyleMatrix;
    m_stylesMatrix = new KMStyleMatrix;
    m_allStylesMatrix->setIsHorizontal(true);
    m_stylesMatrix->setIsHorizontal(true);
    m_allStylesMatrix->renewStyleRows(1, 1);
    // Starts without cells; setGraphics adds them when swatches are needed. The other matrix keeps
    // its single cell, which setGraphics addresses as index 0.
    m_stylesMatrix->renewStyleRows(1, 0);
    m_allStylesMatrixView = holderOf(m_allStylesMatrix);
    m_stylesMatrixView = holderOf(m_stylesMatrix);
    showCell(m_allStylesMatrix->cellAtIndex(0), 0, {});
}

KMStyleWidgetController::~KMStyleWidgetController()
{
    // A view that is already gone reads as null, and one that has a parent is left for that parent
    // to delete.
    for (QWidget* view : {m_allStylesMatrixView.data(), m_stylesMatrixView.data()})
        if (view && !view->parent())
            delete view;
}

QList<Graphic*> KMStyleWidgetController::graphics() const
{
    QList<Graphic*> plain;
    for (const Ref<Graphic>& graphic : m_graphics)
        plain.append(graphic.get());
    return plain;
}

void KMStyleWidgetController::setGraphics(const QList<Graphic*>& graphics)
{
    m_allStylesMatrix->deselectAllStyleCells();
    m_stylesMatrix->deselectAllStyleCells();
    m_graphics.clear();
    bool onlyTables = true;
    for (Graphic* graphic : graphics) {
        if (!graphic)
            continue;
        // Tables are recognised before the group test, so a table that is also a Group is not
        // skipped with the plain groups.
        const bool table = dynamic_cast<TableGroup*>(graphic);
        if (!table && dynamic_cast<Group*>(graphic))
            continue;
        if (table && !onlyTables) {
            // Tables are shown only as a leading run: one after anything else shows nothing.
            m_graphics.clear();
            break;
        }
        // Skipped groups never reach this line and so do not end a run of tables: group, table,
        // shape keeps the table and the shape, while shape, table empties the list.
        onlyTables = onlyTables && table;
        m_graphics.append(Ref<Graphic>(graphic));
    }
    for (qsizetype i = 0; i < m_graphics.size(); ++i) {
        m_firstPass = i == 0;
        processGraphic(m_graphics.at(i).get());
    }
    m_firstPass = false;

    KMStyleCell* all = m_allStylesMatrix->cellAtIndex(0);
    // processGraphic puts the all-styles kind first and erasing keeps the order, so if that
    // candidate survived it is at the front. It is taken out here because it has its own matrix.
    if (!m_possibleCells.empty() && m_possibleCells.front()->cellStyle() == KMStyleCell::AllStyles) {
        showCell(all, KMStyleCell::AllStyles, Ref<Graphic>(m_possibleCells.front()->graphic()));
        m_possibleCells.erase(m_possibleCells.begin());
    } else {
        showCell(all, 0, {});
    }
    const int needed = int(m_possibleCells.size());
    // The matrix grows but does not shrink. After six swatches, a rebuild that needs three reuses
    // the first three cells and blanks the rest.
    if (m_stylesMatrix->numberOfCells() < needed)
        m_stylesMatrix->renewStyleRows(1, needed);
    for (int j = 0; j < m_stylesMatrix->numberOfCells(); ++j) {
        KMStyleCell* cell = m_stylesMatrix->cellAtIndex(j);
        if (j < needed)
            showCell(cell, m_possibleCells[std::size_t(j)]->cellStyle(), Ref<Graphic>(m_possibleCells[std::size_t(j)]->graphic()));
        else
            showCell(cell, 0, {});
    }
    // Candidates hold references to a graphic, so they are released once the matrices have been
    // filled. An empty list also makes a later call with no graphics show nothing.
    m_possibleCells.clear();
    m_allStylesMatrix->update();
    m_stylesMatrix->update();
}

void KMStyleWidgetController::processGraphic(Graphic* graphic)
{
    // The order of kinds here becomes the order of the swatches. A graphic of none of the three
    // families keeps an empty list, which, after the first pass, removes every candidate.
    QList<quint32> kinds;
    if (auto* solid = dynamic_cast<SolidGraphic*>(graphic)) {
        kinds = {KMStyleCell::AllStyles, KMStyleCell::FillStyle, KMStyleCell::StrokeStyle, KMStyleCell::ImageStyle};
        // The canvas background stops at the four kinds above: it gets no shadow, shape, font or
        // text position swatch.
        if (!isCanvasBackgroundGraphic(graphic)) {
            kinds.append(KMStyleCell::ShadowStyle);
            if (dynamic_cast<ShapedGraphic*>(graphic))
                kinds.append(KMStyleCell::ShapeStyle);
            // The font is offered when there is text to show it, or when the graphic names a
            // default font for text yet to come.
            if ((solid->textArea() && solid->textArea()->contentsLength() > 0) || namesAFont(graphic))
                kinds.append(KMStyleCell::FontStyle);
            kinds.append(KMStyleCell::TextPositionStyle);
        }
    } else if (dynamic_cast<LineGraphic*>(graphic)) {
        kinds = {KMStyleCell::AllStyles, KMStyleCell::StrokeStyle, KMStyleCell::ShadowStyle};
        if (namesAFont(graphic))
            kinds.append(KMStyleCell::FontStyle);
        kinds.append({KMStyleCell::LineTypeStyle, KMStyleCell::LineEndsStyle});
    } else if (dynamic_cast<TableGroup*>(graphic)) {
        kinds = {KMStyleCell::AllStyles};
    }
    // The first graphic has nothing to be compared with, so its kinds all become candidates. Later
    // graphics are therefore compared with this first one, not with each other.
    if (m_firstPass) {
        m_possibleCells.clear();
        for (quint32 kind : kinds)
            addCellStyle(kind, graphic);
        return;
    }
    for (quint32 kind : kinds)
        if (!styleIsUnique(kind, graphic))
            m_otherKinds.push_back(kind);
    // Walks backwards so that erasing is harmless to the loop: with A, B, C, erasing B returns the
    // position of C, and the next decrement lands on A.
    for (auto it = m_possibleCells.end(); it != m_possibleCells.begin();) {
        --it;
        const quint32 kind = (*it)->cellStyle();
        const bool shared = std::find(m_otherKinds.begin(), m_otherKinds.end(), kind) != m_otherKinds.end();
        if (!shared)
            it = m_possibleCells.erase(it);
    }
    // Emptied for the next graphic; a kind left over would keep a candidate that graphic does not
    // share.
    m_otherKinds.clear();
}

void KMStyleWidgetController::addCellStyle(quint32 kind, Graphic* graphic)
{
    m_possibleCells.push_back(std::make_unique<KMStyleCell>());
    m_possibleCells.back()->setCellStyle(kind, Ref<Graphic>(graphic));
}

// Also true when no candidate of the kind is left, so a kind struck out by one graphic cannot
// return with a later one.
bool KMStyleWidgetController::styleIsUnique(quint32 kind, Graphic* graphic) const
{
    for (const auto& candidate : m_possibleCells) {
        if (candidate->cellStyle() != kind)
            continue;
        const Graphic* other = candidate->graphic();
        bool alike = false;
        switch (kind) {
        case KMStyleCell::FillStyle:
        case KMStyleCell::StrokeStyle:
        case KMStyleCell::ShadowStyle:
        case KMStyleCell::LineTypeStyle:
        case KMStyleCell::LineEndsStyle:
            // The kind's own value serves as the filter, limiting the comparison to that aspect of
            // the style.
            alike = stylesAlike(graphic, other, qint32(kind));
            break;
        case KMStyleCell::FontStyle:
        case KMStyleCell::ImageStyle:
        case KMStyleCell::TextPositionStyle:
            alike = graphic->isSimilarToGraphic(other, qint32(kind));
            break;
        case KMStyleCell::ShapeStyle: {
            const auto* mine = dynamic_cast<const ShapedGraphic*>(graphic);
            const auto* theirs = dynamic_cast<const ShapedGraphic*>(other);
            // A graphic that is not shaped, or has no shape, matches nothing here.
            alike = mine && theirs && mine->shape() && theirs->shape() && mine->shape()->isSimilarToShape(*theirs->shape());
            break;
        }
        // Reached for the all-styles kind. Both graphics must belong to the same family; for a
        // mixed pair alike stays false and the combined swatch disappears.
        default: {
            const bool solids = dynamic_cast<const SolidGraphic*>(graphic) && dynamic_cast<const SolidGraphic*>(other);
            const bool lines = dynamic_cast<const LineGraphic*>(graphic) && dynamic_cast<const LineGraphic*>(other);
            const bool tables = dynamic_cast<const TableGroup*>(graphic) && dynamic_cast<const TableGroup*>(other);
            if (solids)
                alike = graphic->isSimilarToGraphic(other, qint32(KMStyleCell::AllStyles));
            else if (lines)
                alike = stylesAlike(graphic, other, kLineLookFilter);
            else if (tables)
                alike = other->isSimilarToGraphic(graphic, qint32(KMStyleCell::AllStyles));
            break;
        }
        }
        if (alike)
            return false;
    }
    return true;
}

bool KMStyleWidgetController::compareImages(const Graphic* one, const Graphic* other)
{
    return one && other && one->isSimilarToGraphic(other, qint32(KMStyleCell::ImageStyle));
}
