/*
 * Writes AppleScript text that makes a set of graphics again. copyAsAppleScriptText opens the tell
 * blocks, adds the commands for each graphic in list order, then adds the lines that join
 * connections and labels. Containers are written by recursion: the members first, then an assemble
 * line that gathers them. The script has no names for what it makes and refers to graphics by
 * counting back from the last one, so the order of commands is part of the result. Script lines
 * end in a carriage return.
 */
#include "scripting/GraphicScripting.h"

#include "document/KMLayer.h"
#include "graphics/Graphic.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Color.h"

#include <QStringList>

#include <algorithm>

namespace GraphicScriptingDetail {

const QString kApplicationName = QStringLiteral("KytoMorvane Professional");
const QString kEndOfGraphics = QStringLiteral("end of graphics");
const QString kEndOfLayers = QStringLiteral("end of layers");
constexpr float kDefaultLabelPosition = 0.5f; // the middle of the line

// Fixed notation with a point as decimal mark, whatever the user's locale: 0.1 gives 0.100000 and
// large values get no exponent. A magnitude below half a millionth is written as zero.
QString number(qreal value)
{
    return QString::number(value, 'f', 6);
}

// Out-of-range depths are clamped: a negative one gives no tabs, and one beyond kMaxIndent gets
// kMaxIndent tabs.
QString prefix(int indent)
{
    return QString(std::clamp(indent, 0, GraphicScripting::kMaxIndent), QLatin1Char('\t'));
}

// AppleScript uses braces for lists as well as records, so plainRecord also builds its point list
// with this.
QString record(const QStringList& properties)
{
    return QLatin1Char('{') + properties.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A colour with no RGB form drops the whole property; a name with nothing after the colon would
// not compile.
void addColor(QStringList& properties, const QString& name, const Color& color)
{
    if (const QString literal = GraphicScripting::colorLiteral(color); !literal.isEmpty())
        properties.append(name + QLatin1Char(':') + literal);
}

// Without a stroke element nothing is written, whereas one that does not draw gives an explicit
// "stroke:false". Colour and thickness follow only for a stroke that draws.
void addStroke(QStringList& properties, const Graphic* graphic)
{
    const MorvaneStyle* style = graphic->style();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    if (!stroke)
        return;
    properties.append(QStringLiteral("stroke:") + (stroke->draws() ? QStringLiteral("true") : QStringLiteral("false")));
    if (stroke->draws()) {
        addColor(properties, QStringLiteral("stroke color"), stroke->color());
        properties.append(QStringLiteral("thickness:") + number(stroke->lineWidth()));
    }
}

// The properties that make a plain graphic look as it does: its geometry, shape, fill, stroke
// and text.
QString plainRecord(const Graphic* graphic)
{
    QStringList properties;
    // A line is described by its points and stroke alone and returns here, without origin, size,
    // fill or text. Points (0, 0) and (10, 5) give point list:{{0.000000, 0.000000}, {10.000000,
    // 5.000000}}.
    if (const auto* line = dynamic_cast<const LineGraphic*>(graphic)) {
        QStringList points;
        for (quint32 i = 0; i < quint32(line->pointCount()); ++i)
            points.append(GraphicScripting::pointLiteral(line->pointArray().pointAtIndex(i)));
        properties.append(QStringLiteral("point list:") + record(points));
        addStroke(properties, graphic);
        return record(properties);
    }
    properties.append(QStringLiteral("origin:") + GraphicScripting::pointLiteral(graphic->bounds().topLeft()));
    // The size borrows the point form, with width first and height second.
    properties.append(QStringLiteral("size:")
                      + GraphicScripting::pointLiteral(QPointF(graphic->bounds().width(), graphic->bounds().height())));
    if (const auto* shaped = dynamic_cast<const ShapedGraphic*>(graphic); shaped && shaped->shape())
        properties.append(QStringLiteral("name:") + GraphicScripting::stringLiteral(shaped->shape()->shapeName()));
    const MorvaneStyle* style = graphic->style();
    if (const FillStyleElement* fill = style ? style->fillStyle() : nullptr) {
        properties.append(QStringLiteral("fill:") + (fill->draws() ? QStringLiteral("true") : QStringLiteral("false")));
        if (fill->draws())
            addColor(properties, QStringLiteral("fill color"), fill->color());
    }
    addStroke(properties, graphic);
    // Only the characters are copied, not their formatting, and an empty text adds no property.
    if (const auto* solid = dynamic_cast<const SolidGraphic*>(graphic); solid && solid->textArea())
        if (const KMTextStorage* text = solid->textArea()->contents(); text && !text->string().isEmpty())
            properties.append(QStringLiteral("text:") + GraphicScripting::stringLiteral(text->string()));
    return record(properties);
}

// The recursion relies on each member leaving one graphic at the end, since a nested container's
// assemble line gathers its own members. The caller can then count direct members only.
QString membersCommands(const QList<Ref<Graphic>>& members, int indent)
{
    QString text;
    for (const Ref<Graphic>& member : members)
        text += GraphicScripting::appleScriptMakeCommand(member.get(), kEndOfGraphics, indent);
    return text;
}

// A table's cells row by row, each once however many grid cells it covers.
QList<Ref<Graphic>> cellsInReadingOrder(const TableGroup* table)
{
    // In a 2 by 2 table whose top row is one merged cell, row 0 yields the same graphic twice; the
    // contains test keeps it once, giving three cells.
    QList<Ref<Graphic>> cells;
    for (qint32 row = 0; row < table->numberOfRows(); ++row)
        for (qint32 column = 0; column < table->numberOfColumns(); ++column)
            if (Graphic* cell = table->graphicAtRow(row, column); cell && !cells.contains(Ref<Graphic>(cell)))
                cells.append(Ref<Graphic>(cell));
    // Members that no grid position returned go last, so they are made too and counted in the
    // assemble line.
    for (const Ref<Graphic>& member : table->graphics())
        if (!cells.contains(member))
            cells.append(member);
    return cells;
}

QString subgraphRecord(const Subgraph* subgraph)
{
    // In each size the width is the horizontal margin and the height the vertical one, so top and
    // bottom come from the heights.
    const QSizeF topLeft = subgraph->topLeftMargins();
    const QSizeF bottomRight = subgraph->bottomRightMargins();
    return record({QStringLiteral("top margin:") + number(topLeft.height()), QStringLiteral("left margin:") + number(topLeft.width()),
                   QStringLiteral("bottom margin:") + number(bottomRight.height()),
                   QStringLiteral("right margin:") + number(bottomRight.width()),
                   QStringLiteral("collapsed:") + (subgraph->isCollapsed() ? QStringLiteral("true") : QStringLiteral("false"))});
}

// Matches by pointer and gives -1 for null or a graphic outside the list. The const_cast only fits
// the list's element type; nothing is changed through it.
qsizetype positionAmong(const QList<Graphic*>& graphics, const Graphic* graphic)
{
    return graphic ? graphics.indexOf(const_cast<Graphic*>(graphic)) : -1;
}

// Lines joined to copied graphics, and labels placed on copied lines.
QString relations(const QList<Graphic*>& graphics)
{
    QString text;
    const qsizetype n = graphics.size();
    for (qsizetype i = 0; i < n; ++i) {
        // With three graphics, index 0 is graphic -3 and index 2 is graphic -1. Targets are
        // counted the same way, as n - j.
        const qsizetype k = n - i; // graphic -k once all are made
        const Graphic* graphic = graphics.at(i);
        if (const auto* line = dynamic_cast<const LinelikeConnectingGraphic*>(graphic); line && graphic->isConsideredALine()) {
            struct End {
                Connection* connection;
                const char* end;
                const char* magnet;
            };
            // The tail is the script's source and the head its destination; each end is handled by
            // itself, so a line may have just one of them joined.
            for (const End& end : {End{line->tail(), "source", "tail magnet"}, End{line->head(), "destination", "head magnet"}}) {
                // An end that is free, or attached to something not in the list, is skipped. The
                // list holds top-level graphics only, so a target inside a copied group is skipped
                // as well.
                const qsizetype j = end.connection ? positionAmong(graphics, end.connection->target()) : -1;
                if (j < 0)
                    continue;
                text += QStringLiteral("\t\tset %1 of graphic -%2 to graphic -%3\r").arg(QLatin1String(end.end)).arg(k).arg(n - j);
                // A target info of 0 adds no magnet line; another value is written as the number
                // it is.
                if (end.connection->targetInfo() != 0)
                    text += QStringLiteral("\t\tset %1 of graphic -%2 to %3\r")
                                .arg(QLatin1String(end.magnet))
                                .arg(k)
                                .arg(end.connection->targetInfo());
            }
        }
        const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
        const KMLabelConnection* label = solid ? solid->labelConnection() : nullptr;
        const qsizetype j = label ? positionAmong(graphics, label->target()) : -1;
        if (j < 0)
            continue;
        text += QStringLiteral("\t\tset labelConnection of graphic -%1 to graphic -%2\r").arg(k).arg(n - j);
        // The label's settings are written only where they differ from the default. Comparing
        // exactly works because 0.5 has an exact float form.
        if (label->position() != kDefaultLabelPosition)
            text += QStringLiteral("\t\tset labelPosition of graphic -%1 to %2\r").arg(k).arg(number(label->position()));
        if (label->offset() != 0)
            text += QStringLiteral("\t\tset labelOffset of graphic -%1 to %2\r").arg(k).arg(number(label->offset()));
        if (label->rotationType() == KMLabelConnection::AlongLine)
            text += QStringLiteral("\t\tset labelRotation of graphic -%1 to parallel\r").arg(k);
        else if (label->rotationType() == KMLabelConnection::AcrossLine)
            text += QStringLiteral("\t\tset labelRotation of graphic -%1 to perpendicular\r").arg(k);
    }
    return text;
}

} // namespace GraphicScriptingDetail

using namespace GraphicScriptingDetail;

QString GraphicScripting::pointLiteral(QPointF point)
{
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

// Gives an empty string when the colour cannot be turned into RGB. Alpha is a fourth component
// only when it is not 1: opaque red is {1.000000, 0.000000, 0.000000}, half-transparent red ends
// in 0.500000.
QString GraphicScripting::colorLiteral(const Color& color)
{
    const std::optional<Color> rgb = color.calibratedRGBColor();
    if (!rgb)
        return {};
    QStringList components{number(rgb->redComponent()), number(rgb->greenComponent()), number(rgb->blueComponent())};
    if (rgb->alphaComponent() != 1.0)
        components.append(number(rgb->alphaComponent()));
    return QLatin1Char('{') + components.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// One pass over the input, so backslashes added here are not escaped again. Line breaks must be
// escaped because a bare carriage return is what ends a line of the script.
QString GraphicScripting::stringLiteral(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': literal += QStringLiteral("\\\\"); break;
        case '"': literal += QStringLiteral("\\\""); break;
        case '\r': literal += QStringLiteral("\\r"); break;
        case '\n': literal += QStringLiteral("\\n"); break;
        case '\t': literal += QStringLiteral("\\t"); break;
        default: literal += c; break;
        }
    }
    return literal + QLatin1Char('"');
}

// The graphic must not be null. The location is used only for a plain line or shape; containers
// make their members at the end of graphics. Tables and subgraphs are tested before Group, because
// one that also passed that test would lose its grid or its margins.
QString GraphicScripting::appleScriptMakeCommand(const Graphic* graphic, const QString& location, int indent)
{
    const QString lead = prefix(indent);
    // Members are made at the end of the container's graphics, so that the assemble line can
    // name the last n of them.
    if (const auto* table = dynamic_cast<const TableGroup*>(graphic)) {
        // Six cells in two rows of three end with "assemble graphics -6 through -1 table shape {
        // 2, 3 }".
        const QList<Ref<Graphic>> cells = cellsInReadingOrder(table);
        return membersCommands(cells, indent)
            + QStringLiteral("%1assemble graphics -%2 through -1 table shape { %3, %4 }\r")
                  .arg(lead)
                  .arg(cells.size())
                  .arg(table->numberOfRows())
                  .arg(table->numberOfColumns());
    }
    if (const auto* subgraph = dynamic_cast<const Subgraph*>(graphic)) {
        const QList<Ref<Graphic>> members = subgraph->subGraphics();
        // The property lines must come straight after the assemble line, while "subgraph -1" still
        // names the one just made.
        QString text = membersCommands(members, indent)
            + QStringLiteral("%1assemble graphics -%2 through -1 subgraph true\r").arg(lead).arg(members.size())
            + QStringLiteral("%1set properties of subgraph -1 to %2\r").arg(lead, subgraphRecord(subgraph));
        if (const Graphic* background = subgraph->backgroundGraphic())
            text += QStringLiteral("%1set properties of background of subgraph -1 to %2\r").arg(lead, plainRecord(background));
        return text;
    }
    if (const auto* group = dynamic_cast<const Group*>(graphic)) {
        const QList<Ref<Graphic>> members = group->allHiddenAndUnhiddenGraphics();
        return membersCommands(members, indent)
            + QStringLiteral("%1assemble graphics -%2 through -1\r").arg(lead).arg(members.size());
    }
    const QString kind = dynamic_cast<const LineGraphic*>(graphic) ? QStringLiteral("line") : QStringLiteral("shape");
    // The four values go into one arg call, which fills them in a single pass. With chained calls,
    // a "%1" inside the graphic's own text could be taken for a placeholder.
    return QStringLiteral("%1make new %2 at %3 with properties %4\r").arg(lead, kind, location, plainRecord(graphic));
}

QString GraphicScripting::appleScriptMakeCommand(const KMLayer* layer, const QString& location, int indent)
{
    return QStringLiteral("%1make new layer at %2 with properties %3\r")
        .arg(prefix(indent), location, record({QStringLiteral("name:") + stringLiteral(layer->name())}));
}

// An empty list gives an empty string rather than an empty tell block. The graphics are expected
// grouped by layer, since each change of layer below starts a new one.
QString GraphicScripting::copyAsAppleScriptText(const QList<Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return {};
    QString text = QStringLiteral("tell application \"%1\"\r").arg(kApplicationName) + QStringLiteral("\ttell canvas of front window\r");
    // Comparing the two ends is enough when the list is in layer order: layers A, A, B get layer
    // blocks, while a single layer is written straight into the canvas.
    const bool layered = graphics.first()->layer() != graphics.last()->layer();
    const int indent = layered ? 3 : 2;
    const KMLayer* previous = nullptr;
    for (qsizetype i = 0; i < graphics.size(); ++i) {
        const Graphic* graphic = graphics.at(i);
        // The test for index 0 opens the first block even if that graphic has no layer, which
        // would equal the initial null of previous.
        if (layered && (i == 0 || graphic->layer() != previous)) {
            if (i > 0)
                text += QStringLiteral("\t\tend tell\r");
            text += QStringLiteral("\t\ttell ");
            // The make command stands on the tell line itself, so it gets no indent, and its own
            // carriage return ends that line.
            text += graphic->layer() ? appleScriptMakeCommand(graphic->layer(), kEndOfLayers, 0) : QStringLiteral("\r");
            previous = graphic->layer();
        }
        text += appleScriptMakeCommand(graphic, kEndOfGraphics, indent);
    }
    if (layered)
        text += QStringLiteral("\t\tend tell\r");
    // The relations come after all graphics are made and the last layer block is closed, but still
    // inside the canvas block: their negative numbers count back over everything copied.
    return text + relations(graphics) + QStringLiteral("\tend tell\rend tell\r");
}
