/*
 * Paints a stencil tile and handles its title bar, search filter and icon drag. Most decisions
 * start at shouldDrawTitle(): titleRect() is empty when it says no, and the title drawing, the
 * button layout and the veil over a styled background all work from that rectangle.
 * setupControls() records the room the install button takes, which both shortens the title text
 * and feeds back into shouldDrawTitle(). A press travels from the Qt handler through mouseDown()
 * to dragFromEvent(), which needs the event source that the handler lends for the length of the
 * call.
 */
#include "stencils/KMAbstractStencilView.h"

#include "drawing/KMGraphic2Image.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMStencilImages.h"
#include "stencils/KMStencilManager.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// One action shared by all tiles, held in a function-local static so that it exists whenever it is
// first asked for. It starts out empty, so callers test it before calling.
KMAbstractStencilView::InstallAction& installAction()
{
    static KMAbstractStencilView::InstallAction action;
    return action;
}

// Every style kind: a canvas background counts as plain only when it is like a fresh one in all.
constexpr quint32 kAllStyles = 0xFFFFFF;

const QColor kTileWhite = QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f);
const QColor kTitleVeil = QColor::fromRgbF(0.95f, 0.95f, 0.95f, 0.5f);

// The style of a canvas background nobody has styled.
const MorvaneStyle* plainBackgroundStyle()
{
    // The static Ref keeps the graphic alive for the rest of the run, so the style pointer
    // returned below stays valid.
    static const Ref<ShapedGraphic> plain = [] {
        Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
        return graphic;
    }();
    return plain->style();
}

// Joins all keys, then all values, into one text to search: {"color": "red", "size": 4} gives
// "color size red 4". A search string with a space in it can therefore match across two
// neighbouring entries.
QString userDataText(const QVariantMap& userData)
{
    QStringList values;
    for (const QVariant& value : userData)
        values.append(value.toString());
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the user data
    // is left as it is.
    return QStringLiteral("%1 %2").arg(userData.keys().join(QLatin1Char(' ')), values.join(QLatin1Char(' ')));
}

} // namespace

void KMAbstractStencilView::setInstallAction(InstallAction action) { installAction() = std::move(action); }

KMAbstractStencilView::KMAbstractStencilView(QWidget* parent) : KMAbstractReferenceView(parent) {}

KMAbstractStencilView::~KMAbstractStencilView() = default;

QString KMAbstractStencilView::title() const { return reference() ? reference()->title() : QString(); }

QImage KMAbstractStencilView::stencilIcon() const
{
    // A missing reference, or one that is not a stencil, makes the cast null and gives the generic
    // icon.
    auto* stencil = dynamic_cast<KMStencilReference*>(reference());
    return KMStencilImages::imageNamed(stencil ? stencil->toolbarImageName() : QStringLiteral("GenericPalette"));
}

QColor KMAbstractStencilView::gridColor() { return QColor::fromRgbF(86 / 255.0f, 167 / 255.0f, 111 / 255.0f, 1.0f); }

QColor KMAbstractStencilView::selectionColor()
{
    return QColor::fromRgbF(174 / 255.0f, 219 / 255.0f, 187 / 255.0f, 0.6f);
}

GraphDocument* KMAbstractStencilView::document() const
{
    auto* stencil = dynamic_cast<KMStencilReference*>(reference());
    if (!stencil)
        return nullptr;
    // openedDocument() remembers a failure, so repaints, which reach this through model(), don't
    // try to open a bad file again and again.
    return openedDocument([stencil] { return stencil->paletteDocument(); });
}

KMMultipleResourceView* KMAbstractStencilView::tileArea() const
{
    // Looks at the direct parent only: a tile wrapped in another widget counts as having no area.
    return dynamic_cast<KMMultipleResourceView*>(parentWidget());
}

// ---- Title bar and install button --------------------------------------------------------------

bool KMAbstractStencilView::shouldDrawTitle() const
{
    KMMultipleResourceView* area = tileArea();
    // A lone tile in view mode 1 goes without a title unless controls need the bar. Tiles outside
    // an area, in other modes or beside other tiles have one.
    if (!area || area->stencilViewMode() != 1)
        return true;
    if (area->tiles().size() > 1)
        return true;
    return m_titleControlsWidth != 0;
}

qreal KMAbstractStencilView::referenceTitleHeight() const { return shouldDrawTitle() ? kStencilTitleHeight : 0; }

QRectF KMAbstractStencilView::titleRect() const
{
    if (!shouldDrawTitle())
        return QRectF();
    return QRectF(0, 0, width(), kStencilTitleHeight);
}

QRectF KMAbstractStencilView::titleImageRect(const QRectF& rect)
{
    // The same inset is used on the left and at the top, so the icon is centred in height and
    // equally far from the left edge: in a 28-point bar it is (28 - 16) / 2 = 6.
    const qreal inset = (rect.height() - kTitleIconSide) / 2;
    return QRectF(rect.x() + inset, rect.y() + inset, kTitleIconSide, kTitleIconSide);
}

void KMAbstractStencilView::setupControls()
{
    const QRectF bar = titleRect();
    if (bar.isEmpty())
        return;
    auto* stencil = dynamic_cast<KMStencilReference*>(reference());
    // A stencil with an empty location is not counted as outside the library, so it gets no
    // button.
    const bool outside = stencil && !stencil->location().isEmpty()
        && !KMStencilManager::defaultManager().isResourceInstalled(stencil);
    if (outside) {
        // The button is kept when this runs again; building another would stack a second child
        // widget over the first.
        if (m_installButton)
            return;
        auto* button = new QPushButton(KMLocalizedString(QStringLiteral("Install")), this);
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        button->setFont(small);
        const QSize fitted = button->sizeHint();
        const qreal buttonWidth = fitted.width() + kInstallButtonPadding;
        // Right-aligned and centred in height. In a bar 200 wide, a button fitted at 60 by 20
        // becomes 68 wide, with its left edge at 200 - 68 - 4 = 128 and its top at 4. The controls
        // width is then 72, so the title text ends where the button begins.
        button->setGeometry(QRectF(bar.right() - buttonWidth - kInstallButtonMargin,
                                   bar.y() + (bar.height() - fitted.height()) / 2, buttonWidth, fitted.height())
                                .toRect());
        QObject::connect(button, &QPushButton::clicked, this, [this] { installStencil(); });
        button->show();
        m_installButton = button;
        m_titleControlsWidth = buttonWidth + kInstallButtonMargin;
        return;
    }
    if (m_installButton)
        delete m_installButton.data();
    m_installButton = nullptr;
    m_titleControlsWidth = 0;
}

void KMAbstractStencilView::installStencil()
{
    // The reference is read at the click and not when the button was made, so a kept button acts
    // on the stencil shown now.
    if (auto* stencil = dynamic_cast<KMStencilReference*>(reference()); stencil && installAction())
        installAction()(stencil);
}

// ---- Search -----------------------------------------------------------------------------------

QList<Graphic*> KMAbstractStencilView::filterGraphics(const QList<Graphic*>& graphics, const QString& searchString)
{
    QList<Graphic*> found;
    for (Graphic* graphic : graphics) {
        // Notes are tried first, and a hit skips the user data, so a graphic matching in both is
        // added once.
        if (graphic->notes().string().contains(searchString, Qt::CaseInsensitive)) {
            found.append(graphic);
            continue;
        }
        const QVariantMap userData = graphic->userData();
        if (!userData.isEmpty() && userDataText(userData).contains(searchString, Qt::CaseInsensitive))
            found.append(graphic);
    }
    return found;
}

void KMAbstractStencilView::setSearchString(const QString& searchString)
{
    if (m_searchString == searchString)
        return;
    m_searchString = searchString;
    update();
}

QList<Graphic*> KMAbstractStencilView::graphics() const
{
    QList<Graphic*> shown;
    if (KMModel* canvas = model())
        for (const Ref<Graphic>& graphic : canvas->graphics())
            shown.append(graphic.get());
    return shown;
}

QList<Graphic*> KMAbstractStencilView::filteredGraphics() const
{
    const QList<Graphic*> all = graphics();
    // An empty search string means no filter, and the whole list is returned without reading notes
    // or user data.
    return m_searchString.isEmpty() ? all : filterGraphics(all, m_searchString);
}

// ---- Drawing ----------------------------------------------------------------------------------

void KMAbstractStencilView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty(event->rect());
    drawBackground(painter, dirty);
    drawStencilTitle(painter, dirty);
    // The last tile closes the grid when the area goes on below it.
    KMMultipleResourceView* area = tileArea();
    // QRect::bottom() is the last row inside the tile, hence the extra 1. A tile at y 100 and 50
    // high has bottom 149; in an area 200 high that leaves 200 - 149 - 1 = 50 rows below it, so
    // the closing line is drawn.
    if (area && !area->tiles().isEmpty() && area->tiles().last() == this && area->height() - geometry().bottom() - 1 > 1)
        painter.fillRect(QRectF(0, height() - 1, width(), 1), gridColor());
    if (dirty.intersects(contentRect()))
        drawContent(painter, dirty);
}

void KMAbstractStencilView::drawBackground(QPainter& painter, const QRectF& dirty)
{
    Q_UNUSED(dirty);
    painter.save();
    const QRectF bounds(0, 0, width(), height());
    painter.setClipRect(bounds);
    KMModel* canvas = model();
    Graphic* backgroundGraphic = canvas ? canvas->backgroundGraphic() : nullptr;
    const MorvaneStyle* style = backgroundGraphic ? backgroundGraphic->style() : nullptr;
    // No canvas, no background graphic and an unstyled background all end here with the stock
    // image, which gets no veil behind the title.
    if (!style || style->isSimilarToStyle(plainBackgroundStyle(), kAllStyles)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, KMStencilImages::imageNamed(QStringLiteral("StencilBackground")));
        painter.restore();
        return;
    }
    // The stencil canvas's own fill, drawn at the tile's size.
    if (m_background.size() != size()) {
        // Cleared before rendering, so a render that gives nothing leaves a null image and the
        // plain fill below is used instead of a picture of the old size.
        m_background = QImage();
        Ref<ShapedGraphic> scratch = Graphic::create<ShapedGraphic>();
        // The style is copied to a scratch shape with the tile's bounds, so the canvas's own
        // background graphic is neither resized nor changed.
        scratch->style()->copyStyle(style);
        scratch->reallySetBounds(bounds);
        KMGraphic2Image renderer(QList<Ref<Graphic>>{Ref<Graphic>(scratch.get())}, canvas);
        renderer.setBounds(bounds);
        renderer.setScale(1);
        renderer.setDrawBackground(false);
        renderer.setAllowCaching(false);
        renderer.setIgnoreVisibility(true);
        m_background = renderer.image();
    }
    if (m_background.isNull())
        painter.fillRect(bounds, kTileWhite);
    else
        painter.drawImage(bounds, m_background);
    const QRectF bar = titleRect();
    if (bar.height() != 0)
        painter.fillRect(bar, kTitleVeil);
    painter.restore();
}

void KMAbstractStencilView::drawStencilTitle(QPainter& painter, const QRectF& dirty)
{
    const QRectF bar = titleRect();
    if (bar.isEmpty())
        return;
    if (bar.width() > m_titleControlsWidth) {
        // The text area stops where the controls begin: a 200-point bar with 72 points of controls
        // leaves 128.
        const QRectF text = bar.adjusted(0, 0, -m_titleControlsWidth, 0);
        if (text.intersects(dirty))
            drawTitleInRect(painter, text);
    }
    const qreal contentWidth = contentRect().width();
    KMMultipleResourceView* area = tileArea();
    const bool first = !area || area->tiles().isEmpty() || area->tiles().first() == this;
    // The first tile has no line at its top, since there is no tile above to part it from.
    if (!first)
        painter.fillRect(QRectF(0, 0, contentWidth, 1), gridColor());
    painter.fillRect(QRectF(0, kStencilTitleHeight, contentWidth, 1), gridColor());
}

void KMAbstractStencilView::drawTitleInRect(QPainter& painter, const QRectF& rect)
{
    if (rect.width() < 1)
        return;
    const QRectF icon = titleImageRect(rect);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(icon, stencilIcon());
    painter.restore();
    // With the icon at 6 and 16 wide, text starts at 26. A narrower strip shows the icon alone,
    // and the text rectangle below never gets a negative width.
    if (rect.right() <= icon.right() + kTitleTextGap)
        return;
    const QRectF text(icon.right() + kTitleTextGap, rect.y(), rect.right() - icon.right() - kTitleTextGap, rect.height());
    QFont font = painter.font();
    font.setPointSizeF(kTitleFontSize * 0.75); // the palette font's 18 points at this screen's 96 dpi
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF inset = text.adjusted(kTitleTextInset, 0, -kTitleTextInset, 0);
    painter.drawText(inset, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(titleText(), Qt::ElideRight, int(inset.width())));
    painter.restore();
}

// ---- The stencil file drag --------------------------------------------------------------------

void KMAbstractStencilView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (!converted || converted->type != EventType::LeftMouseDown)
        return KMAbstractReferenceView::mousePressEvent(event);
    // The source lives on this stack frame, so the member may point at it only while mouseDown()
    // runs. The previous source is put back afterwards, which also keeps a nested press from
    // losing the outer one.
    EventSource* outer = std::exchange(m_eventSource, &source);
    mouseDown(*converted);
    m_eventSource = outer;
}

void KMAbstractStencilView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return KMAbstractReferenceView::mouseReleaseEvent(event);
    mouseUp(Event::mouse(EventType::LeftMouseUp, event->position(), QtEventSource::modifierFlagsFromQt(event->modifiers())));
}

void KMAbstractStencilView::mouseDown(const Event& event)
{
    if (titleImageRect(titleRect()).contains(pointOf(event)))
        dragFromEvent(event);
}

bool KMAbstractStencilView::dragFromEvent(const Event& mouseDown)
{
    EventSource* events = m_eventSource;
    if (!events)
        return false;
    // Waits for whichever comes first, movement or release. A release means a plain click, and no
    // drag starts.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    if (!next || next->type != EventType::LeftMouseDragged)
        return false;
    const QRectF icon = titleImageRect(titleRect());
    auto* stencil = dynamic_cast<KMStencilReference*>(reference());
    // The press point is tested here too, because this method can be called without going through
    // mouseDown(). Only a present, local file can be offered as a file name.
    if (!icon.contains(pointOf(mouseDown)) || !stencil || stencil->isFileMissing() || !stencil->location().isLocalFile())
        return false;
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    // The file's address and its one-element file list are the same uri-list here.
    pasteboard.declareTypes({Pasteboard::FilenamesType});
    pasteboard.setFilenames({stencil->location().toLocalFile()});
    const QImage image = stencilIcon().scaled(int(kDragIconSide), int(kDragIconSide), Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
    // Held at the icon's bottom-left corner, where the drag image is placed.
    const QPointF grip = pointOf(mouseDown) - QPointF(icon.x(), icon.bottom() - kDragIconSide);
    events->dragImage(image, grip.toPoint(), pasteboard);
    return true;
}
