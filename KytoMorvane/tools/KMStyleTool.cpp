/*
 * Copies the style of one graphic to others by way of a named pasteboard that holds the style as a
 * property list. A stored bit mask decides which parts are picked up, and changing it empties the
 * brush. Loading and clearing both end in a redraw, which reads the pasteboard back, rebuilds the
 * icon, drops the cached cursor and posts a notification. The pasteboard must therefore be written
 * before the redraw. A click goes through the same hit test for picking up and applying, and
 * selects the graphic when it succeeds.
 */
#include "tools/KMStyleTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolNotifications.h"
#include "tools/KMToolViewAccess.h"
#include "tools/KMToolbarImage.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TrackingLoop.h"
#include "shapes/BezierShape.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

const QString KMStyleTool::StyleBrushPasteboardName = QStringLiteral("StyleBrushPasteboard");
const QString KMStyleTool::StylePasteboardType = QStringLiteral("KytoMorvane Style Format");
const QString KMStyleTool::StyleBrushStylesKey = QStringLiteral("Style Brush Styles");

namespace {
constexpr int kBrushImageSide = 18;   // points
constexpr QPoint kBrushHotSpot{4, 14}; // points
// 1 << 20 is 1,048,576 bytes. Longer data is not parsed and counts as an empty brush.
constexpr qsizetype kMaxBrushTextBytes = 1 << 20;

// A small zigzag painted in the loaded style: the swatch under the brush.
Ref<ShapedGraphic> polygonWithStyle(const QVariantMap& style)
{
    Ref<ShapedGraphic> swatch = Graphic::create<ShapedGraphic>();
    swatch->applyStyle(style);
    Ref<BezierShape> outline = makeRef<BezierShape>();
    // The outline is set after the style, so the swatch stays a zigzag even if the style brings a
    // shape with it.
    swatch->setShape(outline);
    outline->setPolygonPoints(KMPointArray(QList<QPointF>{{6, 16}, {9, 14}, {11, 12}, {9, 10}, {7, 8}, {6, 9}, {4.5, 8}, {1, 10}}));
    return swatch;
}
} // namespace

const QList<KMStyleTool::StylePart>& KMStyleTool::styleParts()
{
    // The list order is the order of the menu, not that of the bits: Image (0x10) stands before
    // Font (0x8). Each tag must remain a single bit of its own, because menuStyleAction adds and
    // subtracts tags.
    static const QList<StylePart> parts{{0x1, "Fill"},       {0x2, "Stroke"},    {0x4, "Shadow"},
                                        {0x10, "Image"},     {0x8, "Font"},      {0x20, "Shape"},
                                        {0x40, "Line Type"}, {0x80, "Line Endings"}, {0x100, "Text Position"}};
    return parts;
}

KMStyleTool::KMStyleTool()
{
    // A static initialiser runs once per process, so creating further tools does not register the
    // default again.
    static const bool registered = [] {
        UserDefaults::standardUserDefaults().registerDefaults({{StyleBrushStylesKey, kAllStyles}});
        return true;
    }();
    Q_UNUSED(registered);
}

QString KMStyleTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMStyleTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Style Brush (%@): Click an object to pick up its style, then click others to apply it"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

Pasteboard KMStyleTool::brushPasteboard()
{
    return Pasteboard::pasteboardWithName(StyleBrushPasteboardName);
}

// Returns an empty map when the type is absent, when the data is empty or too long, and when the
// parsed value is not a map. Callers can thus treat an unusable brush just like an empty one.
QVariantMap KMStyleTool::loadedStyle()
{
    const Pasteboard pasteboard = brushPasteboard();
    if (pasteboard.availableTypeFromArray({StylePasteboardType}).isEmpty())
        return {};
    const QByteArray text = pasteboard.dataForType(StylePasteboardType);
    if (text.isEmpty() || text.size() > kMaxBrushTextBytes)
        return {};
    KMError error;
    const QVariant parsed = PropertyList::read(text, &error);
    // The error is not consulted; the type of the result decides. A property list with an array or
    // a string at its top level is rejected here too.
    return parsed.typeId() == QMetaType::QVariantMap ? parsed.toMap() : QVariantMap();
}

quint32 KMStyleTool::allowedStyles()
{
    // The stored number is signed and is read by its size alone: -5 gives the mask 5, which is
    // Fill (0x1) and Shadow (0x4).
    return quint32(std::llabs(toolPreferences().integerForKey(StyleBrushStylesKey)));
}

void KMStyleTool::setAllowedStyles(qint64 mask)
{
    toolPreferences().setInteger(mask, StyleBrushStylesKey);
}

QImage KMStyleTool::plainBrushImage()
{
    static const QImage image = [] {
        QImage plain(16, 16, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        QPainter painter(&plain);
        // Later parts are painted over earlier ones. This picture does not depend on the loaded
        // style, so it can be made once and kept.
        for (const char* part : {"BrushBristles", "BrushHandle", "BrushArrows"})
            painter.drawImage(QPointF(0, 0), toolArtwork(QString::fromLatin1(part)));
        return plain;
    }();
    return image;
}

Cursor KMStyleTool::plainBrushCursor()
{
    static const Cursor cursor(QCursor(QPixmap::fromImage(plainBrushImage()), kBrushHotSpot.x(), kBrushHotSpot.y()));
    return cursor;
}

QImage KMStyleTool::image()
{
    // The icon is built on first use. That first call also posts the icon notification, since the
    // redraw does so each time.
    if (m_brushImage.isNull())
        redrawTheStyleBrush();
    return m_brushImage;
}

Cursor KMStyleTool::brushCursor()
{
    // The call to image() may redraw, and a redraw resets this cursor. The new value is assigned
    // only after that call has returned, so it survives.
    if (!m_brushCursor)
        m_brushCursor = Cursor(QCursor(QPixmap::fromImage(image()), kBrushHotSpot.x(), kBrushHotSpot.y()));
    return *m_brushCursor;
}

Cursor KMStyleTool::cursorForGraphicView(GraphicView* view)
{
    return picksUp(KMToolViewAccess::currentModifierFlags(view)) ? plainBrushCursor() : brushCursor();
}

void KMStyleTool::flagsChanged(const Event&, GraphicView* view)
{
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
}

void KMStyleTool::redrawTheStyleBrush()
{
    QImage brush(kBrushImageSide, kBrushImageSide, QImage::Format_ARGB32_Premultiplied);
    brush.fill(Qt::transparent);
    QPainter painter(&brush);
    const QVariantMap style = loadedStyle();
    // An empty brush skips the swatch and shows only the bristles and handle.
    if (!style.isEmpty()) {
        Ref<ShapedGraphic> swatch = polygonWithStyle(style);
        if (MorvaneStyle* drawn = swatch->style()) {
            // The swatch is a sample of only a few points, so its stroke and shadow are switched
            // off before it is drawn.
            if (drawn->strokeStyle())
                drawn->strokeStyle()->setDraws(false);
            if (drawn->shadowStyle())
                drawn->shadowStyle()->setDraws(false);
        }
        painter.drawImage(QPointF(0, 0), toolbarImageOfGraphic(swatch.get(), kBrushImageSide));
    }
    // The brush is painted after the swatch, so its parts lie over the colour.
    for (const char* part : {"BrushBristles", "BrushHandle"})
        painter.drawImage(QPointF(0, 0), toolArtwork(QString::fromLatin1(part)));
    painter.end();
    // The new image and the reset cursor must be in place before the notification goes out. An
    // observer that asks for the image then gets this one; with a null image it would start
    // another redraw.
    m_brushImage = brush;
    m_brushCursor.reset();
    NotificationCenter::defaultCenter().post(KMToolIconDidChange, this);
}

void KMStyleTool::clearContents()
{
    brushPasteboard().declareTypes({});
    redrawTheStyleBrush();
}

void KMStyleTool::selectAllStyles()
{
    setAllowedStyles(kAllStyles);
    clearContents();
}

void KMStyleTool::selectNoStyles()
{
    // This is how the mask becomes 0 from the menu, since menuStyleAction refuses to switch off
    // the last part.
    setAllowedStyles(0);
    clearContents();
}

void KMStyleTool::menuStyleAction(quint32 tag)
{
    const quint32 mask = allowedStyles();
    // As a tag is one bit, adding or subtracting it flips just that bit: 0x5 with tag 0x4 gives
    // 0x1, and the same tag again gives 0x5. Mask 0x1 with tag 0x1 would give 0, so it beeps and
    // leaves both mask and brush as they were.
    const quint32 toggled = (mask & tag) ? mask - tag : mask + tag;
    if (toggled == 0) {
        QApplication::beep();
        return;
    }
    setAllowedStyles(toggled);
    // The loaded style was picked up with the old choice of parts.
    clearContents();
}

void KMStyleTool::mouseDown(const Event& event, GraphicView* view)
{
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!canvas)
        return;
    const QPointF point = view->canvasPoint(event);
    // The hit test comes before the choice between picking up and applying, so a click on empty
    // canvas beeps in both cases and keeps the selection.
    Graphic* hit = view->hitGraphic(point, canvas->allGraphics());
    if (!hit) {
        KMToolViewAccess::beep(view);
        return;
    }
    if (picksUp(event.modifierFlags)) {
        loadBrush(hit);
        // Loading has replaced the brush image and dropped the cached cursor, so the cursor on
        // screen must be set again.
        KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
    } else {
        const QVariantMap style = loadedStyle();
        // The lock is looked up on the outermost ancestor, so a locked group protects the members
        // inside it. Picking up does not test it, because that leaves the graphic unchanged. A
        // refused click returns before the selection is touched.
        Graphic* outermost = hit->greatestAncestor();
        if ((outermost && outermost->isLocked()) || !hit->canApplyStyle(style)) {
            KMToolViewAccess::beep(view);
            return;
        }
        hit->applyStyle(style);
        TrackingLoop::nameUndoAction(hit, QStringLiteral("Brush"));
    }
    selectHitGraphic(view, hit);
}

void KMStyleTool::pickUpFromStencil(const Event& event, MorvaneView* view)
{
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!canvas)
        return;
    Graphic* hit = view->hitGraphic(view->canvasPoint(event), canvas->allGraphics());
    if (!hit) {
        KMToolViewAccess::beep(view);
        return;
    }
    // In a stencil a click always loads the brush, whatever it holds and whichever keys are down;
    // the graphic there is not restyled.
    loadBrush(hit);
    selectHitGraphic(view, hit);
}

void KMStyleTool::loadBrush(Graphic* graphic)
{
    QVariantMap style;
    // Only the parts allowed by the mask enter the dictionary, so applying the brush later needs
    // no mask of its own.
    graphic->addStyleToDictionary(allowedStyles(), style);
    Pasteboard pasteboard = brushPasteboard();
    pasteboard.declareTypes({StylePasteboardType});
    // The XML form of the property list: its values keep their types (numbers stay numbers),
    // which the old text form would turn into strings the style loader does not take.
    pasteboard.setData(PropertyList::writeXML(style), StylePasteboardType);
    // The redraw reads the style back through loadedStyle, so it has to follow setData.
    redrawTheStyleBrush();
}

void KMStyleTool::selectHitGraphic(MorvaneView* view, Graphic* hit)
{
    KMSelection* selection = view->selection();
    if (!selection)
        return;
    // The old selection is cleared first, so the hit graphic ends up as the only one selected. For
    // a member of a group, the open groups are reset to suit it before it is selected.
    selection->clearSelection();
    if (hit->group())
        view->resetOpenGroups(hit);
    selection->selectGraphic(hit);
}

void KMStyleTool::mouseMoved(const Event& event, GraphicView* view)
{
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!canvas)
        return;
    const QPointF point = view->canvasPoint(event);
    if (TrackingLoop::isVisible(view, point)) {
        KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
        Graphic* hit = view->hitGraphic(point, canvas->allGraphics());
        // The highlight follows the same lock rule as the click. Whether the style can be applied
        // is tested only on the click, so a highlighted graphic may still refuse it.
        if (hit && (picksUp(event.modifierFlags) || !hit->greatestAncestor() || !hit->greatestAncestor()->isLocked())) {
            view->setTargetGraphic(hit, 0, 1);
            return;
        }
    } else {
        KMToolViewAccess::setDocumentCursor(view, Cursor::arrowCursor());
    }
    // Clears an old highlight when the pointer is out of sight, over nothing, or over a locked
    // graphic while applying.
    if (view->targetGraphic())
        view->setTargetGraphic(nullptr, 0, 0);
}

void KMStyleTool::popupMenu(QMenu* menu, GraphicView*)
{
    if (!menu)
        return;
    // Read once for the whole menu. The check marks and the choice of the items below show the
    // mask as it was when the menu was built, so the menu must be filled anew each time.
    const quint32 mask = allowedStyles();
    for (const StylePart& part : styleParts()) {
        QAction* item = menu->addAction(KMLocalizedString(QString::fromLatin1(part.title)));
        item->setCheckable(true);
        item->setChecked(mask & part.tag);
        // The tag is captured by value, as the loop's reference ends before the action can be
        // triggered.
        const quint32 tag = part.tag;
        QObject::connect(item, &QAction::triggered, [this, tag] { menuStyleAction(tag); });
    }
    menu->addSeparator();
    // Commands that would change nothing are left out: the two mask commands when the mask already
    // has their value, and the clearing one when the brush is not loaded.
    if (mask != kAllStyles)
        QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("All Styles"))), &QAction::triggered,
                         [this] { selectAllStyles(); });
    if (mask != 0)
        QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("No Styles"))), &QAction::triggered,
                         [this] { selectNoStyles(); });
    if (isLoaded())
        QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("Clear Contents"))), &QAction::triggered,
                         [this] { clearContents(); });
}
