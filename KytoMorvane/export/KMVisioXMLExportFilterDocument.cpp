// The document level of a Visio XML drawing: the order of its sections, the print setup with the
// standard paper codes, a page per canvas with its sheet and layers, the windows and the fonts.
#include "export/KMVisioXMLExportFilter.h"

#include "canvas/MorvaneView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMAbstractWindowController.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Font.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/Window.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include <cmath>
#include <cstring>

namespace KMVisioXMLDocumentDetail {

// The core namespace of the Visio 2003 XML schema.
constexpr const char* kVisioNamespace = "http://schemas.microsoft.com/visio/2003/core";
// Page sizes and paper sizes match within this.
constexpr float kPaperTolerance = 0.001f;    // inches
// This is much finer than the paper tolerance because a canvas and a paper are both held in
// points, so no rounding from an inch table gets in between.
constexpr qreal kCanvasSizeTolerance = 0.001; // points
// The search in paperCodeForSize starts from this code and counts down, so a table entry with a
// higher code is not found until this is raised too.
constexpr int kHighestPaperCode = 26;
constexpr QPointF kDefaultShadowVector{0, 4}; // points, y down

// Window states.
constexpr qint32 kWindowStateNormal = 134217744;       // 0x08000010
// A minimized window gets this instead of the normal state, while the zoomed value below is added
// on top of either one. The bits do not overlap, so a maximized normal window gives 134217744 +
// 1073741824 = 1207959568.
constexpr qint32 kWindowStateMiniaturized = 671088656; // 0x28000010
constexpr qint32 kWindowStateZoomed = 1073741824;      // 0x40000000
constexpr qint32 kGlueSettings = 12;
// Written for a window whose canvas has a grid that snaps. Other windows, and the document
// settings, get the plain value below.
constexpr qint32 kSnapSettingsGrid = 54;
constexpr qint32 kSnapSettings = 52;

// Entries are upright, with the width no larger than the height, so a landscape size has to be
// turned before it is looked up.
struct PaperEntry {
    int code;
    float width;  // inches
    float height; // inches
};

// The standard papers; every other code from 2 to 26 holds no size.
constexpr PaperEntry kStandardPapers[] = {
    {1, 8.5f, 11.0f},           {5, 8.5f, 14.0f},           {8, 11.692913f, 16.535433f},
    {9, 8.267716f, 11.692913f}, {11, 5.826772f, 8.267716f}, {12, 9.842520f, 13.937008f},
    {13, 7.165354f, 10.118110f}, {14, 8.5f, 13.0f},         {18, 8.5f, 11.0f},
    {24, 17.0f, 22.0f},         {25, 22.0f, 34.0f},         {26, 34.0f, 44.0f},
};

// Adds the shadow vector of every drawn shadow at or below the graphic to sum and counts it. A
// group contributes through its members, at any depth, and a shadow in the group's own style is
// not counted. The caller starts both values at zero and divides afterwards.
void addShadowOffsets(Graphic* graphic, QPointF& sum, int& count)
{
    if (const QList<Graphic*> members = graphic->memberGraphics(); graphic->asGroup()) {
        for (Graphic* member : members)
            addShadowOffsets(member, sum, count);
        return;
    }
    const MorvaneStyle* style = graphic->styleForReading();
    const ShadowStyleElement* shadow = style ? style->shadowStyle() : nullptr;
    // A shadow that is switched off keeps its vector in the style, so it must be left out or it
    // would pull the average.
    if (shadow && shadow->draws()) {
        sum += shadow->shadowVector();
        ++count;
    }
}

} // namespace KMVisioXMLDocumentDetail

using namespace KMVisioXMLDocumentDetail;

// Returns the code of the standard paper whose width and height both lie within the tolerance, or
// 0 when none does. Going from the highest code down decides between equal sizes: 8.5 by 11 is
// listed under 1 and 18, and the result is 18. The sides are not swapped here, so 11 by 8.5 gives
// 0.
int KMVisioXMLExportFilter::paperCodeForSize(QSizeF inches)
{
    // The table holds floats, so the size is narrowed first and both sides of the comparison carry
    // the same precision.
    const float width = float(inches.width());
    const float height = float(inches.height());
    for (int code = kHighestPaperCode; code >= 1; --code)
        for (const PaperEntry& paper : kStandardPapers)
            if (paper.code == code && std::fabs(paper.width - width) < kPaperTolerance
                && std::fabs(paper.height - height) < kPaperTolerance)
                return code;
    return 0;
}

// Builds the whole tree and returns it as XML, or empty data for a document without canvases.
// Pages and Windows are built detached and attached at the end, which puts the settings, print
// setup and fonts ahead of them in the file although the pages are written first. That order of
// work matters: the font list is complete only after the text of all pages has asked for its font
// IDs.
QByteArray KMVisioXMLExportFilter::dataForMorvaneDocument(GraphDocument& document)
{
    if (document.models().isEmpty())
        return {};
    // _writeModelAtIndex reaches the canvases and the print info through this pointer, so it has
    // to be set before the first page and is cleared once the tree is finished.
    m_exportedDocument = &document;
    m_tree.appendDeclaration("version=\"1.0\" encoding=\"utf-8\"");
    m_tree.appendText(m_tree.root(), "\n");
    const Node visioDocument = _createTreeNamed("VisioDocument", {{"xmlns", kVisioNamespace}});
    m_tree.appendChild(m_tree.root(), visioDocument);
    _pushTree(visioDocument);

    PrintInfo* printInfo = document.printInfo();
    const bool landscape = printInfo->orientation() == PrintInfo::Landscape;
    QSizeF paper = printInfo->paperSize();
    // The paper table is upright. A landscape sheet of 792 by 612 points is turned to 612 by 792,
    // which is 8.5 by 11 inches and finds code 18.
    if (landscape)
        paper.transpose();
    m_paperCode = paperCodeForSize(paper / kPointsPerInch);
    // Both paper fields have to stand before the pages are written, because each page uses them to
    // choose its DrawingSizeType, and writePrintSetup reads them later.
    m_paperKnown = m_paperCode != 0;

    const Node pages = _createTreeNamed("Pages");
    _pushTree(pages);
    for (int i = 0; i < document.models().size(); ++i) {
        // The index serves as the page's ID, and writeWindows refers to the same number in its
        // Page attribute.
        _writeModelAtIndex(i);
        m_tree.appendText(pages, "\n\n");
    }
    _popTree();

    const Node windows = _createTreeNamed("Windows");
    _pushTree(windows);
    writeWindows(document);
    _popTree();

    // The tree on top of the stack is VisioDocument again, so these sections become its children
    // at once, ahead of the two detached ones.
    const Node settings = _addChildElementNamed("DocumentSettings");
    _addChildElementNamedWithInt("GlueSettings", kGlueSettings, settings);
    _addChildElementNamedWithInt("SnapSettings", kSnapSettings, settings);
    writePrintSetup(document);
    writeFonts();

    // Until here nothing links the finished pages to the document element; without these two
    // appends they would be missing from the output.
    m_tree.appendChild(visioDocument, pages);
    m_tree.appendText(visioDocument, "\n");
    m_tree.appendChild(visioDocument, windows);
    _popTree();
    m_tree.appendText(m_tree.root(), "\n");
    m_exportedDocument = nullptr;
    return m_tree.xmlData();
}

// Writes the paper either as a standard code or as a width and height, then the orientation,
// margins and centring. It relies on m_paperKnown and m_paperCode from dataForMorvaneDocument.
void KMVisioXMLExportFilter::writePrintSetup(GraphDocument& document)
{
    PrintInfo* printInfo = document.printInfo();
    const bool landscape = printInfo->orientation() == PrintInfo::Landscape;
    const Node setup = _addChildElementNamed("PrintSetup");
    _pushTree(setup);
    if (m_paperKnown) {
        _addChildElementNamedWithInt("PaperSize", m_paperCode);
    } else {
        QSizeF paper = printInfo->paperSize();
        // The size is written upright, as the code lookup sees it, and the turn is carried by
        // PrintLandscape alone.
        if (landscape)
            paper.transpose();
        _addChildElementNamedWithInchesFromPoints("PaperWidth", paper.width());
        _addChildElementNamedWithInchesFromPoints("PaperHeight", paper.height());
    }
    _addChildElementNamedWithInt("PrintLandscape", landscape ? 1 : 0);
    _addChildElementNamedWithInchesFromPoints("PageLeftMargin", printInfo->leftMargin());
    _addChildElementNamedWithInchesFromPoints("PageRightMargin", printInfo->rightMargin());
    _addChildElementNamedWithInchesFromPoints("PageTopMargin", printInfo->topMargin());
    _addChildElementNamedWithInchesFromPoints("PageBottomMargin", printInfo->bottomMargin());
    const QVariantMap& settings = printInfo->dictionary();
    // A key absent from the dictionary yields an invalid variant, which reads as false, so the
    // page counts as not centred.
    _addChildElementNamedWithInt("PrintCenteredH", settings.value(NSPrintHorizontallyCentered).toBool() ? 1 : 0);
    _addChildElementNamedWithInt("PrintCenteredV", settings.value(NSPrintVerticallyCentered).toBool() ? 1 : 0);
    _popTree();
}

// Writes the collected families twice, as FontEntry and as FaceName elements. The ID is the
// position in m_fontEntries, the same number fontIDForFont handed out, so the list must not be
// sorted or thinned before this point.
void KMVisioXMLExportFilter::writeFonts()
{
    // Family names may hold any character: attribute values are escaped like every other text.
    for (const char* section : {"Fonts", "FaceNames"}) {
        const bool fonts = std::strcmp(section, "Fonts") == 0;
        const Node list = _addChildElementNamed(section);
        for (qsizetype i = 0; i < m_fontEntries.size(); ++i)
            _addChildElementNamed(fonts ? "FontEntry" : "FaceName",
                                  {{"Name", _escapedStringForValue(m_fontEntries.at(i))}, {"ID", QByteArray::number(i)}},
                                  true, list);
    }
}

// Returns the number of the font's family, adding the family on first use. IDs count up from 0
// without gaps: a first family gets 0, a second gets 1, and asking for the first again gives 0. A
// null font or an empty family name counts as Helvetica.
int KMVisioXMLExportFilter::fontIDForFont(const Font* font)
{
    const QString family = font && !font->familyName().isEmpty() ? font->familyName() : QStringLiteral("Helvetica");
    const auto found = m_fontIDs.constFind(family);
    if (found != m_fontIDs.cend())
        return *found;
    const int id = int(m_fontEntries.size());
    // The list and the lookup table have to grow together, since the ID is the list's length just
    // before the append.
    m_fontEntries.append(family);
    m_fontIDs.insert(family, id);
    return id;
}

// Writes a Window element for every window controller. A document that is not a KMAbstractDocument
// has no controllers to ask, so its Windows section stays empty.
void KMVisioXMLExportFilter::writeWindows(GraphDocument& document)
{
    auto* appDocument = dynamic_cast<KMAbstractDocument*>(&document);
    if (!appDocument)
        return;
    const QList<KMAbstractWindowController*>& controllers = appDocument->windowControllers();
    for (qsizetype j = 0; j < controllers.size(); ++j) {
        KMAbstractWindowController* controller = controllers.at(j);
        // A controller whose window is not loaded still gets an element, with the normal state and
        // without any view values.
        Window* window = controller->isWindowLoaded() ? controller->window() : nullptr;
        const bool miniaturized = window && window->isMinimized();
        // A minimized window is excluded explicitly, so it is described by its state and not by a
        // view.
        const bool shown = window && window->isVisible() && !miniaturized;
        // Only a window on screen has a canvas, a zoom and a visible rectangle to report.
        MorvaneView* view = shown ? controller->morvaneView() : nullptr;
        KMModel* canvas = view ? view->graphModel() : nullptr;
        // The states are summed in 64 bits, and the maximized part is added to whichever base was
        // chosen.
        qint64 state = miniaturized ? kWindowStateMiniaturized : kWindowStateNormal;
        if (window && window->isMaximized())
            state += kWindowStateZoomed;
        QByteArray id = QByteArray::number(j);
        const QByteArray stateText = QByteArray::number(state);
        Node element;
        if (canvas) {
            const QRectF visible = view->visibleRect();
            const QRectF bounds = view->bounds();
            const qreal centerX = (visible.x() + visible.width() / 2) / kPointsPerInch;
            // The view's y runs down and Visio's runs up, so the centre is measured from the
            // bottom of the bounds. With bounds 792 points high and the top 396 visible, the
            // centre lies 198 points down, and (792 - 198) / 72 gives 8.25 inches.
            const qreal centerY = (bounds.y() + bounds.height() - (visible.y() + visible.height() / 2)) / kPointsPerInch;
            element = _addChildElementNamed(
                "Window",
                {{"ID", id},
                 {"WindowType", "Drawing"},
                 {"WindowState", stateText},
                 {"ContainerType", "Page"},
                 {"Page", QByteArray::number(document.models().indexOf(canvas))},
                 {"ViewScale", stringForFloat(float(view->zoomLevel()))},
                 {"ViewCenterX", stringForFloat(float(centerX))},
                 {"ViewCenterY", stringForFloat(float(centerY))}});
        } else {
            element = _addChildElementNamed(
                "Window", {{"ID", id}, {"WindowType", "Drawing"}, {"WindowState", stateText}, {"ContainerType", "Page"}});
        }
        // Rulers are known to MorvaneWindowController alone; a controller of another kind reports
        // 0.
        const auto* documentWindow = dynamic_cast<const MorvaneWindowController*>(controller);
        _addChildElementNamedWithInt("ShowRulers", documentWindow && documentWindow->rulersShouldBeVisible() ? 1 : 0,
                                     element);
        if (canvas)
            _addChildElementNamedWithInt("ShowGrid", canvas->gridInfo() && canvas->gridInfo()->showsGrid() ? 1 : 0,
                                         element);
        _addChildElementNamedWithInt("ShowPageBreaks", document.pageBreaksVisible() ? 1 : 0, element);
        _addChildElementNamedWithInt("ShowConnectionPoints", document.magnetsVisible() ? 1 : 0, element);
        _addChildElementNamedWithInt("GlueSettings", kGlueSettings, element);
        // Without a canvas or a grid there is nothing to snap to, so hidden and minimized windows
        // get the plain snap value.
        const bool snaps = canvas && canvas->gridInfo() && canvas->gridInfo()->snapsToGrid();
        _addChildElementNamedWithInt("SnapSettings", snaps ? kSnapSettingsGrid : kSnapSettings, element);
        _addChildElementNamedWithFloat("TabSplitterPos", 0.5f, {}, element);
        _addLFWhitespaceToTree();
    }
}

// Writes one canvas as a Page: first its sheet with grid, size, shadow offset and layers, then its
// shapes, then the connections. The current model, canvas size, graphic table and line list are
// per-page state that the shape methods read, so they are set before any shape is written.
void KMVisioXMLExportFilter::_writeModelAtIndex(int index)
{
    KMModel* canvas = m_exportedDocument->models().at(index).get();
    m_currentModel = canvas;
    m_graphicTable.clear();
    m_lineList.clear();
    m_canvasSize = canvas->canvasSize();

    const Node page = _addChildElementNamed(
        "Page", {{"ID", QByteArray::number(index)}, {"NameU", _escapedStringForValue(canvas->sheetTitle())}});
    _pushTree(page);

    const Node sheet = _addChildElementNamed("PageSheet");
    _pushTree(sheet);
    // The minor grid distance: the distance of the grid lines the user snaps to.
    const GridInfo* grid = canvas->gridInfo();
    // A canvas without grid info still needs spacing cells, so it falls back to the default
    // spacing.
    const qreal spacing = grid ? grid->gridSpacing() : GridInfo::defaultGridSpacing();
    const Node rulerGrid = _addChildElementNamed("RulerGrid");
    _addChildElementNamedWithInchesFromPoints("XGridSpacing", spacing, {}, rulerGrid);
    _addChildElementNamedWithInchesFromPoints("YGridSpacing", spacing, {}, rulerGrid);

    const Node pageProps = _addChildElementNamed("PageProps");
    _pushTree(pageProps);
    _addChildElementNamedWithFloat("PageScale", canvas->scale());
    _addChildElementNamedWithInt("DrawingScale", 1);
    _addChildElementNamedWithInchesFromPoints("PageWidth", m_canvasSize.width());
    _addChildElementNamedWithInchesFromPoints("PageHeight", m_canvasSize.height());
    // Here the paper is taken as the print info gives it, not turned, because the canvas is
    // compared in the orientation it is printed in.
    const QSizeF paper = m_exportedDocument->printInfo()->paperSize();
    // A size without a standard code does not count as a match even when canvas and paper agree,
    // so the page is then written with type 3.
    const bool fitsPaper = m_paperKnown && std::fabs(m_canvasSize.width() - paper.width()) < kCanvasSizeTolerance
                           && std::fabs(m_canvasSize.height() - paper.height()) < kCanvasSizeTolerance;
    _addChildElementNamedWithInt("DrawingSizeType", fitsPaper ? 0 : 3);
    const QPointF shadow = _averageShadowVectorForModel();
    _addChildElementNamedWithInchesFromPoints("ShdwOffsetX", shadow.x());
    // Shadow vectors point down for positive y and Visio's y runs up, hence the sign change. The
    // default of 4 points becomes -4 / 72, about -0.0556 inches.
    _addChildElementNamedWithInchesFromPoints("ShdwOffsetY", -shadow.y());
    _popTree();

    const QList<Ref<KMLayer>>& layers = canvas->combinedLayers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const KMLayer* layer = layers.at(i).get();
        // IX is the position in combinedLayers, and _writeGraphic looks up the same position for
        // LayerMember. Another order or a filter here would put shapes on the wrong layers.
        const Node element = _addChildElementNamed("Layer", {{"IX", QByteArray::number(i)}});
        _addChildElementNamedWithValue("Name", layer->name(), {}, element);
        _addChildElementNamedWithInt("Visible", layer->isVisible() ? 1 : 0, element);
        _addChildElementNamedWithInt("Print", layer->isPrintable() ? 1 : 0, element);
        _addChildElementNamedWithInt("Lock", layer->isLocked() ? 1 : 0, element);
    }
    _popTree();

    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        graphics.append(graphic.get());
    // No enclosing placement marks the top level, where positions are measured against the canvas
    // height.
    _writeGraphics(graphics, nullptr);
    // This follows the shapes because m_lineList and the IDs in m_graphicTable are filled while
    // they are written.
    writeConnects();

    _popTree();
    m_currentModel = nullptr;
    m_graphicTable.clear();
    m_lineList.clear();
    // The text shapes made for the export are released last. m_graphicTable is keyed by their
    // addresses, so they have to live until it has been cleared.
    m_madeGraphics.clear();
}

// Averages the vectors of all drawn shadows on the canvas into one page-wide offset. Shadows of
// (2, 4) and (4, 8) give (3, 6).
QPointF KMVisioXMLExportFilter::_averageShadowVectorForModel()
{
    QPointF sum;
    int count = 0;
    for (const Ref<Graphic>& graphic : m_currentModel->graphics())
        addShadowOffsets(graphic.get(), sum, count);
    // Offsets that cancel out give the default, as no shadow does.
    if ((sum.x() == 0 && sum.y() == 0) || count == 0)
        return kDefaultShadowVector;
    return sum / count;
}
