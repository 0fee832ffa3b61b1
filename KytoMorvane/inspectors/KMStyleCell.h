#pragma once
// One style swatch ("chit"): a small picture of one kind of style of one graphic (its fill,
// stroke, shadow, font, image, shape, line type, line ends or text position) or of all of them
// together. The style lists and the outline's line chits draw through it.
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QVariantMap>

class Graphic;
class LineGraphic;
class QPainter;
class QPalette;
class QRect;
class RenderingView;
class ShapedGraphic;

class KMStyleCell {
public:
    KMStyleCell() = default;
    KMStyleCell(const KMStyleCell&) = default;
    KMStyleCell& operator=(const KMStyleCell&) = default;
    virtual ~KMStyleCell() = default;

    // The kinds: bits of a mask shared with the graphics' style copying.
    enum StyleKind : quint32 {
        FillStyle = 0x1,
        StrokeStyle = 0x2,
        ShadowStyle = 0x4,
        FontStyle = 0x8,
        ImageStyle = 0x10,
        ShapeStyle = 0x20,
        LineTypeStyle = 0x40,
        LineEndsStyle = 0x80,
        TextPositionStyle = 0x100,
        AllStyles = 0xFFFFFF,
    };
    static constexpr quint32 kUnassignedStyle = 0xFFFFFFFF;
    static constexpr int kChitSide = 18; // points

    // The graphic is retained; the swatch must be drawn again.
    void setCellStyle(quint32 kinds, const Ref<Graphic>& graphic);
    quint32 cellStyle() const { return m_cellStyle; }
    Graphic* graphic() const { return m_graphic.get(); }
    bool styleChitIsDirty() const { return m_styleChitIsDirty; }
    void setStyleChitIsDirty(bool dirty) { m_styleChitIsDirty = dirty; }
    bool titleAsTooltip() const { return m_titleAsTooltip; }
    void setTitleAsTooltip(bool flag) { m_titleAsTooltip = flag; }

    // ---- The swatch as a style dictionary (what "KytoMorvane Style Format" carries) ----
    static const QString GraphicTypeKey; // "GraphicType": the source graphic's class name
    static const QString StyleTypeKey;   // "StyleType": the union of the written kinds
    // Adds the graphic's style of the cell's kinds, its class name (unless one is there) and the
    // kinds (or-ed into those there); nothing without a graphic.
    void addPropertyListRepresentation(QVariantMap& dictionary) const;
    // Rebuilds the cell from a style dictionary on a new prototype graphic. A dictionary whose
    // entries have the wrong types (or name a class no swatch is made of) leaves the cell
    // unchanged and answers false.
    bool setPropertyListRepresentation(const QVariantMap& dictionary);
    // Whether setPropertyListRepresentation would take the dictionary.
    static bool isReadableStyleDictionary(const QVariantMap& dictionary);

    // ---- Titles ----
    // The title of one kind for the cell's graphic; empty when it has none.
    QString titleForStyle(quint32 kind) const;
    // The titles of the cell's kinds, lowest bit first, one a line; null when none.
    QString toolTipString() const;
    // The words for where a graphic's text sits ("Centered", "Top-Left", "Autosizing", ...).
    static QString shortHumanReadableTextDescription(const Graphic* graphic);
    // The cell's title: the titles of its kinds on one line.
    QString title() const;

    // ---- The cell as a matrix shows it ----
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }
    // A transparent cell is neither drawn nor clicked.
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool flag) { m_transparent = flag; }
    // The secondary selection colour behind a cell that is on, then the swatch (centred when the
    // title is only a tooltip, else at the left with the title beside it).
    virtual void drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette);
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette);
    // The 18-point swatch image, drawn again when dirty.
    const QImage& chitImage();

    // Draws the swatch of the cell's kinds for its graphic into the 18-point image (cleared
    // first); nothing without a graphic.
    void drawStyleChit(QImage& chit) const;
    // Clears the chit and draws the named icon over the whole square.
    static void drawImageOntoChit(const QString& name, QImage& chit);

    // The prototypes, made anew on each call (points, y downwards).
    static Ref<LineGraphic> strokeProto();         // (0, 9) to (18, 9)
    static Ref<LineGraphic> arrowProto();          // (0, 18) to (36, 18)
    static Ref<LineGraphic> protoLine();           // (8, 8) to (64, 64)
    static Ref<LineGraphic> orthoProtoLine();      // (8, 8), (64, 8), (64, 64)
    static Ref<LineGraphic> multiPointProtoLine(); // (8, 36), (36, 22), (64, 36), curved
    static Ref<ShapedGraphic> protoShape();        // rectangle (12, 12, 52, 52)
    static Ref<ShapedGraphic> fillProto();         // rectangle (2, 2, 14, 14)
    // The two shared views: 14 points with a thinnest line of 2, and the fill view of 18 points
    // with 0.25; both draw chit images.
    static RenderingView& renderingView();
    static RenderingView& fillRenderingView();

    // The name of the icon a swatch shows instead of a prototype (an element that is off, or the
    // text position); empty when a prototype is drawn.
    static QString iconNameForStyle(const Graphic* graphic, quint32 kind);

private:
    // The prototype for a kind with the graphic's style and the kind's adjustments applied;
    // null for graphics with no prototype.
    Ref<Graphic> styledPrototype() const;
    void drawLetter(QPainter& painter) const;

    Ref<Graphic> m_graphic;
    QImage m_chit;
    quint32 m_cellStyle = kUnassignedStyle;
    bool m_state = false;
    bool m_transparent = false;
    bool m_styleChitIsDirty = true;
    bool m_titleAsTooltip = false;
};
