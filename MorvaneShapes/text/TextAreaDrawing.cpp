// The text area's drawing with its highlights, its hit tests, the run-by-run export of its laid-out
// text and its legacy picture output.
#include "text/TextArea.h"

#include "geometry/KMGeometry.h"
#include "geometry/KMQuickDraw.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"
#include "text/MeasuredLayoutThread.h"
#include "text/PooledTextLayout.h"
#include "styles/ShadowTentBlur.h"
#include "styles/StyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "Foundation/MacRomanEncoding.h"
#include "Foundation/StripedLocks.h"
#include "Graphics/QuickDraw.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace TextAreaDrawingDetail {

// A text area's layout and drawing are guarded per text: the measure still owed after a size
// change, and the layout manager attached to its storage, which a graphic's shadow and its bitmap
// may reach at once on the cache workers. Different texts lay out side by side (the layout-manager
// pool, fonts and hyphenation keep their own locks); a text's lock is one of these, chosen by its
// address, so that two texts rarely share one.
// What drawing changes is the text area's alone, so its lock covers it: the area makes its own
// storages (its contents and its display copy) and never takes another's, and a pooled layout
// manager serves one use at a time and leaves its storage, under the lock, before it goes back
// to the pool, so attaching it never reaches into another text's storage.
StripedLocks<256> textDrawingLocks;

std::mutex& textDrawingLockOf(const TextArea* text)
{
    return textDrawingLocks.lockFor(text);
}

// A QuickDraw font name is a length byte and at most this many Mac Roman bytes.
constexpr qsizetype kMaxFontNameBytes = 255;
// How wide the glow of a highlight spreads around what it surrounds.
constexpr qreal kGlowRadius = 3; // points
// Highlight layers larger than this on either side are not drawn.
constexpr int kMaxGlowLayerSide = 8192; // device pixels

// One piece of a laid-out line with one set of attributes.
struct RunPiece {
    TextLayoutManager& manager;
    NSRange characters;
    NSRange glyphs;
    QRectF lineUsedRect;
    TextAttributes attributes;
};

// Lays text out width points wide in a pooled layout manager, or in the one given when that
// holds this text (its lines are kept where the width is the same), and hands each piece of each
// line fragment that has one set of attributes to visit.
void walkRuns(TextStorage* text, qreal width, float hyphenationFactor, const std::function<void(const RunPiece&)>& visit,
              PooledTextLayout* laidOut = nullptr)
{
    if (!text || text->length() == 0)
        return;
    const QSizeF size(width, TextArea::kDrawingContainerHeight);
    std::optional<PooledTextLayout> own;
    if (laidOut && laidOut->textStorage() == text)
        laidOut->resize(size, hyphenationFactor);
    else
        laidOut = &own.emplace(text, size, hyphenationFactor);
    PooledTextLayout& layout = *laidOut;
    layout.retryIfEmpty(size);
    TextLayoutManager& manager = *layout.layoutManager();
    const NSRange all = layout.glyphRange();
    qsizetype g = all.location;
    qsizetype n = all.length;
    while (n > 0) {
        NSRange fragment{0, 0};
        const QRectF used = manager.lineFragmentUsedRectForGlyphAtIndex(g, &fragment);
        NSRange glyphs{g, fragment.end() - g};
        if (glyphs.length <= 0)
            break;
        NSRange characters = manager.characterRangeForGlyphRange(glyphs);
        if (characters.length <= 0)
            break;
        NSRange run{0, 0};
        const TextAttributes attributes = text->attributesAtIndex(characters.location, &run);
        if (run.end() < characters.end() && run.end() > characters.location) {
            characters.length = run.end() - characters.location;
            glyphs = manager.glyphRangeForCharacterRange(characters);
            if (glyphs.length <= 0)
                break;
        }
        visit(RunPiece{manager, characters, glyphs, used, attributes});
        g += glyphs.length;
        n -= glyphs.length;
    }
}

// Draws what paint draws (in the painter's canvas coordinates) into a transparent layer over
// area, turns it into a soft glow in the highlight colour that leaves the drawn shapes themselves
// clear (as a focus ring does), and composites the glow at opacity.
void drawGlow(QPainter* painter, const QRectF& area, qreal pixelsPerPoint, float opacity,
              const std::function<void(QPainter&)>& paint)
{
    const QTransform world = painter->worldTransform();
    const QRect device = world.mapRect(area).toAlignedRect();
    if (device.isEmpty() || device.width() > kMaxGlowLayerSide || device.height() > kMaxGlowLayerSide)
        return;
    QImage shapes(device.size(), QImage::Format_ARGB32_Premultiplied);
    shapes.fill(Qt::transparent);
    {
        QPainter layer(&shapes);
        layer.setRenderHints(painter->renderHints());
        layer.setWorldTransform(world * QTransform::fromTranslate(-device.x(), -device.y()));
        paint(layer);
    }
    // Spread the shapes before blurring so that thin glyph strokes still glow visibly.
    const qreal radius = kGlowRadius * pixelsPerPoint;
    QImage glow(device.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter spread(&glow);
        const qreal step = radius / 2;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                spread.drawImage(QPointF(dx * step, dy * step), shapes);
    }
    ShadowTentBlur::convertToShadowUsingTent(glow, quint32(std::max<qreal>(1, radius)),
                                             Color::fromQColor(Graphic::highlightColor()));
    {
        QPainter cut(&glow);
        cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cut.drawImage(0, 0, shapes);
    }
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->resetTransform();
    painter->drawImage(device.topLeft(), glow);
    painter->restore();
}

QString textAreaDescription(const TextArea& text)
{
    const Graphic* graphic = text.solidGraphic();
    return graphic ? QStringLiteral("TextArea of %1").arg(graphic->shortDescription()) : QStringLiteral("TextArea");
}

} // namespace TextAreaDrawingDetail

using namespace TextAreaDrawingDetail;

void TextArea::drawInView(KMAbstractDrawingView* view)
{
    TextStorage* text = displayContents();
    if (!view || !text || text->length() == 0)
        return;
    QPainter* painter = view->painter();
    if (!painter)
        return;
    const Graphic* graphic = solidGraphic();
    if (graphic && view->editingGraphic() == graphic && view->editingTextArea() == this)
        return;
    // The bounds are taken under the lock: a measure still owed after a size change is made (and
    // recorded) by one drawing thread while another drawing this text waits for it.
    const std::lock_guard<std::mutex> lock(textDrawingLockOf(this));
    const QRectF frame = textBounds();
    const qreal scale = view->pixelsPerPoint();
    if (frame.width() * scale < kMinimumDrawnSide || frame.height() * scale < kMinimumDrawnSide)
        return;
    Ref<TextLayoutManager> manager = getLayoutManager();
    bool saved = false;
    try {
        const QSizeF size(frame.width(), kDrawingContainerHeight);
        // Declared inside the lock: the layout manager goes back to the pool before it opens.
        PooledTextLayout layout(std::move(manager), text, size, m_hyphenationFactor);
        layout.retryIfEmpty(size);
        const NSRange glyphs = layout.glyphRange();
        if (glyphs.length == 0)
            return;
        const bool clips = graphic && textFlow() == FlowClip;
        const qreal rotation = graphic ? graphic->totalTextRotation() : 0;
        const QPointF centre = graphic ? graphic->bounds().center() : m_bounds.center();
        const QPointF origin = frame.topLeft() - centre;
        const QPointF shift = view->isPrinting() ? QPointF() : view->antialiasShiftToReverse();
        TextLayoutManager* manager = layout.layoutManager();
        if (rotation == 0 && !clips && painter->testRenderHint(QPainter::TextAntialiasing)) {
            // Unturned, unclipped text is only moved, and the move goes with the glyphs: the
            // painter keeps its state, which spares a PDF (which writes each change of transform
            // out with the whole drawing state) two changes for each text. The layout manager
            // leaves the painter as it found it, failing or not.
            const QPointF placement = centre - shift;
            manager->drawBackgroundForGlyphRange(glyphs, origin + placement, painter);
            manager->drawGlyphsForGlyphRange(glyphs, origin, painter, placement);
            return;
        }
        painter->save();
        saved = true;
        if (clips)
            solidGraphic()->clipPaths(*painter);
        painter->translate(centre);
        painter->rotate(rotation);
        painter->translate(-shift);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        manager->drawBackgroundForGlyphRange(glyphs, origin, painter);
        manager->drawGlyphsForGlyphRange(glyphs, origin, painter);
        painter->restore();
        saved = false;
    } catch (const std::exception& exception) {
        if (saved)
            painter->restore();
        qWarning().noquote() << QStringLiteral("Exception in [%1 %2]: %3")
                                    .arg(textAreaDescription(*this), QStringLiteral("drawInView:"), QString::fromUtf8(exception.what()));
    }
}

void TextArea::drawTextHighlightInView(KMAbstractDrawingView* view)
{
    if (!view || !view->painter() || contentsLength() == 0)
        return;
    const Graphic* graphic = solidGraphic();
    if (graphic && view->editingGraphic() == graphic && view->editingTextArea() == this)
        return;
    const QRectF reach = frameWithRect(textBounds().adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach));
    const QRectF area = reach.adjusted(-kGlowMargin, -kGlowMargin, kGlowMargin, kGlowMargin);
    drawGlow(view->painter(), area, view->pixelsPerPoint(), view->highlightThrob(), [&](QPainter& layer) {
        OffscreenDrawingView inner(&layer, view->pixelsPerPoint(), view);
        drawInView(&inner);
    });
}

void TextArea::drawTextBorderHighlightInView(KMAbstractDrawingView* view)
{
    if (!view || !view->painter())
        return;
    QPainter* painter = view->painter();
    const Graphic* graphic = solidGraphic();
    const QRectF r = textBounds().united(m_bounds);
    const QPointF anchor = graphic ? KMRotatePointByDegreesAboutCenter(r.center(), graphic->rotation(), graphic->center())
                                   : r.center();
    const QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    painter->save();
    painter->translate(anchor);
    painter->rotate(graphic ? graphic->totalTextRotation() : 0);
    painter->setClipRect(local.adjusted(-kBorderClipMargin, -kBorderClipMargin, kBorderClipMargin, kBorderClipMargin),
                         Qt::IntersectClip);
    const QRectF area = local.adjusted(-kBorderColourMargin, -kBorderColourMargin, kBorderColourMargin,
                                       kBorderColourMargin);
    drawGlow(painter, area, view->pixelsPerPoint(), view->highlightThrob(), [&](QPainter& layer) {
        QPen hairline(Qt::black, 0);
        layer.setPen(hairline);
        layer.setBrush(Qt::NoBrush);
        layer.drawRect(local);
    });
    painter->restore();
}

bool TextArea::textHitAtPoint(QPointF point)
{
    const Graphic* graphic = solidGraphic();
    const QPointF turned =
        graphic ? KMRotatePointByDegreesAboutCenter(point, -graphic->totalTextRotation(), graphic->center()) : point;
    const QRectF used = usedTextBounds();
    return turned.x() >= used.left() && turned.x() < used.right() && turned.y() >= used.top()
        && turned.y() < used.bottom();
}

bool TextArea::textReallyHitAtPoint(QPointF point)
{
    TextStorage* text = displayContents();
    if (!text || text->length() == 0)
        return false;
    const Graphic* graphic = solidGraphic();
    const QRectF frame = textBounds();
    const QPointF turned =
        graphic ? KMRotatePointByDegreesAboutCenter(point, -graphic->totalTextRotation(), graphic->center()) : point;
    const QPointF local = turned - frame.topLeft();
    qreal fraction = 0;
    {
        PooledTextLayout layout(text, QSizeF(frame.width(), kDrawingContainerHeight), m_hyphenationFactor);
        layout.layoutManager()->glyphIndexForPoint(local, layout.textContainer(), &fraction);
    }
    // Beside either end of a line, and above or below the text, the nearest glyph is met at
    // exactly one of its ends.
    return fraction != 0 && fraction != 1;
}

void TextArea::applyFunctionToRuns(RunFunction function, void* context)
{
    TextStorage* text = displayContents();
    if (!function || !text || text->length() == 0)
        return;
    // The bounds come first: a measure they make lends its layout to a scope that is open.
    const qreal width = textBounds().width();
    PooledTextLayout* measured = MeasuredLayoutThread::openScopes > 0 && m_measuredLayoutScope
        ? m_measuredLayoutScope->m_layout.get()
        : nullptr;
    walkRuns(
        text, width, m_hyphenationFactor,
        [&](const RunPiece& piece) {
            function(*text, piece.characters, piece.manager, piece.glyphs, piece.lineUsedRect, piece.attributes, context);
        },
        measured);
}

// The scope that takes the text holds its drawing lock until it ends: an image cache drawing the
// same text on its workers measures and lays it out under that lock, and the writer's measure and
// layout (made in the text's storage, recorded on the text area) are never made beside theirs.
TextArea::MeasuredLayoutScope::MeasuredLayoutScope(TextArea* area) : m_area(area)
{
    if (m_area && !m_area->m_measuredLayoutScope) {
        textDrawingLockOf(m_area.get()).lock();
        m_area->m_measuredLayoutScope = this;
        ++MeasuredLayoutThread::openScopes;
    }
}

TextArea::MeasuredLayoutScope::~MeasuredLayoutScope()
{
    if (m_area && m_area->m_measuredLayoutScope == this) {
        m_area->m_measuredLayoutScope = nullptr;
        --MeasuredLayoutThread::openScopes;
        // The layout leaves the text's storage under the lock.
        m_layout.reset();
        textDrawingLockOf(m_area.get()).unlock();
    }
}

void TextArea::drawQuickdraw()
{
    TextStorage* text = displayContents();
    if (!text || text->length() == 0)
        return;
    const QRectF frame = textBounds();
    walkRuns(text, frame.width(), m_hyphenationFactor, [&](const RunPiece& piece) {
        const QByteArray bytes = macRomanFromString(text->string().mid(piece.characters.location, piece.characters.length));
        const QPointF location = piece.manager.locationForGlyphAtIndex(piece.glyphs.location);
        KMQuickDrawMoveTo(QuickDraw::clampCoordinate(frame.x() + location.x()),
                          QuickDraw::clampCoordinate(frame.y() + location.y() + piece.lineUsedRect.y()));

        const Font font = fontAttribute(piece.attributes);
        const QString family = font.familyName();
        QByteArray name = macRomanFromString(family).left(kMaxFontNameBytes);
        name.prepend(char(name.size()));
        int16_t familyID = 0;
        QuickDraw::GetFNum(reinterpret_cast<const unsigned char*>(name.constData()), &familyID);
        if (familyID == 0)
            qWarning().noquote() << QStringLiteral("PICT: Couldn't find font family \"%1\"").arg(family);
        QuickDraw::TextFont(familyID);

        const FontTraitMask traits = font.traits();
        uint8_t face = 0;
        if (traits & NSBoldFontMask)
            face |= QuickDraw::bold;
        if (traits & NSItalicFontMask)
            face |= QuickDraw::italic;
        if (numberAttribute(piece.attributes, NSUnderlineStyleAttributeName) != 0)
            face |= QuickDraw::underline;
        if (traits & NSCondensedFontMask)
            face |= QuickDraw::condense;
        if (traits & NSExpandedFontMask)
            face |= QuickDraw::extend;
        QuickDraw::TextFace(face);

        StyleElement::setQuickdrawColor(
            colorAttribute(piece.attributes.value(NSForegroundColorAttributeName)).value_or(Color::blackColor()));
        QuickDraw::TextSize(int16_t(std::clamp<qreal>(font.pointSize(), 0, INT16_MAX)));
        QuickDraw::DrawText(bytes.constData(), 0, int16_t(std::min<qsizetype>(bytes.size(), INT16_MAX)));
    });
}
