// The table's archive: the group's dictionary plus one form per axis naming, at each boundary
// line, the cells that begin (or, spanning several, end) there. Line positions are not written:
// they come back from the members' own frames. Archives are outside bytes: a grid whose cells
// leave it, overlap, or that would be absurdly large is refused, never half-built.
#include "graphics/TableGroup.h"

#include "graphics/SolidGraphic.h"
#include "text/TextArea.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QString GridHKey = QStringLiteral("GridH");
const QString GridVKey = QStringLiteral("GridV");
const QString GraphicsKey = QStringLiteral("Graphics");
// Written by tablePlistFromMultiTextPlist; its presence alone makes loading build the rows from
// the order of the members and ignore GridH and GridV.
const QString ConvertedFromKey = QStringLiteral("ConvertedFrom");

// Nothing in these functions catches the exception, so code after a check can rely on what was
// checked.
[[noreturn]] void refuseTable(const QString& reason)
{
    throw std::runtime_error(QStringLiteral("Invalid Table: %1").arg(reason).toStdString());
}

// The numbers one element of an axis form names; the hostile shapes (nested arrays, strings)
// name nothing.
QList<qint64> namedCells(const QVariant& element)
{
    QList<qint64> ids;
    // The writer stores a lone cell as a bare number and several as a list, so both shapes are
    // read here.
    if (element.typeId() == QMetaType::QVariantList) {
        for (const QVariant& v : element.toList())
            if (const std::optional<qint64> id = integerFromValue(v))
                ids.append(*id);
    } else if (const std::optional<qint64> id = integerFromValue(element)) {
        ids.append(*id);
    }
    return ids;
}

} // namespace

QVariant TableGroup::propertyListRepresentationOfAxis(int axis, bool useUniqueIDs) const
{
    const qint32 last = m_grid[axis].lastLineIndex;
    const QList<Ref<Graphic>> members = allHiddenAndUnhiddenGraphics();
    // An axis with a single span needs no form, since loadAxes gives an axis without one two lines
    // and stretches each cell across them.
    if (last <= 1 || members.isEmpty())
        return {};
    QList<QVariantList> named(last + 1);
    bool any = false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const TableGroupCellEntry* entry = entryFor(members.at(i).get());
        if (!entry)
            continue;
        const CellDimensionInfo e = entry->edge[axis];
        if ((e.begin == 0 && e.end == last) || e.begin < 0 || e.begin > last)
            continue;
        const qint64 id = useUniqueIDs ? qint64(members.at(i)->uniqueID()) : qint64(i);
        named[e.begin].append(id);
        if (e.end - e.begin > 1 && e.end <= last)
            named[e.end].append(id);
        any = true;
    }
    // When no cell was named, the axis is written as if it had one span, and its inner lines do
    // not come back.
    if (!any)
        return {};
    QVariantList form;
    form.reserve(named.size());
    // Lines where nothing begins or ends still get an empty list, because dropping them would
    // shift the index of the lines after them.
    for (const QVariantList& element : named)
        form.append(element.size() == 1 ? element.first() : QVariant(element));
    return form;
}

QVariantMap TableGroup::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary = Group::propertyListRepresentation(context);
    // Unique IDs are asked for because loadAxes finds members by uniqueID; positions in the member
    // list would not match there.
    const QVariant h = propertyListRepresentationOfAxis(kRowAxis, true);
    if (h.isValid())
        dictionary.insert(GridHKey, h);
    const QVariant v = propertyListRepresentationOfAxis(kColumnAxis, true);
    if (v.isValid())
        dictionary.insert(GridVKey, v);
    return dictionary;
}

void TableGroup::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    // Cells and lines of an earlier state go first, so nothing stale is left beside the members
    // the group is about to load.
    mutableCells().clear();
    m_grid[0] = m_grid[1] = GridDimensionInfo{};
    // The group must load before the axes: loadAxes and finishConvertingFromMultiText both walk
    // the members, and the latter also needs the bounds.
    Group::loadPropertyListRepresentation(dictionary, context);
    if (allHiddenAndUnhiddenGraphics().isEmpty())
        refuseTable(QStringLiteral("Table does not contain any cells"));
    if (dictionary.contains(ConvertedFromKey)) {
        finishConvertingFromMultiText();
        fixupAllCells();
        return;
    }
    // The order matters: loadAxes gives each member a span, checkArchivedCells refuses impossible
    // ones, and only then are line positions worked out from the frames.
    loadAxes(dictionary);
    checkArchivedCells();
    adjustGridFromGraphics(allHiddenAndUnhiddenGraphics(), nullptr);
}

void TableGroup::loadAxes(const QVariantMap& dictionary)
{
    // Keyed by the archived number. Numbers that match no member are ignored, since only the
    // members' own IDs are looked up below.
    QHash<qint64, TableGroupCellEntry> byID;
    for (int axis = 0; axis < 2; ++axis) {
        const QVariant form = dictionary.value(axis == kRowAxis ? GridHKey : GridVKey);
        const QVariantList elements = form.typeId() == QMetaType::QVariantList ? form.toList() : QVariantList();
        if (elements.size() > kMaxArchivedLinesPerAxis)
            refuseTable(QStringLiteral("%1 boundary lines on one axis").arg(elements.size()));
        for (qsizetype k = 0; k < elements.size(); ++k)
            for (const qint64 id : namedCells(elements.at(k))) {
                CellDimensionInfo& e = byID[id].edge[axis];
                // Lines are read in ascending order, so the first mention is the beginning and a
                // later one the end. A cell named twice on one line gets begin equal to end, which
                // checkArchivedCells refuses.
                if (e.begin < 0)
                    e.begin = qint32(k);
                else
                    e.end = qint32(k);
            }
        // Two lines are the least an axis can have and still hold one span, so a missing or
        // one-element form gives a single row or column.
        const qint32 lines = qint32(std::max<qsizetype>(elements.size(), 2));
        m_grid[axis].lines = QList<TableGroupLine>(lines);
        m_grid[axis].lastLineIndex = lines - 1;
    }
    // The per-axis limit is not enough: 2000 lines each way would be 1999 × 1999 = 3,996,001
    // positions. The product is taken in 64 bits, and the test comes before checkArchivedCells
    // allocates its map.
    if (qint64(numberOfRows()) * numberOfColumns() > kMaxArchivedGridPositions)
        refuseTable(QStringLiteral("a grid of %1 by %2 cells").arg(numberOfRows()).arg(numberOfColumns()));
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        CellRecord record{member, byID.value(qint64(member->uniqueID()))};
        for (int axis = 0; axis < 2; ++axis) {
            CellDimensionInfo& e = record.entry.edge[axis];
            const qint32 last = m_grid[axis].lastLineIndex;
            // Named once means one span long, so begin 1 gives 1 to 2. This must run before the
            // defaults below, which would otherwise stretch the cell to the last line.
            if (e.end < 0 && e.begin >= 0)
                e.end = e.begin + 1;
            if (e.begin < 0 || e.begin > last)
                e.begin = 0;
            // Also catches a cell named only at the last line: with last 3 it became 3 to 4 and is
            // cut to 3 to 3, an empty span that checkArchivedCells refuses.
            if (e.end < 0 || e.end > last)
                e.end = last;
        }
        mutableCells().insert(member.get(), record);
    }
    invalidateDrawingBounds();
}

// Every cell inside the grid and no two on one grid position: what the rest of the table takes
// for granted. The grid is at most kMaxArchivedGridPositions positions, so the map is bounded.
void TableGroup::checkArchivedCells() const
{
    const qint32 rows = numberOfRows(), columns = numberOfColumns();
    std::vector<bool> taken(size_t(rows) * size_t(columns), false);
    // This pass covers all members before the next one starts, so the indices used into the map
    // below are known to lie inside it.
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        const TableGroupCellEntry* e = entryFor(member.get());
        if (!e || !e->isComplete() || e->edge[kRowAxis].end > rows || e->edge[kColumnAxis].end > columns)
            refuseTable(QStringLiteral("a cell lies outside the grid"));
    }
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        const TableGroupCellEntry* e = entryFor(member.get());
        for (qint32 r = e->edge[kRowAxis].begin; r < e->edge[kRowAxis].end; ++r)
            for (qint32 c = e->edge[kColumnAxis].begin; c < e->edge[kColumnAxis].end; ++c) {
                // Positions run row by row: with 3 columns, row 1, column 2 is 1 × 3 + 2 = 5. The
                // first position met twice ends the work, so the loops visit no more positions
                // than the grid has, plus one.
                const size_t at = size_t(r) * size_t(columns) + size_t(c);
                if (taken[at])
                    refuseTable(QStringLiteral("cells overlap at row %1, column %2").arg(r).arg(c));
                taken[at] = true;
            }
    }
}

// Each line is placed at the average of the cell edges that touch it: a cell ending at 20 above
// one starting at 22 puts their shared line at 21. Spans must already be recorded; a member
// without an entry is skipped. Frames in saved, matched by index, take the place of the present
// ones.
void TableGroup::adjustGridFromGraphics(const QList<Ref<Graphic>>& graphics, const QList<QVariantMap>* saved)
{
    QList<double> sum[2], count[2];
    for (int axis = 0; axis < 2; ++axis) {
        sum[axis] = QList<double>(m_grid[axis].lastLineIndex + 1, 0);
        count[axis] = QList<double>(m_grid[axis].lastLineIndex + 1, 0);
    }
    const QRectF united = computeBoundsWithGraphics(graphics);
    const QPointF uc = united.center();
    const float theta = rotation();
    // Turns points back by the table's rotation about the centre of all the graphics, since grid
    // lines are measured in the unturned table.
    QTransform unturn;
    unturn.translate(uc.x(), uc.y());
    unturn.rotate(-theta);
    unturn.translate(-uc.x(), -uc.y());
    for (qsizetype i = graphics.size() - 1; i >= 0; --i) {
        Graphic* member = graphics.at(i).get();
        const TableGroupCellEntry* e = entryFor(member);
        if (!e)
            continue;
        QRectF frame = member->bounds();
        if (saved && i < saved->size() && saved->at(i).contains(QStringLiteral("Bounds")))
            frame = rectFromString(stringForKey(saved->at(i), QStringLiteral("Bounds")));
        // Only the centre is turned here, so the frame keeps its size; the member's rotation
        // relative to the table is dealt with on the next line.
        frame.moveCenter(unturn.map(frame.center()));
        frame = boundsWithRotation(frame, member->rotation() - theta);
        const auto add = [&](int axis, qint32 line, qreal value) {
            if (line >= 0 && line < sum[axis].size()) {
                sum[axis][line] += value;
                count[axis][line] += 1;
            }
        };
        add(kRowAxis, e->edge[kRowAxis].begin, frame.top());
        add(kRowAxis, e->edge[kRowAxis].end, frame.bottom());
        add(kColumnAxis, e->edge[kColumnAxis].begin, frame.left());
        add(kColumnAxis, e->edge[kColumnAxis].end, frame.right());
    }
    float origin[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        QList<TableGroupLine>& lines = m_grid[axis].lines;
        // A line that no edge touches keeps its old position, 0 after loadAxes. The ordering pass
        // below then decides where it ends up.
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (count[axis].at(k) > 0)
                lines[k].position = float(sum[axis].at(k) / count[axis].at(k));
        if (lines.isEmpty())
            continue;
        origin[axis] = lines.first().position;
        for (TableGroupLine& line : lines)
            line.position -= origin[axis];
        // Frames that contradict their spans (or lines no edge touches) would leave lines out of
        // order; a line never lies before the one preceding it.
        lines[0].position = 0;
        // Positions 0, 30, 25 become 0, 30, 30, so the last span is empty instead of negative.
        for (qsizetype k = 1; k < lines.size(); ++k)
            lines[k].position = std::max(lines[k].position, lines[k - 1].position);
    }
    // gridSize is read only now that the lines are final. Naming Graphic's version avoids virtual
    // dispatch, so the bounds are set from the grid without running an override.
    Graphic::reallySetBounds(QRectF(QPointF(origin[kColumnAxis], origin[kRowAxis]), gridSize()));
    invalidateDrawingBounds();
}

void TableGroup::restoreFromArchiveWithContext(KMImportContext* context)
{
    // Raised across both the group's restore and the fixup, since members may move in either; it
    // is lowered only after the bounds are recomputed.
    ++m_adjustingGrid;
    Group::restoreFromArchiveWithContext(context);
    fixupAllCells();
    forceRecomputeBounds();
    --m_adjustingGrid;
}

// ---- The retired multi-text graphic ------------------------------------------------------------

QVariantMap TableGroup::tablePlistFromMultiTextPlist(const QVariantMap& multiText)
{
    if (multiText.isEmpty())
        return {};
    static const QStringList kept{QStringLiteral("Line"),     QStringLiteral("Magnets"), QStringLiteral("AllowConnections"),
                                  QStringLiteral("IsLocked"), QStringLiteral("ID"),      QStringLiteral("Bounds"),
                                  QStringLiteral("Rotation"), QStringLiteral("Link"),    QStringLiteral("UserInfo"),
                                  QStringLiteral("Notes")};
    static const QStringList dropped{QStringLiteral("TextList"), QStringLiteral("ListOrientation"), QStringLiteral("Class")};
    QVariantMap table;
    for (const QString& key : kept)
        if (multiText.contains(key))
            table.insert(key, multiText.value(key));
    table.insert(QStringLiteral("Class"), QStringLiteral("TableGroup"));
    table.insert(ConvertedFromKey, QStringLiteral("MultiTextGraphic"));
    // A missing key counts as yes, so a list that never mentioned connections becomes a table that
    // allows them.
    if (boolForKey(multiText, QStringLiteral("AllowConnections"), true))
        table.insert(QStringLiteral("GroupConnect"), QStringLiteral("YES"));
    QVariantMap cellBase;
    // Cells take over all keys but the dropped ones, including ID and Bounds when present. They
    // therefore start out alike, which is why the rows are later given by list order and not
    // looked up by ID.
    for (auto it = multiText.cbegin(); it != multiText.cend(); ++it)
        if (!dropped.contains(it.key()))
            cellBase.insert(it.key(), it.value());
    cellBase.insert(QStringLiteral("Class"), QStringLiteral("ShapedGraphic"));
    cellBase.insert(QStringLiteral("Shape"), QStringLiteral("Rectangle"));
    QVariantList cells;
    const QVariant texts = multiText.value(QStringLiteral("TextList"));
    // Without a list of texts the table gets no cells, and loadPropertyListRepresentation refuses
    // it.
    if (texts.typeId() == QMetaType::QVariantList)
        for (const QVariant& text : texts.toList()) {
            QVariantMap cell = cellBase;
            cell.insert(QStringLiteral("Text"), text);
            cells.append(cell);
        }
    table.insert(GraphicsKey, cells);
    return table;
}

// Lays the members out as one column, one row each in list order. It sets lines, spans and bounds
// but moves no member; the caller's fixupAllCells does that afterwards.
void TableGroup::finishConvertingFromMultiText()
{
    const QList<Ref<Graphic>> members = allHiddenAndUnhiddenGraphics();
    if (qsizetype(members.size()) > kMaxArchivedLinesPerAxis)
        refuseTable(QStringLiteral("%1 texts in one list").arg(members.size()));
    const QRectF b = bounds();
    m_grid[kColumnAxis].lines = {TableGroupLine{}, TableGroupLine{float(b.width()), 0}};
    m_grid[kColumnAxis].lastLineIndex = 1;
    QList<float> heights;
    for (qsizetype k = 0; k < members.size(); ++k) {
        Graphic* member = members.at(k).get();
        float height = float(member->bounds().height());
        if (auto* solid = dynamic_cast<SolidGraphic*>(member); solid && solid->textArea()) {
            // The row is as tall as the text needs at the full list width: the text area's width
            // is taken from the list's bounds, the needed height measured, and the result turned
            // back into a graphic's height. Members without text keep their own height.
            const QRectF textBounds = solid->textBoundsForGraphicBounds(b);
            const QSizeF needed = solid->textArea()->requiredSize(float(textBounds.width()));
            height = float(solid->boundsForTextRect(QRectF(textBounds.topLeft(), QSizeF(textBounds.width(), needed.height()))).height());
        }
        heights.append(height);
        CellRecord record{members.at(k), {}};
        record.entry.edge[kRowAxis] = {qint32(k), qint32(k) + 1};
        record.entry.edge[kColumnAxis] = {0, 1};
        mutableCells().insert(member, record);
    }
    QList<TableGroupLine>& rows = m_grid[kRowAxis].lines;
    rows = QList<TableGroupLine>(heights.size() + 1);
    m_grid[kRowAxis].lastLineIndex = qint32(heights.size());
    // Running sums: heights 20, 30, 15 give lines at 0, 20, 50, 65. A negative height counts as 0,
    // so positions never decrease.
    for (qsizetype k = 0; k < heights.size(); ++k)
        rows[k + 1].position = rows.at(k).position + std::max(0.0f, heights.at(k));
    // The top-left corner stays where the list had it; only the size follows the new grid.
    Graphic::reallySetBounds(QRectF(b.topLeft(), gridSize()));
}
