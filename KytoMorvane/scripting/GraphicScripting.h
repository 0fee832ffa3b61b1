#pragma once
// Script text that makes graphics and layers again: each graphic's make command (groups,
// subgraphs and tables made from their members by an assemble line), and the whole text that
// Copy As AppleScript puts on the clipboard. The text is data for the user; nothing here runs it.
#include <QList>
#include <QPointF>
#include <QString>

class Color;
class Graphic;
class KMLayer;

namespace GraphicScripting {

// Indent counts beyond this are cut to it (a fixed run of tabs).
constexpr int kMaxIndent = 25;

// "{12.500000, 3.000000}"
QString pointLiteral(QPointF point);
// "{r, g, b}" or "{r, g, b, a}" with six decimals; empty for a colour without an RGB form.
QString colorLiteral(const Color& color);
// A string literal: in double quotes, with backslashes, quotes and line breaks escaped, so that
// text from a document can never end the literal early.
QString stringLiteral(const QString& text);

// The lines that make the graphic at location with indent tabs, each ending in a carriage return.
QString appleScriptMakeCommand(const Graphic* graphic, const QString& location, int indent);
QString appleScriptMakeCommand(const KMLayer* layer, const QString& location, int indent);

// The whole text for graphics in canvas order: the canvas block, layer blocks when they lie on
// several layers, the make commands, then the connections and labels among them.
QString copyAsAppleScriptText(const QList<Graphic*>& graphics);

} // namespace GraphicScripting
