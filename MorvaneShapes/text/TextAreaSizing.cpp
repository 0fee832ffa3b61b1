// How large the text area's text needs to be, and the fitting of its bounds to it.
#include "text/TextArea.h"

#include "AppKit/TextView.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "geometry/ArchivePrecision.h"
#include "text/MeasuredLayoutThread.h"
#include "text/PooledTextLayout.h"
#include "text/WidestLine.h"

#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <cmath>
#include <memory>

// Marks become a measure only here, at the current bounds width, so several edits in a row cost
// one layout. While m_requiredSizeIsSet holds, requiredSize returns early and the mark stays for a
// later read.
void TextArea::refreshStaleRealSize()
{
    if (m_realSizeIsStale)
        requiredSize(float(m_bounds.width()));
}

QSizeF TextArea::requiredSize(float width)
{
    if (m_requiredSizeIsSet)
        return m_realSize;
    // Any measure replaces the record, so a pending one is no longer owed.
    m_realSizeIsStale = false;
    const float pad = float(paddingAroundTextInPixels());
    const float vpad = float(verticalPadding());
    // An unwrapped text asked for at exactly its bounds' width is laid out at kUnwrappedWidth; any
    // other request loses the padding of both sides, so 200 with a pad of 5 lays out at 190. Both
    // sides of the comparison are floats, since width has already lost the bounds' extra
    // precision.
    const float layoutWidth = width == float(m_bounds.width()) && !autoWrap() ? kUnwrappedWidth : width - 2 * pad;
    const QSizeF text = _requiredSize(layoutWidth);
    m_realSize = archivePrecisionSize(QSizeF(text.width() + 2 * pad, text.height() + 2 * vpad));
    return m_realSize;
}

// Takes and returns sizes without padding, which requiredSize removes before and adds back after.
// It also leaves m_actualRectUsed behind, the rectangle textBoundsFor places the text by.
QSizeF TextArea::_requiredSize(float width)
{
    const QSizeF min = minSize();
    const QSizeF max = maxSize();
    TextStorage* text = activeContents();
    if (!text || text->length() == 0 || contentsLength() == 0) {
        m_actualRectUsed = QRectF(0, 0, min.width(), min.height());
        return min;
    }
    {
        // The repair is not a change of the text.
        const bool wasIgnoring = m_ignoreDidProcessEditing;
        m_ignoreDidProcessEditing = true;
        // Puts back the value found rather than false, so a caller that was already ignoring edits
        // goes on doing so.
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{m_ignoreDidProcessEditing, wasIgnoring};
        text->fixParagraphStyleAttributeInRange({0, text->length()});
    }

    const qreal containerWidth = max.width() >= width ? qreal(width) : max.width();
    QRectF used;
    WidestLine widest;
    bool measured = false;
    if (TextLayoutManager* editing = editorLayoutForMeasuring(text, containerWidth, max.height())) {
        // The open editor has laid the same text out at the same width: the lines of it that fit
        // the measure's height are the measure, without laying the text out again (a paragraph
        // taller than the canvas would be laid out whole at every key).
        const NSRange glyphs = editing->glyphRangeFittingHeight(max.height(), &used);
        // When no glyph fits the height, the editor's layout is passed over and the pooled one
        // below, which can retry in a taller container, does the measure.
        if (glyphs.length > 0) {
            widest = WidestLine::measure(*editing, *text, glyphs, max.width());
            measured = true;
        }
    }
    if (!measured) {
        // A scope that walks the runs next takes the layout over; otherwise it goes back to the
        // pool at once.
        std::unique_ptr<PooledTextLayout> layout =
            std::make_unique<PooledTextLayout>(text, QSizeF(containerWidth, max.height()), m_hyphenationFactor);
        layout->retryIfEmpty(QSizeF(containerWidth, kRetryLayoutHeight));
        TextLayoutManager* manager = layout->layoutManager();
        widest = WidestLine::measure(*manager, *text, layout->glyphRange(), max.width());
        used = manager->usedRectForTextContainer(layout->textContainer());
        // The move empties the local pointer, so the widest line and the used rectangle are read
        // before it.
        if (MeasuredLayoutThread::openScopes > 0 && m_measuredLayoutScope)
            m_measuredLayoutScope->m_layout = std::move(layout);
    }
    // The inset goes only into the rectangle kept for placement; the size returned below comes
    // from the rectangle as laid out.
    m_actualRectUsed = archivePrecisionRect(used.adjusted(kUsedRectInset, kUsedRectInset, -kUsedRectInset, -kUsedRectInset));

    // The widest line is the measure unless the text is unwrapped, has no centred line and its
    // used rectangle is not as wide as the maximum; then the used rectangle's width is taken.
    qreal reported = widest.widest;
    if (width == kUnwrappedWidth && float(used.width()) != float(max.width()) && !widest.centred)
        reported = used.width();
    // The width is rounded up, then capped at the request, then raised to the minimum, which wins:
    // for a request of 100, 87.2 gives 88 and 100.4 gives 100. The height has no cap here.
    const qreal resultWidth = std::max<qreal>(min.width(), std::min<qreal>(width, std::ceil(reported)));
    const qreal resultHeight = std::max<qreal>(min.height(), std::ceil(used.height()));
    return archivePrecisionSize(QSizeF(resultWidth, resultHeight));
}

// The returned manager still belongs to the editor, so callers may read it but must not release it
// to the pool.
TextLayoutManager* TextArea::editorLayoutForMeasuring(TextStorage* text, qreal containerWidth, qreal containerHeight) const
{
    const TextView* editor = m_personalEditor.data();
    TextLayoutManager* manager = editor ? editor->layoutManager() : nullptr;
    if (!manager || manager->textStorage() != text || manager->textContainers().isEmpty())
        return nullptr;
    const TextContainer* container = manager->textContainers().first().get();
    // Only a layout the pool would make alike: the same width, no padding, the same
    // hyphenation, and a container no shorter than the measure's, so the same lines fit.
    if (float(container->containerSize().width()) != float(containerWidth) || container->lineFragmentPadding() != 0
        || container->containerSize().height() < containerHeight || manager->hyphenationFactor() != m_hyphenationFactor)
        return nullptr;
    return manager;
}

// Each side is the larger of the canvas and the unpadded bounds: a canvas 800 wide with bounds of
// 1000 and a pad of 5 gives 990. containerReach builds on this size, so frameReach depends on it
// too.
QSizeF TextArea::maxSize() const
{
    const Graphic* graphic = solidGraphic();
    const KMModel* model = graphic ? graphic->model() : nullptr;
    const QSizeF canvas = model ? model->canvasSize() : QSizeF(kNoCanvasMaxSide, kNoCanvasMaxSide);
    const qreal pad = paddingAroundTextInPixels();
    const qreal vpad = verticalPadding();
    return archivePrecisionSize(QSizeF(std::max(canvas.width(), m_bounds.width() - 2 * pad),
                                       std::max(canvas.height(), m_bounds.height() - 2 * vpad)));
}

QSizeF TextArea::minSize() const
{
    if (contentsLength() == 0)
        return QSizeF(kMinimumTextWidth, kEmptyTextHeight);
    const TextStorage* text = activeContents();
    return QSizeF(kMinimumTextWidth, _minimumHeightForRange({0, text ? text->length() : 0}));
}

// The result is the tallest single run, not a sum over lines, and starts at kMinimumLineHeight, so
// it never falls below that. In a run holding both, an attachment's cell height takes precedence
// over the font.
float TextArea::_minimumHeightForRange(NSRange range) const
{
    float tallest = kMinimumLineHeight;
    const TextStorage* text = activeContents();
    if (!text)
        return tallest;
    const NSRange clipped = NSIntersectionRange(range, {0, text->length()});
    text->enumerateAttributesInRange(clipped, [&](const TextAttributes& attributes, NSRange, bool*) {
        float height = 0;
        const QVariant attachment = attributes.value(NSAttachmentAttributeName);
        const QVariant font = attributes.value(NSFontAttributeName);
        if (attachment.metaType() == QMetaType::fromType<Ref<TextAttachment>>() && attachment.value<Ref<TextAttachment>>()) {
            height = float(attachment.value<Ref<TextAttachment>>()->cellSize().height());
        } else if (font.metaType() == QMetaType::fromType<Font>() && !font.value<Font>().isNull()) {
            const Font f = font.value<Font>();
            // Rounding goes outward on both sides: an ascender of 11.2 and a descender of -2.7
            // give 12 + 3 = 15. lineFacts computes its least height the same way, and
            // closeFrameReach relies on the two agreeing.
            const qreal descent = std::floor(f.descender());
            const qreal ascent = std::ceil(f.ascender());
            height = float((ascent > 0 ? ascent : 0) - (descent > 0 ? 0 : descent));
        }
        tallest = std::max(tallest, height);
    });
    return tallest;
}

void TextArea::resizeIfNeededAndKeepOrigin(bool keepOrigin)
{
    if (m_isLoading)
        return;
    if (textFlow() != FlowResizeGraphic) {
        // Only the record changes, and it is measured when read.
        if (!m_requiredSizeIsSet)
            m_realSizeIsStale = true;
        return;
    }
    const QRectF b = m_bounds;
    const bool wraps = autoWrap();
    const QSizeF s = requiredSize(wraps ? float(b.width()) : kUnwrappedWidth);
    // Both sides must be within the tolerance to stop here; the bounds then stay put and the
    // graphic is not told, though m_realSize is already renewed.
    if (std::abs(s.width() - b.width()) < kResizeTolerance && std::abs(s.height() - b.height()) < kResizeTolerance)
        return;
    qreal x = b.x();
    const qreal width = wraps ? b.width() : s.width();
    // Holds the right edge: bounds at 100, 80 wide, shrinking to 60 move to x = 120.
    if (!wraps && isRightToLeft())
        x = b.x() + b.width() - s.width();
    // With keepOrigin the alignment decides which point holds: the same 80 to 60 gives x = 110
    // when centred and 120 when right-aligned. The top edge stays in every case.
    if (keepOrigin) {
        switch (horizontalAlignment()) {
        case AlignCenter: x = b.x() + b.width() / 2 - width / 2; break;
        case AlignRight: x = b.x() + b.width() - width; break;
        default: break;
        }
    }
    m_bounds = archivePrecisionRect(QRectF(x, b.y(), width, s.height()));
    // While the graphic follows the new size, every size it asks for is the one just stored.
    const Ref<TextArea> self(this);
    // The flag also makes setBounds store new bounds without marking the size stale.
    m_requiredSizeIsSet = true;
    // Declared after self, so it is destroyed first and clears the flag while the text area is
    // still held.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_requiredSizeIsSet};
    if (Graphic* graphic = solidGraphic())
        graphic->textAreaDidChangeSize(this);
}

void TextArea::setIsLoading(bool loading)
{
    // The flag must be cleared before the resize, which returns at once while it is set.
    m_isLoading = loading;
    if (!loading)
        resizeIfNeeded();
}

// The bidi level read at the last index decides, and any nonzero level counts. The answer is
// remembered, so a text that has been emptied keeps the direction it last had.
bool TextArea::isRightToLeft()
{
    if (contentsLength() == 0)
        return m_wasRightToLeft;
    KMTextStorage* text = m_contents.get();
    const qsizetype last = text->length() - 1;
    if (!text->layoutManagers().isEmpty()) {
        m_wasRightToLeft = text->layoutManagers().first()->intAttribute(NSGlyphAttributeBidiLevel, last) != 0;
        return m_wasRightToLeft;
    }
    // With no layout manager attached, a pooled one is borrowed. The level is read before the
    // release, which detaches the manager from the text.
    Ref<TextLayoutManager> manager = getLayoutManager();
    text->addLayoutManager(manager.get());
    manager->numberOfGlyphs();
    m_wasRightToLeft = manager->intAttribute(NSGlyphAttributeBidiLevel, last) != 0;
    releaseLayoutManager(std::move(manager));
    return m_wasRightToLeft;
}
