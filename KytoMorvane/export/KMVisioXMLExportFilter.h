#pragma once
// The writer of a whole document as a Visio 2003 XML drawing: a page per canvas with its layers,
// every graphic as a shape with its formatting, geometry, image, connection points, user data and
// text, the lines' glue, the fonts, the print setup and the windows. One filter serves one export.
// Exporting reads the document only: it records no undo, marks nothing edited and changes no
// graphic, even for a moment.
#include "export/KMVisioXMLTree.h"

#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTransform>

#include <initializer_list>
#include <memory>
#include <optional>

class AttributedString;
class BezierPath;
class Color;
class ColorStyleElement;
class Font;
class GraphDocument;
class Graphic;
class KMLayer;
class KMModel;
class LineEnd;

// Logs every path element written when not 0.
extern int KMVisioExportLogLevel;

class KMVisioXMLExportFilter {
public:
    using Node = KMVisioXMLTree::Node;
    using Attributes = std::initializer_list<KMVisioXMLTree::Attribute>;
    // The current element, for the builder's tree arguments.
    static constexpr Node kCurrentTree = -2;
    // Edges of the edge-relative cells.
    static constexpr int kWidthEdge = 2;
    static constexpr int kHeightEdge = 3;
    // The file's unit of length.
    static constexpr qreal kPointsPerInch = 72;

    static std::unique_ptr<KMVisioXMLExportFilter> visioXMLExportFilter();
    KMVisioXMLExportFilter();
    ~KMVisioXMLExportFilter();
    KMVisioXMLExportFilter(const KMVisioXMLExportFilter&) = delete;
    KMVisioXMLExportFilter& operator=(const KMVisioXMLExportFilter&) = delete;

    // Makes Save To offer Visio XML drawings, written by a new filter each time.
    static void install();

    // The whole drawing, UTF-8; empty when the document has no canvas to write.
    QByteArray dataForMorvaneDocument(GraphDocument& document);

    // ---- Values ----------------------------------------------------------------------------------
    // The text form of a string: whitespace-only strings as private-use references, everything
    // outside printable ASCII and the markup characters as references, control characters dropped.
    // Pure ASCII, safe in element content and in attribute values.
    static QByteArray _escapedStringForValue(QStringView value);
    // A 32-bit float in its shortest form of at most seven significant digits; never NaN.
    static QByteArray stringForFloat(float value);
    // A number of a formula, with six decimals ("%f"); never NaN.
    static QByteArray stringForFormulaNumber(double value);
    // The colour cell: "0" without a colour, a default colour's index, else "#RRGGBB".
    static QByteArray _stringForColor(const std::optional<Color>& color);
    // The transparency cell: 1 - alpha, 0 without a colour.
    static float _alphaForColor(const std::optional<Color>& color);

    // ---- Geometry (the shape's own frame: bottom-left origin, y up) ------------------------------
    // Canvas points into the frame of a shape with these bounds, rotation and flips.
    static QTransform localTransform(const QRectF& bounds, float rotation, bool flippedHorizontally,
                                     bool flippedVertically);
    // The rows of the path (in the shape's frame) as Geom sections of the current element;
    // geomIndex counts the sections of the shape.
    void _writeGeometryForPath(const BezierPath* path, int* geomIndex, bool stroke, bool fill);

    // The shape's name: the graphic's description, with its style's when both fit in 31
    // characters with the ID, else "Graphic"; then "." and the ID.
    static QByteArray shapeName(QStringView graphicDescription, QStringView styleDescription, const QByteArray& shapeID);
    // The ArrowSize cell of a line end on a line of this width at this user scale.
    static int arrowSizeCode(float lineWidth, float scale);
    // The paper code of a page of this size in inches, 0 for none of the standard papers.
    static int paperCodeForSize(QSizeF inches);

private:
    friend class KMVisioXMLExportFilterTestAccess;
    struct GraphicPlacement;

    // ---- The element builder ---------------------------------------------------------------------
    Node _createTreeNamed(const char* name, Attributes attributes = {}, bool isEmpty = false);
    Node _addChildElementNamed(const char* name, Attributes attributes, bool isEmpty, Node tree = kCurrentTree);
    Node _addChildElementNamed(const char* name, Attributes attributes = {}, Node tree = kCurrentTree)
    {
        return _addChildElementNamed(name, attributes, false, tree);
    }
    Node _addChildElementNamedWithValue(const char* name, QStringView value, Attributes attributes = {},
                                        Node tree = kCurrentTree);
    Node _addChildElementNamedWithInt(const char* name, qint32 value, Node tree = kCurrentTree);
    Node _addChildElementNamedWithFloat(const char* name, float value, Attributes attributes = {},
                                        Node tree = kCurrentTree);
    Node _addChildElementNamedWithInchesFromPoints(const char* name, qreal points, Attributes attributes = {},
                                                   Node tree = kCurrentTree);
    // v / 72 with the formula "Width*%f" (edge 2) or "Height*%f" (edge 3) of v over the current
    // shape's width or height, 0 for a zero size.
    Node _addChildElementNamedWithInchesFromPointsPercentageOfEdge(const char* name, qreal points, int edge,
                                                                   Node tree = kCurrentTree);
    // An element whose content is a raw (already formatted) value.
    Node addChildElementWithRawValue(const char* name, QByteArrayView value, Attributes attributes, Node tree);
    void _putTextForValue(QStringView value, Node tree);
    void _pushTree(Node tree);
    void _popTree();
    void _addLFWhitespaceToTree(Node tree = kCurrentTree);
    Node resolved(Node tree) const { return tree == kCurrentTree ? m_currentTree : tree; }
    // The edge factor of a length: v over the edge's size, 0 for a zero size.
    qreal edgeFactor(qreal points, int edge) const;

    // ---- Document, pages, windows ------------------------------------------------------------------
    void _writeModelAtIndex(int index);
    void writeWindows(GraphDocument& document);
    void writePrintSetup(GraphDocument& document);
    void writeFonts();
    QPointF _averageShadowVectorForModel();
    // The position of the font's family among the font entries, added when new.
    int fontIDForFont(const Font* font);

    // ---- Shapes ------------------------------------------------------------------------------------
    void _writeGraphics(const QList<Graphic*>& graphics, const GraphicPlacement* enclosing);
    void _writeGraphic(Graphic* graphic, const GraphicPlacement& placement);
    void writeShapeName(Graphic* graphic, const QByteArray& shapeID, bool oneDimensional, Node shape);
    void writeTransform(Graphic* graphic, const GraphicPlacement& placement, bool connectedShape, bool oneDimensional);
    void writeLineLayout(Graphic* graphic);
    void writeTextTransform(Graphic* graphic, bool shaped);
    void writeFormatting(Graphic* graphic, bool shaped, bool isLine, bool connectedShape);
    void writeShapeGeometry(Graphic* graphic, bool isLine);
    void writeForeign(Graphic* graphic);
    void writeConnectionRows(Graphic* graphic);
    void writeTextBlock(Graphic* graphic);
    void _writeColorsForStyle(const ColorStyleElement* element, const char* prefix);
    void writeArrow(const char* prefix, const LineEnd* lineEnd, float lineWidth, float scale);

    // ---- Text --------------------------------------------------------------------------------------
    void _writeTextFromAttributedString(const AttributedString& text);

    // ---- Connects ----------------------------------------------------------------------------------
    void writeConnects();

    // The export.
    KMVisioXMLTree m_tree;
    GraphDocument* m_exportedDocument = nullptr;
    QList<Node> m_treeStack;
    Node m_currentTree = KMVisioXMLTree::kNoNode;
    bool m_whitespaceBlocked = false;
    quint32 m_shapeCounter = 0;
    QStringList m_fontEntries;
    QHash<QString, int> m_fontIDs;
    bool m_paperKnown = false;
    int m_paperCode = 0;

    // The page being written.
    KMModel* m_currentModel = nullptr;
    QHash<const Graphic*, QByteArray> m_graphicTable;
    QSizeF m_canvasSize;
    QList<Graphic*> m_lineList;
    // Graphics made for the export (the text shapes of split graphics), kept until the page ends
    // so that the line list and the graphic table never name a graphic that is gone.
    QList<Ref<Graphic>> m_madeGraphics;

    // The shape being written.
    QRectF m_currentShapeBounds;
    QTransform m_currentLocalTransform;
};
