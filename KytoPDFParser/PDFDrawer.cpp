/*
 * Follows the operators of a PDF content stream through one current draw state and works out where
 * each shown character lands. A dispatch table, built once, binds operator names to the handlers
 * here. Colour, font and spacing handlers mostly store values; showString later reads them,
 * reports each code and moves the text matrix by its advance. BT and Tm fold the transformation
 * matrix into the text matrix, so a cm after them moves text only from the next BT or Tm. The sc,
 * SC, BI and ID handlers also need the parser given to setParser, and endDrawing closes the page's
 * lays after the last character.
 */
#include "PDFDrawer.h"

#include "PDFArray.h"
#include "PDFDrawerNameForAbbreviationDictionary.h"
#include "PDFFont.h"
#include "PDFImage.h"
#include "PDFInlineImageStream.h"
#include "PDFPageLays.h"
#include "PDFParser.h"
#include "PDFParserDispatchTable.h"
#include "PDFString.h"
#include "PDFView.h"

#include <QDebug>

#include <atomic>

namespace PDFDrawerDetail {

// Process-wide and atomic, so it may be set while other threads ask for it. Null stands for
// PDFDrawer::create.
std::atomic<PDFDrawer::DrawingClass> drawingClassInUse{nullptr};

// The text matrix moved by (tx, ty) in text space.
QTransform translatedInTextSpace(const QTransform& matrix, qreal tx, qreal ty)
{
    // The scale and rotation part is copied and only the origin moves, by a distance the matrix
    // itself scales. With a scale of 2 and origin (10, 20), a move by (5, 3) gives (10 + 5 * 2, 20
    // + 3 * 2) = (20, 26).
    return QTransform(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), matrix.dx() + tx * matrix.m11() + ty * matrix.m21(),
                      matrix.dy() + tx * matrix.m12() + ty * matrix.m22());
}

} // namespace PDFDrawerDetail

using namespace PDFDrawerDetail;

// A state exists from the start, and save and restore put another in its place, so handlers use
// m_drawState without a null check. The view is a plain pointer and may be null, as may the page
// lays; both are tested where they are used.
PDFDrawer::PDFDrawer(PDFView* view, PDFPageLays* pageLays)
    : m_pdfView(view), m_drawState(makeRef<PDFDrawState>()), m_pageLays(pageLays)
{
    // Room for eight nested saves without reallocating; deeper nesting just grows the list.
    m_drawStateHistoryArray.reserve(8);
}

// Defined here, where PDFPageLays is a complete type; the header only declares it.
PDFDrawer::~PDFDrawer() = default;

// The table holds pointers to methods and no interpreter, so one constant copy serves them all.
const PDFParserDispatchTable& PDFDrawer::sharedParserDispatchTable()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait until the table is filled.
    static const Ref<PDFParserDispatchTable> table = [] {
        Ref<PDFParserDispatchTable> made;
        setupParserDispatchTable(&made);
        return made;
    }();
    return *table;
}

// Works in two steps: the hash maps method names to handlers, then the registrations map operators
// to method names. A new operator needs an entry in both, with the method name spelled alike,
// colons included.
void PDFDrawer::setupParserDispatchTable(Ref<PDFParserDispatchTable>* table)
{
    using T = PDFParserDispatchTable;
    *table = makeRef<T>(QHash<QString, T::Method>{
        {QStringLiteral("save"), T::method(&PDFDrawer::save)},
        {QStringLiteral("restore"), T::method(&PDFDrawer::restore)},
        {QStringLiteral("concat::::::"), T::method(&PDFDrawer::concat)},
        {QStringLiteral("setdashArray:phase:"), T::method(&PDFDrawer::setdashArray)},
        {QStringLiteral("setflat:"), T::method(&PDFDrawer::setflat)},
        {QStringLiteral("setlinejoin:"), T::method(&PDFDrawer::setlinejoin)},
        {QStringLiteral("setlinecap:"), T::method(&PDFDrawer::setlinecap)},
        {QStringLiteral("setmiterlimit:"), T::method(&PDFDrawer::setmiterlimit)},
        {QStringLiteral("setlinewidth:"), T::method(&PDFDrawer::setlinewidth)},
        {QStringLiteral("setgrayFill:"), T::method(&PDFDrawer::setgrayFill)},
        {QStringLiteral("setgrayStroke:"), T::method(&PDFDrawer::setgrayStroke)},
        {QStringLiteral("setcmykcolorFill::::"), T::method(&PDFDrawer::setcmykcolorFill)},
        {QStringLiteral("setcmykcolorStroke::::"), T::method(&PDFDrawer::setcmykcolorStroke)},
        {QStringLiteral("setrgbcolorFill:::"), T::method(&PDFDrawer::setrgbcolorFill)},
        {QStringLiteral("setrgbcolorStroke:::"), T::method(&PDFDrawer::setrgbcolorStroke)},
        {QStringLiteral("setcolorFill"), T::method(&PDFDrawer::setcolorFill)},
        {QStringLiteral("setcolorStroke"), T::method(&PDFDrawer::setcolorStroke)},
        {QStringLiteral("setcolorspaceFill:"), T::method(&PDFDrawer::setcolorspaceFill)},
        {QStringLiteral("setcolorspaceStroke:"), T::method(&PDFDrawer::setcolorspaceStroke)},
        {QStringLiteral("setFillAlpha:"), T::method(&PDFDrawer::setFillAlpha)},
        {QStringLiteral("setStrokeAlpha:"), T::method(&PDFDrawer::setStrokeAlpha)},
        {QStringLiteral("shadedFill:"), T::method(&PDFDrawer::shadedFill)},
        {QStringLiteral("moveto::"), T::method(&PDFDrawer::moveto)},
        {QStringLiteral("lineto::"), T::method(&PDFDrawer::lineto)},
        {QStringLiteral("curveto::::::"), T::method(&PDFDrawer::curveto)},
        {QStringLiteral("curvetoDoubleFirstPoint::::"), T::method(&PDFDrawer::curvetoDoubleFirstPoint)},
        {QStringLiteral("curvetoDoubleFinalPoint::::"), T::method(&PDFDrawer::curvetoDoubleFinalPoint)},
        {QStringLiteral("rectangle::::"), T::method(&PDFDrawer::rectangle)},
        {QStringLiteral("closepath"), T::method(&PDFDrawer::closepath)},
        {QStringLiteral("newpath"), T::method(&PDFDrawer::newpath)},
        {QStringLiteral("stroke"), T::method(&PDFDrawer::stroke)},
        {QStringLiteral("closepathStroke"), T::method(&PDFDrawer::closepathStroke)},
        {QStringLiteral("fill"), T::method(&PDFDrawer::fill)},
        {QStringLiteral("eofill"), T::method(&PDFDrawer::eofill)},
        {QStringLiteral("fillStroke"), T::method(&PDFDrawer::fillStroke)},
        {QStringLiteral("closepathFillStroke"), T::method(&PDFDrawer::closepathFillStroke)},
        {QStringLiteral("eofillStroke"), T::method(&PDFDrawer::eofillStroke)},
        {QStringLiteral("closePathEofillStroke"), T::method(&PDFDrawer::closePathEofillStroke)},
        {QStringLiteral("clip"), T::method(&PDFDrawer::clip)},
        {QStringLiteral("eoclip"), T::method(&PDFDrawer::eoclip)},
        {QStringLiteral("beginText"), T::method(&PDFDrawer::beginText)},
        {QStringLiteral("endText"), T::method(&PDFDrawer::endText)},
        {QStringLiteral("setCharacterSpace:"), T::method(&PDFDrawer::setCharacterSpace)},
        {QStringLiteral("setTextFont:size:"), T::method(&PDFDrawer::setTextFont)},
        {QStringLiteral("setTextLeading:"), T::method(&PDFDrawer::setTextLeading)},
        {QStringLiteral("setTextRenderingMode:"), T::method(&PDFDrawer::setTextRenderingMode)},
        {QStringLiteral("setTextRise:"), T::method(&PDFDrawer::setTextRise)},
        {QStringLiteral("setWordSpace:"), T::method(&PDFDrawer::setWordSpace)},
        {QStringLiteral("setTextHorizontalScale:"), T::method(&PDFDrawer::setTextHorizontalScale)},
        {QStringLiteral("nextLineX:y:"), T::method(&PDFDrawer::nextLineX)},
        {QStringLiteral("nextLineX:ySetLeading:"), T::method(&PDFDrawer::nextLineXySetLeading)},
        {QStringLiteral("setTextMatrix::::::"), T::method(&PDFDrawer::setTextMatrix)},
        {QStringLiteral("nextLine"), T::method(&PDFDrawer::nextLine)},
        {QStringLiteral("show:"), T::method(&PDFDrawer::show)},
        {QStringLiteral("showNextLine:"), T::method(&PDFDrawer::showNextLine)},
        {QStringLiteral("showNextLineWordSpace:characterSpace:pdfString:"), T::method(&PDFDrawer::showNextLineWordSpace)},
        {QStringLiteral("showKerned:"), T::method(&PDFDrawer::showKerned)},
        {QStringLiteral("xObject:"), T::method(&PDFDrawer::xObject)},
        {QStringLiteral("beginImage"), T::method(&PDFDrawer::beginImage)},
        {QStringLiteral("imageData"), T::method(&PDFDrawer::imageData)},
        {QStringLiteral("endImage"), T::method(&PDFDrawer::endImage)},
        {QStringLiteral("setcharwidth::"), T::method(&PDFDrawer::setcharwidth)},
        {QStringLiteral("setcachedevice::::::"), T::method(&PDFDrawer::setcachedevice)},
    });
    // Rows with the same code have handlers with the same parameters: 0 takes none, 1 to 4 that
    // many floats, 5 six floats, 6 an int32_t, 7 an object, 8 an object and a float, 9 two floats
    // and an object. A handler whose parameters change needs its code looked at too. "sc" and "SC"
    // have 0 because their operand count depends on the colour space; setColorComponents pops the
    // operands itself.
    static const struct {
        const char* op;
        const char* method;
        int code;
    } registrations[] = {
        {"q", "save", 0}, {"Q", "restore", 0}, {"cm", "concat::::::", 5}, {"d", "setdashArray:phase:", 8},
        {"i", "setflat:", 1}, {"j", "setlinejoin:", 1}, {"J", "setlinecap:", 1}, {"M", "setmiterlimit:", 1},
        {"w", "setlinewidth:", 1}, {"g", "setgrayFill:", 1}, {"G", "setgrayStroke:", 1}, {"k", "setcmykcolorFill::::", 4},
        {"K", "setcmykcolorStroke::::", 4}, {"rg", "setrgbcolorFill:::", 3}, {"RG", "setrgbcolorStroke:::", 3},
        {"sc", "setcolorFill", 0}, {"SC", "setcolorStroke", 0}, {"cs", "setcolorspaceFill:", 7},
        {"CS", "setcolorspaceStroke:", 7}, {"ca", "setFillAlpha:", 1}, {"CA", "setStrokeAlpha:", 1},
        {"sh", "shadedFill:", 7}, {"m", "moveto::", 2}, {"l", "lineto::", 2}, {"c", "curveto::::::", 5},
        {"v", "curvetoDoubleFirstPoint::::", 4}, {"y", "curvetoDoubleFinalPoint::::", 4}, {"re", "rectangle::::", 4},
        {"h", "closepath", 0}, {"n", "newpath", 0}, {"S", "stroke", 0}, {"s", "closepathStroke", 0}, {"f", "fill", 0},
        {"F", "fill", 0}, {"f*", "eofill", 0}, {"B", "fillStroke", 0}, {"b", "closepathFillStroke", 0},
        {"B*", "eofillStroke", 0}, {"b*", "closePathEofillStroke", 0}, {"W", "clip", 0}, {"W*", "eoclip", 0},
        {"BT", "beginText", 0}, {"ET", "endText", 0}, {"Tc", "setCharacterSpace:", 1}, {"Tf", "setTextFont:size:", 8},
        {"TL", "setTextLeading:", 1}, {"Tr", "setTextRenderingMode:", 6}, {"Ts", "setTextRise:", 1},
        {"Tw", "setWordSpace:", 1}, {"Tz", "setTextHorizontalScale:", 1}, {"Td", "nextLineX:y:", 2},
        {"TD", "nextLineX:ySetLeading:", 2}, {"Tm", "setTextMatrix::::::", 5}, {"T*", "nextLine", 0},
        {"Tj", "show:", 7}, {"'", "showNextLine:", 7}, {"\"", "showNextLineWordSpace:characterSpace:pdfString:", 9},
        {"TJ", "showKerned:", 7}, {"Do", "xObject:", 7}, {"BI", "beginImage", 0}, {"ID", "imageData", 0},
        {"EI", "endImage", 0}, {"d0", "setcharwidth::", 2}, {"d1", "setcachedevice::::::", 5},
    };
    // "f" and "F" are two rows with one method name, so both operators reach fill.
    for (const auto& r : registrations)
        (*table)->registerMethodName(QLatin1String(r.method), QLatin1String(r.op), r.code);
}

// Affects interpreters made through drawingClass() from now on; those that exist keep their class.
void PDFDrawer::setDrawingClass(DrawingClass drawingClass) { drawingClassInUse.store(drawingClass); }

PDFDrawer::DrawingClass PDFDrawer::drawingClass()
{
    // Read once into a local, so that the test and the result agree even if another thread stores
    // a new value in between.
    const DrawingClass set = drawingClassInUse.load();
    return set ? set : &PDFDrawer::create;
}

// Called after the last character, since the lays are finished here. A subclass that overrides
// this has to call it as well: m_pageLays is private to PDFDrawer.
void PDFDrawer::endDrawing()
{
    if (m_pageLays)
        m_pageLays->finishLays();
}

// A hook for subclasses, empty here. The page's lays get their characters straight from
// showString, so an override need not pass them on.
void PDFDrawer::drawCharacter(uchar code, const QTransform& textMatrix)
{
    Q_UNUSED(code);
    Q_UNUSED(textMatrix);
}

// ---- graphics state

void PDFDrawer::save()
{
    // The old object goes on the stack and the copy becomes current, so later changes leave the
    // saved one untouched. Text matrix, line start and font are part of the state and are saved
    // too.
    m_drawStateHistoryArray.append(m_drawState);
    m_drawState = PDFDrawState::drawStateFromState(*m_drawState);
}

// A "Q" without a matching "q" is ignored and the current state stays in force.
void PDFDrawer::restore()
{
    if (!m_drawStateHistoryArray.isEmpty())
        m_drawState = m_drawStateHistoryArray.takeLast();
}

// With a matrix that scales by 2, "1 0 0 1 5 3 cm" moves the origin by (10, 6), not (5, 3). The
// text matrix is not touched.
void PDFDrawer::concat(float a, float b, float c, float d, float e, float f)
{
    // The operand matrix applies first, then the matrix in force: a translation given after a
    // scale is in the scaled space, as content streams are written.
    m_drawState->transformationMatrix = QTransform(a, b, c, d, e, f) * m_drawState->transformationMatrix;
}

// The line style operators are bound but their values dropped: they have no bearing on where
// characters land.
void PDFDrawer::setdashArray(const Ref<PDFObject>&, float) {}
void PDFDrawer::setflat(float) {}
void PDFDrawer::setlinejoin(float) {}
void PDFDrawer::setlinecap(float) {}
void PDFDrawer::setmiterlimit(float) {}
void PDFDrawer::setlinewidth(float) {}

// ---- colours

void PDFDrawer::setgrayFill(float gray) { m_drawState->fillColor = PDFColor{PDFDeviceGray, {gray, 0, 0, 0}}; }
// The device colour setters replace space and components together, so a later sc or SC pops as
// many operands as the new space reports. Components the space does not use are set to 0.
void PDFDrawer::setgrayStroke(float gray) { m_drawState->strokeColor = PDFColor{PDFDeviceGray, {gray, 0, 0, 0}}; }
void PDFDrawer::setcmykcolorFill(float c, float m, float y, float k) { m_drawState->fillColor = PDFColor{PDFDeviceCMYK, {c, m, y, k}}; }
void PDFDrawer::setcmykcolorStroke(float c, float m, float y, float k) { m_drawState->strokeColor = PDFColor{PDFDeviceCMYK, {c, m, y, k}}; }
void PDFDrawer::setrgbcolorFill(float r, float g, float b) { m_drawState->fillColor = PDFColor{PDFDeviceRGB, {r, g, b, 0}}; }
void PDFDrawer::setrgbcolorStroke(float r, float g, float b) { m_drawState->strokeColor = PDFColor{PDFDeviceRGB, {r, g, b, 0}}; }
void PDFDrawer::setcolorFill() { setColorComponents(m_drawState->fillColor); }
void PDFDrawer::setcolorStroke() { setColorComponents(m_drawState->strokeColor); }

// Shared by sc and SC; color is a field of the current state and is changed in place.
void PDFDrawer::setColorComponents(PDFColor& color)
{
    // Without a space the operand count is unknown, so nothing is popped and the colour stays as
    // it is.
    if (!color.space || !m_parser)
        return;
    const int count = color.space->numberOfComponents();
    // Collected apart from the colour, so that a stack running out halfway leaves the old
    // components whole. Places beyond the count stay 0, and a count outside 1 to 4 pops nothing
    // and sets all four to 0.
    float components[4] = {0, 0, 0, 0};
    // The operands are popped here, as many as the space has components: a short stack raises
    // "BoundsCheck Failed" and ends the parse.
    if (count >= 1 && count <= 4) {
        PDFArray& stack = m_parser->stack();
        // The last operand lies on top, so filling runs backwards: for "0.1 0.2 0.3 sc" in a space
        // of three components, 0.3 is popped first and goes to index 2.
        for (int i = count - 1; i >= 0; --i)
            components[i] = stack.popFloat();
    }
    std::copy(std::begin(components), std::end(components), std::begin(color.components));
}

// Gives null without a view or a name. The state keeps the result as a plain pointer and does not
// own it.
const PDFColorSpace* PDFDrawer::colorSpaceNamed(const Ref<PDFObject>& name) const
{
    return m_pdfView && name ? m_pdfView->colorSpaceForResourceName(name->stringValue()) : nullptr;
}

// A null result replaces the former space rather than keeping it, and sc then leaves its operands
// on the stack.
void PDFDrawer::setcolorspaceFill(const Ref<PDFObject>& name) { m_drawState->fillColor.space = colorSpaceNamed(name); }
void PDFDrawer::setcolorspaceStroke(const Ref<PDFObject>& name) { m_drawState->strokeColor.space = colorSpaceNamed(name); }
void PDFDrawer::setFillAlpha(float alpha) { m_drawState->fillAlpha = alpha; }
void PDFDrawer::setStrokeAlpha(float alpha) { m_drawState->strokeAlpha = alpha; }
void PDFDrawer::shadedFill(const Ref<PDFObject>&) {}

// ---- paths: only the current point is followed

void PDFDrawer::moveto(float x, float y)
{
    // Points are kept in the operands' own coordinates, not multiplied by the transformation
    // matrix. The subpath start is remembered for closepath to return to.
    m_drawState->currentPoint = m_drawState->subpathStartPoint = QPointF(x, y);
    m_drawState->hasCurrentPoint = true;
}

// Starts a new subpath at an offset from the current point, but leaves hasCurrentPoint as it was,
// unlike moveto.
void PDFDrawer::rmoveto(float dx, float dy)
{
    m_drawState->currentPoint += QPointF(dx, dy);
    m_drawState->subpathStartPoint = m_drawState->currentPoint;
}

void PDFDrawer::lineto(float x, float y) { m_drawState->currentPoint = QPointF(x, y); }
// The control points are dropped, as only the end of a curve becomes the current point. The two
// shorter curve forms below do the same.
void PDFDrawer::curveto(float, float, float, float, float x3, float y3) { m_drawState->currentPoint = QPointF(x3, y3); }
void PDFDrawer::curvetoDoubleFirstPoint(float, float, float x3, float y3) { m_drawState->currentPoint = QPointF(x3, y3); }
void PDFDrawer::curvetoDoubleFinalPoint(float, float, float x3, float y3) { m_drawState->currentPoint = QPointF(x3, y3); }
void PDFDrawer::rectangle(float, float, float, float) {}
// The current point goes back to where the subpath began and stays valid, so a lineto may follow
// without a new moveto.
void PDFDrawer::closepath() { m_drawState->currentPoint = m_drawState->subpathStartPoint; }
// Only the flag is cleared; currentPoint keeps its old coordinates, so test hasCurrentPoint before
// using it. The painting operators below end the path in the same way.
void PDFDrawer::newpath() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::stroke() { m_drawState->hasCurrentPoint = false; }
// No step back to the subpath start is needed, as the path ends here and its current point with
// it.
void PDFDrawer::closepathStroke() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::fill() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::eofill() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::fillStroke() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::closepathFillStroke() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::eofillStroke() { m_drawState->hasCurrentPoint = false; }
void PDFDrawer::closePathEofillStroke() { m_drawState->hasCurrentPoint = false; }
// Only noted in the state. The path goes on until the painting operator that follows, so the
// current point is left alone.
void PDFDrawer::clip() { m_drawState->clipping = 1; }
void PDFDrawer::eoclip() { m_drawState->clipping = 2; }

// ---- text state and text matrices

void PDFDrawer::beginText()
{
    PDFDrawState& state = *m_drawState;
    // Text starts from the transformation matrix instead of the identity, which puts the text
    // matrix in page coordinates from the first character on.
    state.textMatrix = state.transformationMatrix;
    state.textLineStartPoint = QPointF(state.textMatrix.dx(), state.textMatrix.dy());
}

void PDFDrawer::endText() {}
void PDFDrawer::setCharacterSpace(float space) { m_drawState->characterSpace = space; }

// The size is stored even when no font is found. A null font makes showString skip its strings,
// while the numbers in a TJ array still move by this size.
void PDFDrawer::setTextFont(const Ref<PDFObject>& name, float size)
{
    m_drawState->fontSize = size;
    m_drawState->pdfFont = m_pdfView && name ? m_pdfView->fontForResourceName(name->stringValue()) : nullptr;
}

// Stored negated, as the vertical move nextLine passes on: "12 TL" keeps -12, and T* then moves by
// (0, -12), down the page under an upright matrix.
void PDFDrawer::setTextLeading(float leading) { m_drawState->leading = -leading; }
void PDFDrawer::setTextRenderingMode(int32_t mode) { m_drawState->renderingMode = mode; }
void PDFDrawer::setTextRise(float rise) { m_drawState->rise = rise; }
void PDFDrawer::setWordSpace(float space) { m_drawState->wordSpace = space; }
void PDFDrawer::setTextHorizontalScale(float scale) { m_drawState->horizontalScale = scale; }

// Moves are measured from the start of the current line, and the new start is remembered for the
// next one. Two "0 -14 Td" in a row end 28 units below the first line, however much text was shown
// between them.
void PDFDrawer::nextLineX(float tx, float ty)
{
    PDFDrawState& state = *m_drawState;
    const QTransform& m = state.textMatrix;
    // From the line start: the advances of the characters shown on the line are dropped.
    const QTransform lineMatrix(m.m11(), m.m12(), m.m21(), m.m22(), state.textLineStartPoint.x(), state.textLineStartPoint.y());
    state.textMatrix = translatedInTextSpace(lineMatrix, tx, ty);
    state.textLineStartPoint = QPointF(state.textMatrix.dx(), state.textMatrix.dy());
}

void PDFDrawer::nextLineXySetLeading(float tx, float ty)
{
    // Taken without a change of sign, since ty already is the move from line to line: "0 -14 TD"
    // and "14 TL" both leave -14 here.
    m_drawState->leading = ty;
    nextLineX(tx, ty);
}

// Replaces the text matrix rather than adding to it. With a transformation matrix that scales by
// 2, "1 0 0 1 50 700 Tm" puts the line start at (100, 1400).
void PDFDrawer::setTextMatrix(float a, float b, float c, float d, float e, float f)
{
    PDFDrawState& state = *m_drawState;
    // In the space that the transformation matrix gives, as text begun with BT is: the text
    // matrix always holds page coordinates, whichever operator set it.
    state.textMatrix = QTransform(a, b, c, d, e, f) * state.transformationMatrix;
    state.textLineStartPoint = QPointF(state.textMatrix.dx(), state.textMatrix.dy());
}

// Without a TL or TD before it the leading is 0, and the text returns to the start of the same
// line.
void PDFDrawer::nextLine() { nextLineX(0, m_drawState->leading); }

void PDFDrawer::show(const Ref<PDFObject>& string)
{
    // The kind is checked before the cast; an operand of another kind, or none, shows nothing.
    if (string && string->objectType() == PDFObject::StringKind)
        showString(static_cast<const PDFString&>(*string));
}

void PDFDrawer::showNextLine(const Ref<PDFObject>& string)
{
    // The move comes first, so the string starts on the new line.
    nextLine();
    show(string);
}

void PDFDrawer::showNextLineWordSpace(float wordSpace, float characterSpace, const Ref<PDFObject>& string)
{
    // Both spacings are set before the string is shown so that they count in its advances, and
    // they stay in force for later strings.
    m_drawState->wordSpace = wordSpace;
    m_drawState->characterSpace = characterSpace;
    nextLine();
    show(string);
}

// The one place where characters are reported and advanced over; Tj, ', " and TJ all end here.
void PDFDrawer::showString(const PDFString& string)
{
    PDFDrawState& state = *m_drawState;
    // Without a font there are no widths to advance by, so the string is skipped and the text
    // matrix stays where it was.
    if (!state.pdfFont || string.bytes().isEmpty())
        return;
    const std::array<double, 256>& widths = state.pdfFont->widths();
    const std::array<uchar, 256>& macRoman = state.pdfFont->nativeToMacOSRomanEncoding();
    for (const char byte : string.bytes()) {
        // char may be signed, so a byte of 128 or more could become a negative index. As uchar it
        // fits the 256 entries of both tables.
        const auto code = uchar(byte);
        // Both receivers run before the matrix moves, so they see the character's own origin and
        // not that of the next one.
        drawCharacter(code, state.textMatrix);
        if (m_pageLays)
            m_pageLays->addLayCharacter(code, state);
        // Tz and Ts are kept in the state but not applied to the advance.
        qreal advance = qreal(state.fontSize) * widths[code] + state.characterSpace;
        // Word space goes to codes that the font's encoding maps to the Mac Roman space, whatever
        // the code itself is. At size 12, with width 0.5, character space 1 and word space 2, such
        // a code advances 12 * 0.5 + 1 + 2 = 9 and another code of that width 7.
        if (macRoman[code] == 32)
            advance += state.wordSpace;
        state.textMatrix = translatedInTextSpace(state.textMatrix, advance, 0);
    }
}

// Strings and numbers take effect in array order; entries of other kinds are passed over.
void PDFDrawer::showKerned(const Ref<PDFObject>& array)
{
    PDFArray* entries = array ? array->array() : nullptr;
    if (!entries)
        return;
    const uint32_t count = entries->count();
    for (uint32_t i = 0; i < count; ++i) {
        if (entries->isNumberAtIndex(i)) {
            PDFDrawState& state = *m_drawState;
            // Numbers are thousandths of the font size and are subtracted: at size 12, 250 moves
            // back by 3 and -250 forward by 3. Character and word space are not added here.
            state.textMatrix = translatedInTextSpace(state.textMatrix, -(qreal(entries->floatAtIndex(i)) * state.fontSize) / 1000, 0);
            continue;
        }
        const Ref<PDFObject> entry = entries->objectAtIndex(i);
        if (entry && entry->objectType() == PDFObject::StringKind)
            showString(static_cast<const PDFString&>(*entry));
    }
}

// The named object is not entered, so text inside a form adds no characters through this handler.
void PDFDrawer::xObject(const Ref<PDFObject>&) {}

// ---- inline images

void PDFDrawer::beginImage()
{
    if (!m_parser)
        return;
    // The mark divides the image's keys and values from whatever lies below them on the stack.
    m_parser->pushMark();
    // Set before the image's keys are read, and in force until imageData clears it.
    m_parser->setNameTranslationDictionary(PDFDrawerNameForAbbreviationDictionary());
}

void PDFDrawer::imageData()
{
    if (!m_parser)
        return;
    // Cleared before the image is read, so the names after it are taken as written even if reading
    // the image fails.
    m_parser->setNameTranslationDictionary({});
    // Read so that the parse continues after EI; nothing is drawn or kept.
    const Ref<PDFImage> image = PDFImage::imageFromStream(m_parser->parseInlineImageStream());
    Q_UNUSED(image);
}

// imageData reads past the EI of its image, so only a stray one gets here. It is logged and the
// state is left unchanged.
void PDFDrawer::endImage() { qWarning().noquote() << QStringLiteral("Warning: 'EI' found, should never happen.  Ignored."); }

// The widths given by d0 and d1 are not used; showString takes its advances from the font's own
// table.
void PDFDrawer::setcharwidth(float, float) {}
void PDFDrawer::setcachedevice(float, float, float, float, float, float) {}
