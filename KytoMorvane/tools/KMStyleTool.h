#pragma once
// The style brush: a click with an empty brush (or with Option held) picks up the clicked
// graphic's style, a click with a loaded brush paints it onto the clicked graphic as one
// "Brush" step. Which parts of a style the brush carries is a mask kept in the user defaults and
// chosen in the tool's menu; the loaded style lives on a pasteboard of its own, shared by every
// window, and the button and cursor show a swatch painted in it.
#include "tools/KMTool.h"

#include <QVariantMap>

#include <optional>

class Graphic;
class MorvaneView;
class Pasteboard;

class KMStyleTool : public KMTool {
public:
    static const QString StyleBrushPasteboardName; // "StyleBrushPasteboard"
    static const QString StylePasteboardType;      // "KytoMorvane Style Format"
    static const QString StyleBrushStylesKey;      // "Style Brush Styles"
    static constexpr qint64 kAllStyles = 0xFFFFFF;
    // The style parts in menu order: tag and title.
    struct StylePart {
        quint32 tag;
        const char* title;
    };
    static const QList<StylePart>& styleParts();

    KMStyleTool();

    QString label() const override { return QStringLiteral("Style Brush"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x400; }
    bool hasPopup() const override { return true; }
    QImage image() override;
    static QImage plainBrushImage();
    static Cursor plainBrushCursor();
    Cursor brushCursor();
    Cursor cursorForGraphicView(GraphicView* view) override;
    void flagsChanged(const Event& event, GraphicView* view) override;
    void mouseDown(const Event& event, GraphicView* view) override;
    void mouseMoved(const Event& event, GraphicView* view) override;
    void popupMenu(QMenu* menu, GraphicView* view) override;
    // A press in a stencil's view: the brush always picks the clicked graphic's style up there,
    // loaded or not, and the graphic becomes the stencil view's selection.
    void pickUpFromStencil(const Event& event, MorvaneView* view);

    static Pasteboard brushPasteboard();
    // The loaded style; empty when the brush is empty or holds text that is no dictionary.
    static QVariantMap loadedStyle();
    static bool isLoaded() { return !loadedStyle().isEmpty(); }

    void redrawTheStyleBrush();
    void clearContents();
    static quint32 allowedStyles();
    static void setAllowedStyles(qint64 mask);
    void selectAllStyles();
    void selectNoStyles();
    // Toggles one part; turning off the last part beeps and keeps it.
    void menuStyleAction(quint32 tag);

private:
    bool picksUp(ModifierFlags flags) const { return flags.testFlag(ModifierFlag::Option) || !isLoaded(); }
    void loadBrush(Graphic* graphic);
    static void selectHitGraphic(MorvaneView* view, Graphic* hit);
    QImage m_brushImage;
    std::optional<Cursor> m_brushCursor;
};
