// The text area's layout-manager pool and the rectangles derived from its bounds.
#include "text/TextArea.h"

#include "graphics/Graphic.h"
#include "geometry/ArchivePrecision.h"

#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <QRawFont>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

namespace TextAreaPoolDetail {

// Guards the free list and nothing else; constant-initialized, so ready before any use.
std::mutex poolMutex;
// Idle layout managers, made on first use and never freed; it grows to the largest number of
// layout managers in use at once.
std::vector<Ref<TextLayoutManager>>* freeList = nullptr;
std::atomic<TextArea::LayoutManagerFactory> layoutManagerFactory{nullptr};

} // namespace TextAreaPoolDetail

using namespace TextAreaPoolDetail;

namespace TextAreaReachDetail {

// What bounds a line in a font: the natural height of a line of it (ascent, descent and
// leading, as the layout adds them), the least height of a text in it, the Latin-1 characters
// its own face draws (any other one may be drawn by a fallback face of another height) and
// how far the layout advances past each of them, and its em (the size its glyphs are drawn at).
struct FontLineFacts {
    Font font;
    qreal natural = 0;
    qreal least = 0;
    qreal em = 0;
    std::bitset<256> drawn;
    std::array<qreal, 256> advance{};
};

// The layout takes a line's height from the faces that draw its glyphs and the leading that
// goes with them; a little more per line than they give covers their fixed-point rounding.
constexpr qreal kLineHeightSlack = 0.5; // points
// What the archive's rounding of the measured sizes and rectangles may add.
constexpr qreal kReachSlack = 1; // points
constexpr qreal kReachRelativeSlack = 1e-6; // of the coordinates: several steps of a float
// Fonts whose facts are kept, per thread: a drawing uses a few.
constexpr std::size_t kKeptFontFacts = 8;
// A word is laid out at most this much wider than its characters' advances add up to: pair
// kerning and the fixed-point positions move each character by a little (of the em, and in
// points), and the line breaker counts the overhang of a word's last glyph past its advance.
constexpr qreal kKerningPerCharacter = 0.05; // em
constexpr qreal kRoundingPerCharacter = 0.1; // points
constexpr qreal kLastGlyphOverhang = 0.5;    // em
// A width narrower than the layout's by this covers the float rounding of the container.
constexpr qreal kLineWidthSlack = 0.01; // points

const FontLineFacts& lineFacts(const Font& font)
{
    thread_local std::vector<FontLineFacts> kept;
    thread_local std::size_t next = 0;
    for (const FontLineFacts& facts : kept)
        if (facts.font == font)
            return facts;
    FontLineFacts facts;
    facts.font = font;
    // Latin and common characters are laid out in the face the font resolves to for them.
    const QRawFont raw = QRawFont::fromFont(font.qFont(), QFontDatabase::Latin);
    if (raw.isValid()) {
        QString latin;
        for (char32_t c = 0x20; c < 0x100; ++c) {
            facts.drawn[c] = raw.supportsCharacter(c);
            latin.append(QChar(char16_t(c)));
        }
        facts.natural = std::max(raw.ascent() + raw.descent() + std::max<qreal>(0, raw.leading()), font.defaultLineHeight());
        facts.em = raw.pixelSize();
        // The greater of the design and the hinted advance, whichever the layout takes.
        const QList<quint32> glyphs = raw.glyphIndexesForString(latin);
        const QList<QPointF> design = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        const QList<QPointF> hinted = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < design.size() && i < hinted.size(); ++i)
            facts.advance[std::size_t(0x20 + i)] = std::max({qreal(0), design[i].x(), hinted[i].x()});
    }
    facts.least = std::max<qreal>(0, std::ceil(font.ascender())) - std::floor(std::min<qreal>(0, font.descender()));
    if (kept.size() < kKeptFontFacts) {
        kept.push_back(std::move(facts));
        return kept.back();
    }
    next = (next + 1) % kKeptFontFacts;
    kept[next] = std::move(facts);
    return kept[next];
}

// Characters that only take glyphs: no controls, tabs, soft hyphens or marks.
bool isPlainLatinCharacter(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x100 && c != 0xAD);
}

// Letters and digits: between two of them a single space is always a place a line may break
// (no rule of line breaking holds them together across it), and a word of them is broken
// elsewhere only when it does not fit a line.
bool isWordCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
        || (c >= 0xC0 && c < 0x100 && c != 0xD7 && c != 0xF7);
}

// The attributes that leave a line's height as its fonts make it; the commonest first (a
// text's runs mostly hold a font and a paragraph style only).
enum LineAttribute { FontAttribute, ParagraphStyleAttribute, KernAttribute, OtherLineAttribute, NotALineAttribute };
LineAttribute lineAttributeNamed(const QString& name)
{
    static const QString* const names[] = {&NSFontAttributeName, &NSParagraphStyleAttributeName, &NSKernAttributeName,
                                           &NSForegroundColorAttributeName, &NSBackgroundColorAttributeName,
                                           &NSUnderlineStyleAttributeName, &NSUnderlineColorAttributeName,
                                           &NSStrikethroughStyleAttributeName, &NSStrikethroughColorAttributeName,
                                           &NSStrokeWidthAttributeName, &NSStrokeColorAttributeName, &NSLinkAttributeName,
                                           &NSLigatureAttributeName, &NSToolTipAttributeName};
    const auto found = std::find_if(std::begin(names), std::end(names), [&name](const QString* known) { return *known == name; });
    if (found == std::end(names))
        return NotALineAttribute;
    return LineAttribute(std::min<std::ptrdiff_t>(found - std::begin(names), OtherLineAttribute));
}

// The value of a run's attribute as the type it is read as, read in place; null when it holds
// another.
template <typename T>
const T* valueAs(const QVariant* value)
{
    return value && value->metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value->constData()) : nullptr;
}

// How far past its bounds a text laid out in a container of max may reach: what the measure
// reports (real size, used rectangle) stays within that container and the padding around it,
// and textBoundsFor places the text at most that far past the bounds on either side.
QSizeF containerReach(QSizeF max, qreal pad, qreal verticalPadding)
{
    return {max.width() + 2 * pad, max.height() + 2 * verticalPadding};
}

} // namespace TextAreaReachDetail

// ---- Layout-manager pool ----------------------------------------------------------------------

Ref<TextLayoutManager> TextArea::getLayoutManager()
{
    {
        const std::lock_guard<std::mutex> lock(poolMutex);
        if (!freeList)
            freeList = new std::vector<Ref<TextLayoutManager>>();
        if (!freeList->empty()) {
            Ref<TextLayoutManager> manager = std::move(freeList->back());
            freeList->pop_back();
            return manager;
        }
    }
    const LayoutManagerFactory factory = layoutManagerFactory.load(std::memory_order_acquire);
    Ref<TextLayoutManager> manager = factory ? factory() : Ref<TextLayoutManager>();
    if (!manager)
        manager = makeRef<TextLayoutManager>();
    manager->setBackgroundLayoutEnabled(false);
    manager->setUsesScreenFonts(false);
    if (manager->textContainers().isEmpty()) {
        Ref<TextContainer> container = makeRef<TextContainer>(QSizeF(kPooledContainerSide, kPooledContainerSide));
        container->setWidthTracksTextView(false);
        container->setHeightTracksTextView(false);
        manager->addTextContainer(container);
    }
    return manager;
}

void TextArea::releaseLayoutManager(Ref<TextLayoutManager> manager)
{
    if (!manager)
        return;
    if (TextStorage* text = manager->textStorage())
        text->removeLayoutManager(manager.get());
    const std::lock_guard<std::mutex> lock(poolMutex);
    if (!freeList)
        freeList = new std::vector<Ref<TextLayoutManager>>();
    freeList->push_back(std::move(manager));
}

void TextArea::setLayoutManagerClass(LayoutManagerFactory factory)
{
    layoutManagerFactory.store(factory, std::memory_order_release);
}

qsizetype TextArea::pooledLayoutManagerCount()
{
    const std::lock_guard<std::mutex> lock(poolMutex);
    return freeList ? qsizetype(freeList->size()) : 0;
}

// ---- Geometry ---------------------------------------------------------------------------------

void TextArea::setBounds(const QRectF& bounds)
{
    const QRectF stored = archivePrecisionRect(bounds);
    const bool sizeChanged = std::abs(stored.width() - m_bounds.width()) > kSizeChangeTolerance
        || std::abs(stored.height() - m_bounds.height()) > kSizeChangeTolerance;
    m_bounds = stored;
    if (m_isLoading || m_requiredSizeIsSet)
        return;
    if (sizeChanged)
        m_realSizeIsStale = true;
}

QRectF TextArea::textBounds()
{
    refreshStaleRealSize();
    TextBoundsInputs inputs;
    inputs.bounds = m_bounds;
    inputs.realSize = m_realSize;
    inputs.usedRect = m_actualRectUsed;
    inputs.textFlow = textFlow();
    inputs.placement = inputs.textFlow == FlowResizeGraphic ? 1 : textPlacement();
    inputs.autoWrap = autoWrap();
    inputs.alignment = horizontalAlignment();
    inputs.pad = paddingAroundTextInPixels();
    inputs.vpad = verticalPadding();
    const QRectF result = textBoundsFor(inputs);
    if (m_actualRectUsed.height() == 0)
        m_actualRectUsed = inputs.usedRect;
    return result;
}

QRectF TextArea::textBoundsFor(TextBoundsInputs& in)
{
    if (in.usedRect.height() == 0)
        in.usedRect = QRectF(0, 0, in.realSize.width(), in.realSize.height());
    const QRectF b = in.bounds;
    const QRectF u = in.usedRect;
    const QSizeF r = in.realSize;
    qreal x = b.x(), y = b.y(), w = b.width(), h = b.height();
    switch (in.placement) {
    case 1:
        y = b.y() + b.height() / 2 - (u.height() / 2 + u.y());
        h = r.height();
        break;
    case 2:
        y = b.y() + b.height() - (u.height() + u.y());
        h = r.height();
        break;
    case 0:
        if (r.height() > b.height())
            h = r.height();
        break;
    default:
        break;
    }
    if (!in.autoWrap && in.textFlow != FlowResizeGraphic && r.width() > b.width()) {
        w = r.width();
        switch (in.alignment) {
        case AlignCenter: x = b.x() - std::floor((r.width() - b.width()) / 2); break;
        case AlignRight: x = b.x() - (r.width() - b.width()); break;
        default: break;
        }
    }
    return archivePrecisionRect(QRectF(x + in.pad, y, w - 2 * in.pad, h - 2 * in.vpad));
}

bool TextArea::laidOutHeightBounds(qreal maxWidth, qreal* usedHeight, qreal* leastHeight) const
{
    using namespace TextAreaReachDetail;
    const TextStorage* text = activeContents();
    if (!text || text->length() == 0)
        return false;
    // Every line holds at least one character of its paragraph (an empty paragraph takes one
    // line), a hyphenated one at most as many lines again for the hyphens put in, and a final
    // separator opens one more line. Without hyphenation a line that starts in a word fitting
    // the narrowest line of the text holds the rest of it: such a word takes one line, any
    // other word a line per character at most.
    const QString& string = text->string();
    qsizetype lines = 0;
    qsizetype paragraphs = 0;
    qsizetype content = 0;
    // A word as wide as width at most, of count characters; a count of 0 ends a paragraph.
    struct Word {
        qreal width = 0;
        qsizetype count = 0;
    };
    QVarLengthArray<Word, 16> words;
    Word word;
    qreal wordEm = 0;
    const auto endWord = [&] {
        if (word.count == 0)
            return;
        word.width += kLastGlyphOverhang * wordEm;
        words.append(word);
        word = Word();
        wordEm = 0;
    };
    const qreal container =
        std::min<qreal>(float(m_bounds.width()) - 2 * float(paddingAroundTextInPixels()), maxWidth);
    qreal narrowest = std::numeric_limits<qreal>::infinity();

    bool bounded = true;
    bool hyphenates = m_hyphenationFactor > 0;
    qreal line = 0;
    qreal spacing = 0;
    qreal least = kMinimumLineHeight;
    // The run's font and paragraph style are read where the walk over its names finds them.
    const auto walkRun = [&](const TextAttributes& attributes, NSRange run, bool* stop) {
        bool kerned = false;
        const QVariant* fontValue = nullptr;
        const QVariant* styleValue = nullptr;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            switch (lineAttributeNamed(it.key())) {
            case NotALineAttribute:
                bounded = false;
                *stop = true;
                return;
            case FontAttribute: fontValue = &it.value(); break;
            case ParagraphStyleAttribute: styleValue = &it.value(); break;
            case KernAttribute: kerned = true; break;
            case OtherLineAttribute: break;
            }
        }
        const Font* font = valueAs<Font>(fontValue);
        const FontLineFacts& facts = font && !font->isNull() ? lineFacts(*font) : lineFacts(defaultTextFont());
        const qreal kern = kerned ? std::max(0.0, numberAttribute(attributes, NSKernAttributeName)) : 0;
        const qreal perCharacter = kern + kRoundingPerCharacter + kKerningPerCharacter * facts.em;
        for (qsizetype i = run.location; i < run.end(); ++i) {
            const char16_t c = string[i].unicode();
            if (!isPlainLatinCharacter(c)) {
                if (isParagraphSeparatorAt(string, i)) {
                    lines += std::max<qsizetype>(1, content);
                    ++paragraphs;
                    content = 0;
                    endWord();
                    words.append(Word());
                    continue;
                }
                if (c == u'\r' && i + 1 < string.size() && string[i + 1] == QLatin1Char('\n'))
                    continue; // the separator is the pair
                bounded = false;
                *stop = true;
                return;
            }
            if (c < facts.drawn.size() && !facts.drawn[c]) {
                bounded = false;
                *stop = true;
                return;
            }
            ++content;
            if (c == u' ' && i > 0 && i + 1 < string.size() && isWordCharacter(string[i - 1].unicode())
                && isWordCharacter(string[i + 1].unicode())) {
                endWord();
                continue;
            }
            word.width += facts.advance[c] + perCharacter;
            ++word.count;
            wordEm = std::max(wordEm, facts.em);
        }
        const ParagraphStyle* read = valueAs<ParagraphStyle>(styleValue);
        const ParagraphStyle& style = read ? *read : ParagraphStyle::defaultParagraphStyle();
        hyphenates = hyphenates || style.hyphenationFactor() > 0;
        line = std::max(line, TextLayoutManager::lineHeightFor(style, facts.natural + kLineHeightSlack) + style.lineSpacing());
        spacing = std::max(spacing, style.paragraphSpacing() + style.paragraphSpacingBefore());
        least = std::max(least, facts.least);
        // The layout's line width for the paragraphs the style may end up covering.
        const qreal right = style.tailIndent() > 0 ? style.tailIndent() : std::max<qreal>(0, container) + style.tailIndent();
        narrowest = std::min(narrowest, std::max<qreal>(1, right - std::max(style.firstLineHeadIndent(), style.headIndent())));
    };
    // Handed on by one reference, the walk fits the call's own storage: no copy of it is made.
    text->enumerateAttributesInRange({0, text->length()},
                                     [&walkRun](const TextAttributes& attributes, NSRange run, bool* stop) { walkRun(attributes, run, stop); });
    if (!bounded || line <= 0)
        return false;
    lines += std::max<qsizetype>(1, content);
    ++paragraphs;
    endWord();
    if (!hyphenates) {
        qsizetype wordLines = 0;
        qsizetype inParagraph = 0;
        for (const Word& w : words) {
            if (w.count == 0) {
                wordLines += std::max<qsizetype>(1, inParagraph);
                inParagraph = 0;
                continue;
            }
            inParagraph += w.width <= narrowest - kLineWidthSlack ? 1 : w.count;
        }
        wordLines += std::max<qsizetype>(1, inParagraph);
        lines = std::min(lines, wordLines);
    }
    *usedHeight = qreal(hyphenates ? 2 * lines : lines) * line + qreal(paragraphs) * spacing;
    *leastHeight = least;
    return std::isfinite(*usedHeight);
}

QRectF TextArea::frameReach()
{
    using namespace TextAreaReachDetail;
    if (!isMeasureStale())
        return frame();
    const QSizeF reach = containerReach(maxSize(), paddingAroundTextInPixels(), verticalPadding());
    // A text whose first line would not fit the container is measured in a taller one: one
    // that needed it before is measured now.
    if (m_realSize.width() > reach.width() || m_realSize.height() > reach.height())
        return frame();
    QRectF r = m_bounds.adjusted(0, -reach.height(), 0, reach.height());
    if (!autoWrap() || textFlow() == FlowResizeGraphic)
        r.adjust(-reach.width(), 0, reach.width(), 0);
    return frameWithRect(r);
}

QRectF TextArea::closeFrameReach(bool* onLargerCanvas)
{
    using namespace TextAreaReachDetail;
    if (onLargerCanvas)
        *onLargerCanvas = false;
    // A text that fits its graphic to itself moves the bounds its measure places it by, and one
    // that does not wrap may run past them to either side: for those the container's bound
    // stands.
    if (!isMeasureStale() || textFlow() == FlowResizeGraphic || !autoWrap())
        return frameReach();
    const qreal pad = paddingAroundTextInPixels();
    const qreal vpad = verticalPadding();
    const QSizeF max = maxSize();
    const QSizeF reach = containerReach(max, pad, vpad);
    if (m_realSize.width() > reach.width() || m_realSize.height() > reach.height())
        return frame();
    qreal used = 0;
    qreal least = 0;
    if (!laidOutHeightBounds(max.width(), &used, &least))
        return frameWithRect(m_bounds.adjusted(0, -reach.height(), 0, reach.height()));
    // What textBoundsFor makes of a measure within the bounds: the text's height is the used
    // height rounded up or the least height, placed by the used rectangle (or, when that is
    // empty, by the padded size); a padding larger than the bounds turns the rectangle over,
    // which only a text placed at the top (the rectangle starts at the bounds) can be.
    // The used rectangle is empty only when the used height is about one point, which leaves
    // the least height (or two points) for the text.
    const QRectF b = m_bounds;
    const qreal height = std::max(least, used + 1);
    const qreal paddedWhenEmpty = std::max<qreal>(least, 2) + 2 * vpad;
    qreal top = std::min(b.top(), b.bottom() - 2 * vpad);
    qreal bottom = b.bottom();
    switch (textPlacement()) {
    case 0:
        bottom = std::max(bottom, b.top() + height);
        break;
    case 1:
        top = std::min(top, b.center().y() - std::max(used, paddedWhenEmpty) / 2);
        bottom = std::max(bottom, b.center().y() + std::max(least, used / 2 + 1));
        break;
    case 2:
        top = std::min(top, b.bottom() - std::max(used, paddedWhenEmpty));
        bottom = std::max(bottom, b.bottom() + std::max<qreal>(least, 1));
        break;
    default:
        break;
    }
    const qreal left = std::min(b.left(), b.right() - pad);
    const qreal right = std::max(b.right(), b.left() + pad);
    // Far from the origin the rounding of the stored rectangles grows with the coordinates.
    const qreal slack = kReachSlack + (std::abs(left) + std::abs(right) + std::abs(top) + std::abs(bottom)) * kReachRelativeSlack;
    // Lines no wider than the text's bounds, in any number: a larger canvas (a taller container)
    // lays the text out in no more of them.
    if (onLargerCanvas)
        *onLargerCanvas = true;
    return frameWithRect(QRectF(left - slack, top - slack, right - left + 2 * slack, bottom - top + 2 * slack));
}

QRectF TextArea::usedTextBounds()
{
    refreshStaleRealSize();
    const QRectF b = m_bounds;
    const QSizeF r = m_realSize;
    qreal y = b.y();
    switch (textPlacement()) {
    case 1: y = b.y() + b.height() / 2 - r.height() / 2; break;
    case 2: y = b.y() + b.height() - r.height(); break;
    default: break;
    }
    qreal x = b.x();
    switch (horizontalAlignment()) {
    case AlignCenter: x = b.x() + b.width() / 2 - r.width() / 2; break;
    case AlignRight: x = b.x() + b.width() - r.width(); break;
    default: break;
    }
    return archivePrecisionRect(QRectF(x, y, r.width(), r.height()));
}

QRectF TextArea::frameWithRect(const QRectF& rect) const
{
    const Graphic* graphic = solidGraphic();
    if (!graphic)
        return rect;
    return rotatedFrame(rect, graphic->center(), graphic->totalTextRotation());
}

QRectF TextArea::rotatedFrame(const QRectF& rect, QPointF centre, float degrees)
{
    if (degrees == 0)
        return rect;
    const qreal a = qreal(degrees) * std::numbers::pi / 180;
    const qreal c = std::cos(a), s = std::sin(a);
    const QPointF d = rect.center() - centre;
    const QPointF turned = centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
    const qreal w = std::abs(c) * rect.width() + std::abs(s) * rect.height();
    const qreal h = std::abs(s) * rect.width() + std::abs(c) * rect.height();
    return archivePrecisionRect(QRectF(turned.x() - w / 2, turned.y() - h / 2, w, h));
}
