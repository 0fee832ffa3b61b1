#include "AppKit/TextLayoutManager.h"

#include "AppKit/Color.h"
#include "AppKit/Hyphenator.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <optional>

// One laid-out line, in coordinates relative to its paragraph's top and the padded left edge.
struct TextLayoutManager::Line {
    qsizetype start = 0;  // first character, relative to the paragraph
    qsizetype length = 0; // characters, the paragraph separator included on the last line
    qreal top = 0;        // fragment top
    qreal height = 0;     // fragment height: used height plus spacing
    qreal usedTop = 0;
    qreal usedHeight = 0;
    qreal usedX = 0;      // container x of the used rectangle (padding included)
    qreal usedWidth = 0;
    qreal baseline = 0;
    int qtLine = -1;      // line of layout; -1 for a synthetic line
    // The layout that holds the line: the whole paragraph's, or, after an edit, the one laid out
    // for the stretch of lines the edit changed. layoutBase is the paragraph's layout position
    // of the layout's first position.
    std::shared_ptr<QTextLayout> layout;
    int layoutBase = 0;

    QTextLine qt() const { return layout->lineAt(qtLine); }
};

struct TextLayoutManager::Paragraph {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype separatorLength = 0;
    bool needsSplit = false;
    bool valid = false;
    qreal top = 0;
    qreal height = 0;
    // What the lines were laid out with: a change of either lays the paragraph out anew.
    ParagraphStyle style;
    float hyphenationFactor = 0;
    // Edits since the lines were laid out, as one: the characters [from, to) (relative, after the
    // edits) replaced what were [from, to - delta) when the lines were made.
    struct Edit {
        qsizetype from;
        qsizetype to;
        qsizetype delta;
    };
    std::optional<Edit> edit;
    // Where the last layout changed what is drawn, relative to the paragraph's top; all of it
    // when changedAll is set.
    bool changedAll = true;
    qreal changedTop = 0;
    qreal changedBottom = 0;
    std::vector<qsizetype> hyphens;       // characters before which a soft hyphen was inserted
    std::vector<qsizetype> hyphenLayout;  // the soft hyphens' positions in the layout text
    std::vector<Line> lines;
    struct Attachment {
        qsizetype index; // relative character index
        Ref<TextAttachment> attachment;
        QSizeF size;
        QPointF offset;
    };
    std::vector<Attachment> attachments;
    // Runs drawn above or below the baseline, which lines must make room for.
    struct Raised {
        qsizetype from; // relative characters [from, to)
        qsizetype to;
        qreal ascent;   // room needed above and below the baseline, points
        qreal descent;
    };
    std::vector<Raised> raised;
    bool hasRightToLeft = false; // any right-to-left character

    qsizetype end() const { return start + length; }
    qsizetype contentLength() const { return length - separatorLength; }
    int toLayout(qsizetype c) const
    {
        return int(c + (std::upper_bound(hyphens.begin(), hyphens.end(), c) - hyphens.begin()));
    }
    qsizetype toCharacter(int l) const
    {
        return l - (std::lower_bound(hyphenLayout.begin(), hyphenLayout.end(), qsizetype(l)) - hyphenLayout.begin());
    }
};

namespace LayoutManagerDetail {

// Saves the painter's state for a scope and restores it however the scope is left (an attachment
// may fail while it draws).
class PainterStateScope {
public:
    explicit PainterStateScope(QPainter* painter) : m_painter(painter) { m_painter->save(); }
    ~PainterStateScope() { m_painter->restore(); }
    PainterStateScope(const PainterStateScope&) = delete;
    PainterStateScope& operator=(const PainterStateScope&) = delete;

private:
    QPainter* m_painter;
};

constexpr qreal kFallbackTabInterval = 28.0;     // points, past the last stop when none is set
constexpr qreal kSuperscriptStep = 0.4;          // ems raised per superscript level
constexpr qreal kShadowFitEpsilon = 0.01;        // points of tolerance when lines meet the bottom
constexpr int kShadowBlurSteps = 4;              // translucent copies that soften a blurred shadow
// The shaper keeps ligatures whenever letters are not spaced; the least spacing it represents
// (1/64 point per character, invisible) is what turns them off.
constexpr qreal kNoLigatureSpacing = 1.0 / 64;
constexpr char16_t kSoftHyphen = 0x00AD;
// Stands for an attachment in the laid-out text: QTextLayout gives U+FFFC no width of its own,
// while a private-use character takes the width its format asks for.
constexpr char16_t kAttachmentPlaceholder = 0xE000;

// Colours as the painter takes them.
QColor colorValue(const QVariant& v, const QColor& fallback)
{
    if (v.metaType() == QMetaType::fromType<QColor>() && v.value<QColor>().isValid())
        return v.value<QColor>();
    const std::optional<Color> color = colorAttribute(v);
    return color ? color->toQColor() : fallback;
}

// How far a run's baseline is raised (points, up positive): the explicit offset plus the
// superscript levels in steps of the font size.
qreal baselineRaise(const TextAttributes& attributes, const Font& font)
{
    return numberAttribute(attributes, NSBaselineOffsetAttributeName)
        + numberAttribute(attributes, NSSuperscriptAttributeName) * kSuperscriptStep * font.pointSize();
}

// The outlines of the glyphs a line draws for layout positions [from, from + length), in the
// layout's coordinates, raised and slanted as the run asks. The slant leans the glyphs about
// the line's baseline: positive obliqueness leans the tops to the right.
QPainterPath glyphOutlines(const QTextLine& line, int from, int length, qreal baseline, qreal raise,
                           qreal obliqueness)
{
    QPainterPath path;
    for (const QGlyphRun& glyphRun : line.glyphRuns(from, length)) {
        const QRawFont font = glyphRun.rawFont();
        const QList<quint32> indexes = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            path.addPath(font.pathForGlyph(indexes[i]).translated(positions[i]));
    }
    const QTransform slant(1, 0, -obliqueness, 1, obliqueness * baseline, -raise);
    return slant.map(path);
}

Ref<TextAttachment> attachmentValue(const TextAttributes& attributes)
{
    const QVariant v = attributes.value(NSAttachmentAttributeName);
    if (v.metaType() == QMetaType::fromType<Ref<TextAttachment>>())
        return v.value<Ref<TextAttachment>>();
    return {};
}

Qt::Alignment qtAlignment(NSTextAlignment alignment)
{
    switch (alignment) {
    case NSLeftTextAlignment: return Qt::AlignLeft | Qt::AlignAbsolute;
    case NSRightTextAlignment: return Qt::AlignRight | Qt::AlignAbsolute;
    case NSCenterTextAlignment: return Qt::AlignHCenter;
    case NSJustifiedTextAlignment: return Qt::AlignJustify;
    case NSNaturalTextAlignment: break;
    }
    return Qt::AlignLeft; // the leading edge
}

QTextOption::Tab qtTab(const TextTab& tab)
{
    switch (tab.tabStopType()) {
    case NSRightTabStopType: return QTextOption::Tab(tab.location(), QTextOption::RightTab);
    case NSCenterTabStopType: return QTextOption::Tab(tab.location(), QTextOption::CenterTab);
    case NSDecimalTabStopType: return QTextOption::Tab(tab.location(), QTextOption::DelimiterTab, QLatin1Char('.'));
    case NSLeftTabStopType: break;
    }
    return QTextOption::Tab(tab.location(), QTextOption::LeftTab);
}

// Paragraphs mostly share their tab stops: the last ones converted are kept.
QList<QTextOption::Tab> qtTabs(const QList<TextTab>& stops)
{
    thread_local QList<TextTab> lastStops;
    thread_local QList<QTextOption::Tab> lastTabs;
    if (stops != lastStops) {
        lastTabs.clear();
        lastTabs.reserve(stops.size());
        for (const TextTab& tab : stops)
            lastTabs.append(qtTab(tab));
        lastStops = stops;
    }
    return lastTabs;
}

QTextCharFormat charFormat(const TextAttributes& attributes, QSizeF attachmentSize, bool isAttachment)
{
    QTextCharFormat format;
    const Font font = fontAttribute(attributes);
    QFont qfont = font.qFont();
    const double kern = numberAttribute(attributes, NSKernAttributeName);
    if (kern != 0)
        qfont.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    else if (numberAttribute(attributes, NSLigatureAttributeName, 1) == 0)
        qfont.setLetterSpacing(QFont::AbsoluteSpacing, kNoLigatureSpacing);
    const double expansion = numberAttribute(attributes, NSExpansionAttributeName);
    if (expansion != 0)
        qfont.setStretch(std::clamp(int(std::lround(100 * std::exp(expansion))), 1, 4000));
    if (isAttachment) {
        // The replacement character stands in for the attachment: as wide as its cell, and
        // not drawn (the cell draws itself).
        const qreal advance = font.advancementForCharacter(kAttachmentPlaceholder);
        qfont.setLetterSpacing(QFont::AbsoluteSpacing, attachmentSize.width() - advance);
        format.setForeground(Qt::transparent);
        format.setFont(qfont, QTextCharFormat::FontPropertiesAll);
        return format;
    }
    format.setFont(qfont, QTextCharFormat::FontPropertiesAll);
    const QColor foreground = colorValue(attributes.value(NSForegroundColorAttributeName), Qt::black);
    const double stroke = numberAttribute(attributes, NSStrokeWidthAttributeName);
    if (stroke != 0) {
        // Percent of the font size; positive outlines only, negative outlines and fills.
        const QColor strokeColor = colorValue(attributes.value(NSStrokeColorAttributeName), foreground);
        format.setTextOutline(QPen(strokeColor, std::abs(stroke) * font.pointSize() / 100.0));
        format.setForeground(stroke > 0 ? QBrush(Qt::transparent) : QBrush(foreground));
    } else {
        format.setForeground(foreground);
    }
    if (numberAttribute(attributes, NSObliquenessAttributeName) != 0) {
        // Slanted glyphs are drawn from their outlines (the layout draws them upright).
        format.setForeground(Qt::transparent);
        format.setTextOutline(Qt::NoPen);
        return format;
    }
    // The layout takes the offset as a percentage of the font's line height.
    const qreal raise = baselineRaise(attributes, font);
    const qreal height = QFontMetricsF(qfont).height();
    if (raise != 0 && height > 0)
        format.setBaselineOffset(100.0 * raise / height);
    return format;
}

// Characters that are, or open, right-to-left text.
bool isRightToLeftCharacter(QChar c)
{
    if (c.unicode() < 0x0590) // no right-to-left script or mark comes earlier
        return false;
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI;
}

// A run whose format would only repeat the layout's own font in black: such runs take the
// layout's font (set to the paragraph's base font) and no format of their own, which spares
// building a font and a format per run. Drawing sets a black pen for them.
bool isPlainRun(const TextAttributes& attributes, const Font& font, const Font& baseFont, qreal raise)
{
    return raise == 0 && font == baseFont && numberAttribute(attributes, NSKernAttributeName) == 0
        && numberAttribute(attributes, NSLigatureAttributeName, 1) != 0
        && numberAttribute(attributes, NSExpansionAttributeName) == 0
        && numberAttribute(attributes, NSStrokeWidthAttributeName) == 0
        && numberAttribute(attributes, NSObliquenessAttributeName) == 0
        && colorValue(attributes.value(NSForegroundColorAttributeName), Qt::black) == QColor(Qt::black);
}

// Runs that hold a font and a paragraph style and nothing else, the common case, are told
// apart without looking each attribute up.
bool holdsOnlyFontAndStyle(const TextAttributes& attributes)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        if (it.key() != NSFontAttributeName && it.key() != NSParagraphStyleAttributeName)
            return false;
    return true;
}

void drawDecoration(QPainter* painter, const QLineF& line, int style, qreal thickness, const QColor& color)
{
    const int pattern = style & kUnderlinePatternMask;
    Qt::PenStyle penStyle = Qt::SolidLine;
    switch (pattern) {
    case NSUnderlinePatternDot: penStyle = Qt::DotLine; break;
    case NSUnderlinePatternDash: penStyle = Qt::DashLine; break;
    case NSUnderlinePatternDashDot: penStyle = Qt::DashDotLine; break;
    case NSUnderlinePatternDashDotDot: penStyle = Qt::DashDotDotLine; break;
    default: break;
    }
    const int kind = style & kUnderlineStyleMask;
    const qreal width = kind == NSUnderlineStyleThick ? 2 * thickness : thickness;
    QPen pen(color, width, penStyle, Qt::FlatCap);
    painter->setPen(pen);
    painter->drawLine(line);
    if (kind == NSUnderlineStyleDouble)
        painter->drawLine(line.translated(0, 2 * thickness));
}

// The horizontal extent of the glyphs drawn for one layout position, from their positions and
// advances (cursor positions are ambiguous where the direction changes). False when none.
bool glyphBox(const QTextLine& line, int position, qreal* left, qreal* right, bool* rightToLeft = nullptr)
{
    bool found = false;
    for (const QGlyphRun& run : line.glyphRuns(position, 1)) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(indexes);
        for (qsizetype k = 0; k < indexes.size() && k < advances.size(); ++k) {
            const qreal a = positions[k].x();
            const qreal b = a + advances[k].x();
            *left = found ? std::min(*left, std::min(a, b)) : std::min(a, b);
            *right = found ? std::max(*right, std::max(a, b)) : std::max(a, b);
            found = true;
        }
        if (rightToLeft)
            *rightToLeft = run.isRightToLeft();
    }
    return found;
}

} // namespace LayoutManagerDetail

TextLayoutManager::TextLayoutManager() = default;

TextLayoutManager::~TextLayoutManager()
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
    for (const Ref<TextContainer>& container : std::as_const(m_containers))
        container->setLayoutManager(nullptr);
}

void TextLayoutManager::setTextStorage(TextStorage* storage)
{
    m_storage = storage;
    invalidateLayout();
}

void TextLayoutManager::replaceTextStorage(TextStorage* storage)
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
    if (storage)
        storage->addLayoutManager(this);
}

void TextLayoutManager::addTextContainer(const Ref<TextContainer>& container)
{
    if (!container || m_containers.contains(container))
        return;
    m_containers.append(container);
    container->setLayoutManager(this);
    invalidateLayout();
}

void TextLayoutManager::removeTextContainerAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_containers.size())
        return;
    m_containers[index]->setLayoutManager(nullptr);
    m_containers.removeAt(index);
    invalidateLayout();
}

void TextLayoutManager::textContainerChangedGeometry(TextContainer*)
{
    m_needsStack = true; // a width change is noticed when layout runs
}

void TextLayoutManager::setHyphenationFactor(float factor)
{
    factor = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
    if (factor == m_hyphenationFactor)
        return;
    m_hyphenationFactor = factor;
    for (auto& p : m_paragraphs)
        p->valid = false;
    m_needsStack = true;
}

void TextLayoutManager::invalidateLayout()
{
    m_changedAll = true;
    m_paragraphs.clear();
    m_needsResplit = true;
    m_needsStack = true;
}

void TextLayoutManager::textStorageEdited(TextStorage*, unsigned, NSRange newCharRange, qsizetype delta, NSRange)
{
    m_needsStack = true;
    if (m_needsResplit || m_paragraphs.empty()) {
        invalidateLayout();
        return;
    }
    if (noteEditWithinParagraph(newCharRange, delta))
        return;
    const qsizetype oldStart = newCharRange.location;
    const qsizetype oldEnd = newCharRange.end() - delta;
    // Paragraphs touching the edited range (touching at an end counts: an edit there may join
    // or split them) are replaced by one region to split again.
    auto first = std::lower_bound(m_paragraphs.begin(), m_paragraphs.end(), oldStart,
                                  [](const auto& p, qsizetype v) { return p->end() < v; });
    auto last = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), oldEnd,
                                 [](qsizetype v, const auto& p) { return v < p->start; });
    if (first >= last) {
        invalidateLayout();
        return;
    }
    const qsizetype regionStart = std::min((*first)->start, oldStart);
    const qsizetype regionEnd = std::max((*(last - 1))->end(), oldEnd) + delta;
    for (auto it = last; it != m_paragraphs.end(); ++it)
        (*it)->start += delta;
    auto region = std::make_unique<Paragraph>();
    region->start = regionStart;
    region->length = regionEnd - regionStart;
    region->needsSplit = true;
    const auto at = m_paragraphs.erase(first, last);
    m_paragraphs.insert(at, std::move(region));
}

bool TextLayoutManager::noteEditWithinParagraph(NSRange newCharRange, qsizetype delta)
{
    const qsizetype oldStart = newCharRange.location;
    const qsizetype oldEnd = newCharRange.end() - delta;
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), oldStart,
                               [](qsizetype v, const auto& p) { return v < p->start; });
    if (it == m_paragraphs.begin())
        return false;
    Paragraph& p = **(it - 1);
    // The paragraphs stay as they are only when the edit kept away from the separator and
    // brought none.
    if (p.needsSplit || oldEnd > p.start + p.contentLength())
        return false;
    const QString& text = m_storage->string();
    for (qsizetype i = newCharRange.location; i < newCharRange.end(); ++i)
        if (isParagraphSeparatorAt(text, i))
            return false;
    p.length += delta;
    for (; it != m_paragraphs.end(); ++it)
        (*it)->start += delta;
    if (!p.valid)
        return true;
    const qsizetype from = oldStart - p.start;
    const qsizetype to = newCharRange.end() - p.start;
    if (!p.edit) {
        p.edit = Paragraph::Edit{from, to, delta};
        return true;
    }
    // The earlier edits carried through this one, and both as one.
    const qsizetype replacedEnd = to - delta;
    const auto carried = [&](qsizetype v) { return v >= replacedEnd ? v + delta : v > from ? to : v; };
    p.edit = Paragraph::Edit{std::min(carried(p.edit->from), from), std::max(carried(p.edit->to), to), p.edit->delta + delta};
    return true;
}

void TextLayoutManager::resplit()
{
    const QString& text = m_storage->string();
    const auto makeParagraphs = [&](qsizetype from, qsizetype to, std::vector<std::unique_ptr<Paragraph>>& out) {
        qsizetype start = from;
        while (start < to) {
            const NSRange r = paragraphRangeForRange(text, {start, 0});
            auto p = std::make_unique<Paragraph>();
            p->start = r.location;
            p->length = r.length;
            if (r.length > 0 && isParagraphSeparatorAt(text, r.end() - 1))
                p->separatorLength = (text[r.end() - 1] == QLatin1Char('\n') && r.length >= 2
                                      && text[r.end() - 2] == QLatin1Char('\r')) ? 2 : 1;
            start = r.end();
            out.push_back(std::move(p));
            if (r.length == 0)
                break;
        }
        return start;
    };
    if (m_needsResplit) {
        m_paragraphs.clear();
        makeParagraphs(0, text.size(), m_paragraphs);
        m_needsResplit = false;
        return;
    }
    std::vector<std::unique_ptr<Paragraph>> result;
    result.reserve(m_paragraphs.size());
    for (auto& p : m_paragraphs) {
        if (!p->needsSplit) {
            result.push_back(std::move(p));
            continue;
        }
        const qsizetype reached = makeParagraphs(p->start, p->end(), result);
        if (reached != p->end() || (p->start > 0 && !isParagraphSeparatorAt(text, p->start - 1))) {
            // The region did not fall on paragraph boundaries: start over.
            m_needsResplit = true;
            resplit();
            return;
        }
    }
    m_paragraphs = std::move(result);
}

namespace LayoutManagerDetail {

// A paragraph at least this long is laid out again only around an edit: the lines from just
// before the edit up to the first line that starts where a line started before, the rest kept.
constexpr qsizetype kEditedParagraphRelayoutLength = 2000; // characters
// Lines laid out past an edit at first (counted in the paragraph's mean line length); a stretch
// that does not meet the old lines within them is laid out again over four times as many.
constexpr qsizetype kEditRelayoutLines = 4;
constexpr qsizetype kLeastEditRelayoutWindow = 200; // characters
// A line of a stretch counts only when this many characters of the stretch follow it: where a
// line breaks depends on what comes after it.
constexpr qsizetype kLineBreakLookahead = 16; // characters

} // namespace LayoutManagerDetail

std::shared_ptr<QTextLayout> TextLayoutManager::makeLayout(Paragraph& p, qsizetype from, qsizetype to, bool whole)
{
    using namespace LayoutManagerDetail;
    const QString& text = m_storage->string();
    const QString content = text.mid(p.start + from, to - from);
    const Font baseFont = fontAttribute(m_storage->attributesAtIndex(p.start));
    const ParagraphStyle& style = p.style;
    const bool rightToLeft = std::any_of(content.begin(), content.end(), isRightToLeftCharacter);
    const bool hasAttachment = content.contains(QChar(NSAttachmentCharacter));
    if (!whole && (rightToLeft || hasAttachment))
        return {}; // a stretch laid out alone would not be laid out as in its paragraph
    std::vector<Paragraph::Raised> raised;
    std::vector<Paragraph::Attachment> attachments;

    if (whole) {
        p.hyphens.clear();
        p.hyphenLayout.clear();
        if (p.hyphenationFactor > 0) {
            for (qsizetype i = 0; i < content.size();) {
                if (!content[i].isLetter()) {
                    ++i;
                    continue;
                }
                qsizetype j = i;
                while (j < content.size() && content[j].isLetter())
                    ++j;
                for (qsizetype point : Hyphenator::hyphenationPoints(content.mid(i, j - i)))
                    p.hyphens.push_back(i + point);
                i = j;
            }
        }
    }
    // Layout positions of the characters laid out; a stretch is laid out as it stands.
    const auto toLayout = [&](qsizetype i) { return whole ? p.toLayout(i) : int(i); };
    QString layoutText = content; // most paragraphs are laid out as they stand
    if (whole && (!p.hyphens.empty() || hasAttachment)) {
        layoutText.clear();
        layoutText.reserve(content.size() + qsizetype(p.hyphens.size()));
        for (qsizetype i = 0, h = 0; i < content.size(); ++i) {
            if (h < qsizetype(p.hyphens.size()) && p.hyphens[h] == i) {
                p.hyphenLayout.push_back(layoutText.size());
                layoutText += QChar(kSoftHyphen);
                ++h;
            }
            layoutText += content[i].unicode() == NSAttachmentCharacter ? QChar(kAttachmentPlaceholder) : content[i];
        }
    }

    QList<QTextLayout::FormatRange> formats;
    if (!content.isEmpty()) {
        m_storage->enumerateAttributesInRange({p.start + from, content.size()}, [&](const TextAttributes& attributes, NSRange run, bool*) {
            const Font font = fontAttribute(attributes);
            if (holdsOnlyFontAndStyle(attributes) && font == baseFont)
                return; // plain
            const Ref<TextAttachment> attachment = attachmentValue(attributes);
            const qsizetype runFrom = run.location - p.start - from;
            const qreal raise = baselineRaise(attributes, font);
            if (raise != 0)
                raised.push_back({runFrom, runFrom + run.length, font.ascender() + raise, -font.descender() - raise});
            if (!attachment && isPlainRun(attributes, font, baseFont, raise))
                return;
            for (qsizetype i = runFrom; i < runFrom + run.length;) {
                // Attachment characters get a format each (their width); others one per run.
                const bool isAttachment = attachment && content[i].unicode() == NSAttachmentCharacter;
                qsizetype j = i + 1;
                if (!isAttachment)
                    while (j < runFrom + run.length && !(attachment && content[j].unicode() == NSAttachmentCharacter))
                        ++j;
                QSizeF size;
                if (isAttachment) {
                    size = attachment->cellSize();
                    attachments.push_back({i, attachment, size, attachment->cellBaselineOffset()});
                }
                QTextLayout::FormatRange range;
                range.start = toLayout(i);
                range.length = (j == content.size() ? int(layoutText.size()) : toLayout(j)) - range.start;
                range.format = charFormat(attributes, size, isAttachment);
                formats.append(range);
                i = j;
            }
        });
    }
    if (!whole && !raised.empty())
        return {};
    if (whole) {
        p.raised = std::move(raised);
        p.attachments = std::move(attachments);
        p.hasRightToLeft = rightToLeft;
    }

    QTextOption option;
    option.setAlignment(qtAlignment(style.alignment()));
    switch (style.baseWritingDirection()) {
    case NSWritingDirectionLeftToRight: option.setTextDirection(Qt::LeftToRight); break;
    case NSWritingDirectionRightToLeft: option.setTextDirection(Qt::RightToLeft); break;
    case NSWritingDirectionNatural: option.setTextDirection(Qt::LayoutDirectionAuto); break;
    }
    switch (style.lineBreakMode()) {
    case NSLineBreakByWordWrapping: option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); break;
    case NSLineBreakByCharWrapping: option.setWrapMode(QTextOption::WrapAnywhere); break;
    default: option.setWrapMode(QTextOption::NoWrap); break;
    }
    option.setTabs(qtTabs(style.tabStops()));
    option.setTabStopDistance(style.defaultTabInterval() > 0 ? style.defaultTabInterval() : kFallbackTabInterval);

    auto layout = std::make_shared<QTextLayout>(layoutText, baseFont.qFont());
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    return layout;
}

std::vector<TextLayoutManager::Line> TextLayoutManager::layOutLines(const Paragraph& p, const std::shared_ptr<QTextLayout>& layout,
                                                                    int layoutBase, qreal top, qreal containerWidth, qreal padding)
{
    const ParagraphStyle& style = p.style;
    const qreal available = std::max<qreal>(0, containerWidth - 2 * padding);
    const qreal right = style.tailIndent() > 0 ? style.tailIndent() : available + style.tailIndent();
    const qreal spacingBefore = p.start > 0 ? style.paragraphSpacingBefore() : 0;
    std::vector<Line> lines;
    qreal y = top;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const bool isFirst = layoutBase == 0 && lines.empty();
        const qreal indent = isFirst ? style.firstLineHeadIndent() : style.headIndent();
        line.setLineWidth(std::max<qreal>(1, right - indent));
        line.setLeadingIncluded(true);
        qreal ascent = line.ascent();
        qreal descent = line.descent();
        const qreal leading = std::max<qreal>(0, line.leading());
        const int lineStart = line.textStart() + layoutBase;
        const int lineEnd = lineStart + line.textLength();
        for (const auto& a : p.attachments) {
            const int l = p.toLayout(a.index);
            if (l >= lineStart && l < lineEnd) {
                ascent = std::max(ascent, a.size.height() + a.offset.y());
                descent = std::max(descent, -a.offset.y());
            }
        }
        for (const auto& r : p.raised) {
            if (p.toLayout(r.to) > lineStart && p.toLayout(r.from) < lineEnd) {
                ascent = std::max(ascent, r.ascent);
                descent = std::max(descent, r.descent);
            }
        }
        const qreal h = lineHeightFor(style, ascent + descent + leading);
        Line info;
        info.qtLine = line.lineNumber();
        info.layout = layout;
        info.layoutBase = layoutBase;
        info.top = y;
        info.usedTop = y + (isFirst ? spacingBefore : 0);
        info.usedHeight = h;
        info.baseline = info.usedTop + h - descent - leading;
        line.setPosition(QPointF(indent, info.baseline - line.ascent()));
        info.height = info.usedTop - info.top + h + style.lineSpacing();
        y = info.top + info.height;
        lines.push_back(std::move(info));
    }
    layout->endLayout();
    // Character ranges, and used rectangles now that alignment is known.
    for (Line& info : lines) {
        const QTextLine line = info.qt();
        info.start = p.toCharacter(line.textStart() + layoutBase);
        const QRectF natural = line.naturalTextRect();
        info.usedX = natural.x();
        info.usedWidth = natural.width() + 2 * padding;
    }
    return lines;
}

qreal TextLayoutManager::lineHeightFor(const ParagraphStyle& style, qreal natural)
{
    qreal h = style.lineHeightMultiple() > 0 ? natural * style.lineHeightMultiple() : natural;
    h = std::max(h, style.minimumLineHeight());
    if (style.maximumLineHeight() > 0)
        h = std::min(h, style.maximumLineHeight());
    return h;
}

void TextLayoutManager::finishLines(Paragraph& p, bool addParagraphSpacing)
{
    for (std::size_t k = 0; k < p.lines.size(); ++k)
        p.lines[k].length = (k + 1 < p.lines.size() ? p.lines[k + 1].start : p.length) - p.lines[k].start;
    if (addParagraphSpacing)
        p.lines.back().height += p.style.paragraphSpacing();
    p.height = p.lines.back().top + p.lines.back().height;
    p.valid = true;
}

void TextLayoutManager::layoutParagraph(Paragraph& p, qreal containerWidth, qreal padding)
{
    const TextAttributes first = m_storage->attributesAtIndex(p.start);
    p.style = paragraphStyleAttribute(first);
    p.hyphenationFactor = p.style.hyphenationFactor() > 0 ? p.style.hyphenationFactor() : m_hyphenationFactor;
    p.edit.reset();
    p.changedAll = true;
    p.lines = layOutLines(p, makeLayout(p, 0, p.contentLength(), true), 0, 0, containerWidth, padding);
    if (p.lines.empty()) { // an empty paragraph still takes a line in its font
        const Font baseFont = fontAttribute(first);
        const qreal h = lineHeightFor(p.style, baseFont.ascender() - baseFont.descender() + baseFont.leading());
        Line info;
        info.usedTop = p.start > 0 ? p.style.paragraphSpacingBefore() : 0;
        info.usedHeight = h;
        info.baseline = info.usedTop + h + baseFont.descender() - baseFont.leading();
        info.height = info.usedTop + h + p.style.lineSpacing();
        info.usedX = p.style.firstLineHeadIndent();
        info.usedWidth = 2 * padding;
        p.lines.push_back(info);
    }
    finishLines(p, true);
}

bool TextLayoutManager::relayoutEdit(Paragraph& p, qreal containerWidth, qreal padding)
{
    using namespace LayoutManagerDetail;
    const Paragraph::Edit edit = *p.edit;
    p.edit.reset();
    const qsizetype content = p.contentLength();
    if (content < kEditedParagraphRelayoutLength || p.lines.size() < 2 || !p.hyphens.empty() || !p.attachments.empty()
        || !p.raised.empty() || p.hasRightToLeft)
        return false;
    const ParagraphStyle style = paragraphStyleAttribute(m_storage->attributesAtIndex(p.start));
    const float factor = style.hyphenationFactor() > 0 ? style.hyphenationFactor() : m_hyphenationFactor;
    if (style != p.style || factor != p.hyphenationFactor || factor > 0)
        return false;

    const std::vector<Line>& old = p.lines;
    // From the line before the edited one: taking characters away may let the edited line's
    // first word move up.
    const auto edited = std::upper_bound(old.begin(), old.end(), edit.from, [](qsizetype v, const Line& l) { return v < l.start; });
    const std::size_t first = std::size_t(std::max<std::ptrdiff_t>(0, (edited - old.begin()) - 2));
    const qsizetype start = old[first].start;
    const qreal top = old[first].top;
    std::vector<Line> made;
    std::size_t resumed = old.size(); // the first old line kept after the made ones
    const qsizetype meanLine = content / qsizetype(old.size());
    for (qsizetype window = std::max(kLeastEditRelayoutWindow, edit.to - start + kEditRelayoutLines * meanLine + kLineBreakLookahead);;
         window *= 4) {
        const qsizetype end = std::min(content, start + window);
        const std::shared_ptr<QTextLayout> layout = makeLayout(p, start, end, false);
        if (!layout)
            return false;
        std::vector<Line> lines = layOutLines(p, layout, int(start), top, containerWidth, padding);
        made.clear();
        bool met = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const qsizetype next = k + 1 < lines.size() ? lines[k + 1].start : end;
            if (end < content && next > end - kLineBreakLookahead)
                break; // the stretch may end too early for this line to break as in the paragraph
            const qsizetype at = lines[k].start;
            if (k > 0 && at >= edit.to) {
                // A line that starts where one started before the edit goes on as before.
                const qsizetype before = at - edit.delta;
                const auto same = std::lower_bound(old.begin() + std::ptrdiff_t(first) + 1, old.end(), before,
                                                   [](const Line& l, qsizetype v) { return l.start < v; });
                if (same != old.end() && same->start == before) {
                    resumed = std::size_t(same - old.begin());
                    met = true;
                    break;
                }
            }
            made.push_back(std::move(lines[k]));
        }
        if (met || end == content)
            break;
    }
    if (made.empty())
        return false;

    const qreal madeBottom = made.back().top + made.back().height;
    const qreal oldHeight = p.height;
    std::vector<Line> lines(std::make_move_iterator(p.lines.begin()), std::make_move_iterator(p.lines.begin() + std::ptrdiff_t(first)));
    lines.insert(lines.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    const bool keepsTail = resumed < p.lines.size();
    const qreal shift = keepsTail ? madeBottom - p.lines[resumed].top : 0;
    for (std::size_t k = resumed; k < p.lines.size(); ++k) {
        Line line = std::move(p.lines[k]);
        line.start += edit.delta;
        line.layoutBase += int(edit.delta);
        line.top += shift;
        line.usedTop += shift;
        line.baseline += shift;
        lines.push_back(std::move(line));
    }
    p.lines = std::move(lines);
    finishLines(p, !keepsTail);
    // What is drawn differently: the lines made, and all below them when they moved.
    p.changedAll = false;
    p.changedTop = top;
    p.changedBottom = keepsTail && shift == 0 ? madeBottom : std::max(oldHeight, p.height);
    return true;
}
void TextLayoutManager::stack(qreal containerHeight)
{
    qreal y = 0;
    const qreal width = m_containers.isEmpty() ? kTextContainerUnlimitedSize : m_containers.first()->containerSize().width();
    const auto changed = [&](qreal from, qreal to) {
        if (to > from)
            m_changedRect = m_changedRect.united(QRectF(0, from, width, to - from));
    };
    for (auto& p : m_paragraphs) {
        if (p->changedAll || p->top != y)
            changed(y, y + p->height);
        else
            changed(y + p->changedTop, y + p->changedBottom);
        p->changedAll = false;
        p->changedTop = p->changedBottom = 0;
        p->top = y;
        y += p->height;
    }
    const Fitting fit = fitInto(containerHeight);
    m_containerEnd = fit.end;
    m_usedRect = fit.used;
    m_extraRect = fit.extra;
    m_extraUsedRect = fit.extraUsed;
    // The text grew or shrank at its end, and the fragment after a final separator may have
    // come, gone or moved.
    const qreal bottom = m_extraRect.isNull() ? y : m_extraRect.bottom();
    changed(std::min({y, bottom, m_stackedBottom}), std::max(bottom, m_stackedBottom));
    m_stackedBottom = bottom;
    m_needsStack = false;
}

TextLayoutManager::Fitting TextLayoutManager::fitInto(qreal containerHeight) const
{
    using namespace LayoutManagerDetail;
    // The unlimited height is a bound no text is measured against: text taller than it (huge
    // spacing or raised runs) is still laid out whole.
    const bool unlimited = containerHeight >= kTextContainerUnlimitedSize;
    const auto fits = [&](qreal bottom) { return unlimited || bottom <= containerHeight + kShadowFitEpsilon; };
    Fitting fit;
    bool full = false;
    for (const auto& p : m_paragraphs) {
        for (const Line& line : p->lines) {
            if (!fits(p->top + line.usedTop + line.usedHeight)) {
                full = true;
                break;
            }
            const QRectF used(line.usedX, p->top + line.usedTop, line.usedWidth, line.usedHeight);
            fit.used = fit.used.isNull() ? used : fit.used.united(used);
            fit.end = p->start + line.start + line.length;
        }
        if (full)
            return fit;
    }
    const QString& text = m_storage->string();
    if (!text.isEmpty() && !isParagraphSeparatorAt(text, text.size() - 1))
        return fit;
    const qreal y = m_paragraphs.empty() ? 0 : m_paragraphs.back()->top + m_paragraphs.back()->height;
    const TextAttributes attributes = text.isEmpty() ? TextAttributes() : m_storage->attributesAtIndex(text.size() - 1);
    const Font font = fontAttribute(attributes);
    const ParagraphStyle style = paragraphStyleAttribute(attributes);
    qreal h = font.ascender() - font.descender() + font.leading();
    if (style.lineHeightMultiple() > 0)
        h *= style.lineHeightMultiple();
    h = std::max(h, style.minimumLineHeight());
    if (style.maximumLineHeight() > 0)
        h = std::min(h, style.maximumLineHeight());
    const qreal width = m_containers.isEmpty() ? kTextContainerUnlimitedSize : m_containers.first()->containerSize().width();
    const qreal padding = m_containers.isEmpty() ? kDefaultLineFragmentPadding : m_containers.first()->lineFragmentPadding();
    if (fits(y + h)) {
        fit.extra = QRectF(0, y, width, h);
        fit.extraUsed = QRectF(style.firstLineHeadIndent(), y, 2 * padding, h);
        fit.used = fit.used.isNull() ? fit.extraUsed : fit.used.united(fit.extraUsed);
    }
    return fit;
}

QRectF TextLayoutManager::takeChangedRect()
{
    ensureLayout();
    const QRectF changed = m_changedAll ? QRectF() : m_changedRect;
    m_changedAll = false;
    m_changedRect = QRectF();
    return changed;
}

void TextLayoutManager::ensureLayout()
{
    if (!m_storage || m_containers.isEmpty()) {
        m_paragraphs.clear();
        m_needsResplit = true;
        m_usedRect = m_extraRect = m_extraUsedRect = QRectF();
        m_containerEnd = 0;
        return;
    }
    const TextContainer* container = m_containers.first().get();
    const qreal width = container->containerSize().width();
    const qreal padding = container->lineFragmentPadding();
    if (width != m_laidOutWidth || padding != m_laidOutPadding) {
        for (auto& p : m_paragraphs)
            p->valid = false;
        m_laidOutWidth = width;
        m_laidOutPadding = padding;
        m_needsStack = true;
    }
    if (!m_needsStack && !m_needsResplit)
        return;
    resplit();
    for (auto& p : m_paragraphs)
        if (!p->valid || (p->edit && !relayoutEdit(*p, width, padding)))
            layoutParagraph(*p, width, padding);
    stack(container->containerSize().height());
}

qsizetype TextLayoutManager::numberOfGlyphs() const { return m_storage ? m_storage->length() : 0; }

NSRange TextLayoutManager::glyphRangeForTextContainer(TextContainer* container)
{
    ensureLayout();
    if (m_containers.isEmpty() || container != m_containers.first().get())
        return {numberOfGlyphs(), 0};
    return {0, m_containerEnd};
}

QRectF TextLayoutManager::usedRectForTextContainer(TextContainer* container)
{
    ensureLayout();
    if (m_containers.isEmpty() || container != m_containers.first().get())
        return {};
    return m_usedRect;
}

NSRange TextLayoutManager::glyphRangeFittingHeight(qreal height, QRectF* usedRect)
{
    ensureLayout();
    if (m_containers.isEmpty()) {
        if (usedRect)
            *usedRect = QRectF();
        return {numberOfGlyphs(), 0};
    }
    const Fitting fit = fitInto(height);
    if (usedRect)
        *usedRect = fit.used;
    return {0, fit.end};
}

TextContainer* TextLayoutManager::textContainerForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange)
{
    ensureLayout();
    if (glyphIndex < 0 || glyphIndex >= m_containerEnd)
        return nullptr;
    if (effectiveGlyphRange)
        *effectiveGlyphRange = {0, m_containerEnd};
    return m_containers.first().get();
}

const TextLayoutManager::Line* TextLayoutManager::lineForCharacter(qsizetype charIndex, const Paragraph** paragraph)
{
    ensureLayout();
    if (m_paragraphs.empty() || charIndex < 0 || charIndex >= numberOfGlyphs())
        return nullptr;
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), charIndex,
                               [](qsizetype v, const auto& p) { return v < p->start; });
    const Paragraph& p = **(it - 1);
    const qsizetype local = charIndex - p.start;
    auto line = std::upper_bound(p.lines.begin(), p.lines.end(), local,
                                 [](qsizetype v, const Line& l) { return v < l.start; });
    *paragraph = &p;
    return &*(line - 1);
}

const TextLayoutManager::Line* TextLayoutManager::lineNearestY(qreal y, const Paragraph** paragraph)
{
    ensureLayout();
    if (m_paragraphs.empty() || m_containerEnd == 0)
        return nullptr;
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), y,
                               [](qreal v, const auto& p) { return v < p->top; });
    if (it != m_paragraphs.begin())
        --it;
    const Paragraph* p = it->get();
    const Line* best = nullptr;
    for (const Line& line : p->lines) {
        if (p->start + line.start >= m_containerEnd)
            break;
        best = &line;
        if (y < p->top + line.top + line.height)
            break;
    }
    if (!best) // the paragraph lies past the container: take the last line that fits
        return lineForCharacter(m_containerEnd - 1, paragraph);
    *paragraph = p;
    return best;
}

QRectF TextLayoutManager::lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange)
{
    const Paragraph* p = nullptr;
    const Line* line = lineForCharacter(glyphIndex, &p);
    if (!line)
        return {};
    if (effectiveGlyphRange)
        *effectiveGlyphRange = {p->start + line->start, line->length};
    const qreal width = m_containers.first()->containerSize().width();
    return {0, p->top + line->top, width, line->height};
}

QRectF TextLayoutManager::lineFragmentUsedRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange)
{
    const Paragraph* p = nullptr;
    const Line* line = lineForCharacter(glyphIndex, &p);
    if (!line)
        return {};
    if (effectiveGlyphRange)
        *effectiveGlyphRange = {p->start + line->start, line->length};
    return {line->usedX, p->top + line->usedTop, line->usedWidth, line->usedHeight};
}

QRectF TextLayoutManager::extraLineFragmentRect()
{
    ensureLayout();
    return m_extraRect;
}

QRectF TextLayoutManager::extraLineFragmentUsedRect()
{
    ensureLayout();
    return m_extraUsedRect;
}

qreal TextLayoutManager::xForCharacter(const Paragraph& p, qsizetype charIndex) const
{
    const auto line = std::upper_bound(p.lines.begin(), p.lines.end(), charIndex,
                                       [](qsizetype v, const Line& l) { return v < l.start; }) - 1;
    return xInLine(p, *line, charIndex);
}

// The horizontal extent (from the padded edge) of the characters from..to of one line, bidi
// runs included; an empty span gives the insertion point at from.
void TextLayoutManager::glyphExtent(const Paragraph& p, const Line& line, qsizetype from, qsizetype to, qreal* left,
                                qreal* right) const
{
    *left = *right = xInLine(p, line, from);
    if (line.qtLine < 0 || to <= from)
        return;
    const QTextLine ql = line.qt();
    const int lineEnd = ql.textStart() + ql.textLength();
    const int a = std::clamp(p.toLayout(from) - line.layoutBase, ql.textStart(), lineEnd);
    const int b = std::clamp(p.toLayout(to) - line.layoutBase, ql.textStart(), lineEnd);
    if (!p.hasRightToLeft) {
        *left = ql.cursorToX(a);
        *right = ql.cursorToX(b);
        return;
    }
    *left = std::numeric_limits<qreal>::max();
    *right = std::numeric_limits<qreal>::lowest();
    for (int i = a; i < b; ++i) {
        qreal l = 0, r = 0;
        if (LayoutManagerDetail::glyphBox(ql, i, &l, &r)) {
            *left = std::min(*left, l);
            *right = std::max(*right, r);
        }
    }
    if (*left > *right)
        *left = *right = xInLine(p, line, from);
}

// The x (from the padded edge) of the insertion point before charIndex, placed on line even
// when charIndex is where the next line begins.
qreal TextLayoutManager::xInLine(const Paragraph& p, const Line& line, qsizetype charIndex) const
{
    if (line.qtLine < 0)
        return line.usedX;
    const QTextLine ql = line.qt();
    const int l = std::clamp(p.toLayout(std::min(charIndex, p.contentLength())) - line.layoutBase, ql.textStart(),
                             ql.textStart() + ql.textLength());
    return ql.cursorToX(l);
}

QPointF TextLayoutManager::locationForGlyphAtIndex(qsizetype glyphIndex)
{
    const Paragraph* p = nullptr;
    const Line* line = lineForCharacter(glyphIndex, &p);
    if (!line)
        return {};
    const qreal padding = m_containers.first()->lineFragmentPadding();
    return {padding + xForCharacter(*p, glyphIndex - p->start), line->baseline - line->top};
}

qsizetype TextLayoutManager::numberOfLines()
{
    qsizetype count = 0;
    enumerateLineFragmentsForGlyphRange({0, numberOfGlyphs()}, [&](const QRectF&, const QRectF&, NSRange, bool*) { ++count; });
    return count;
}

void TextLayoutManager::enumerateLineFragmentsForGlyphRange(NSRange glyphRange, const LineFragmentVisitor& body)
{
    ensureLayout();
    if (m_paragraphs.empty())
        return;
    const qsizetype end = std::min(glyphRange.end(), m_containerEnd);
    const qreal width = m_containers.first()->containerSize().width();
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), glyphRange.location,
                               [](qsizetype v, const auto& p) { return v < p->start; });
    if (it != m_paragraphs.begin())
        --it;
    bool stop = false;
    for (; it != m_paragraphs.end() && !stop && (*it)->start < end; ++it) {
        const Paragraph& p = **it;
        for (const Line& line : p.lines) {
            const NSRange glyphs{p.start + line.start, line.length};
            if (glyphs.end() <= glyphRange.location && glyphRange.length > 0)
                continue;
            if (glyphs.location >= end || stop)
                break;
            body(QRectF(0, p.top + line.top, width, line.height),
                 QRectF(line.usedX, p.top + line.usedTop, line.usedWidth, line.usedHeight), glyphs, &stop);
        }
    }
}

NSRange TextLayoutManager::glyphRangeForCharacterRange(NSRange charRange, NSRange* actualCharRange)
{
    const qsizetype n = numberOfGlyphs();
    const qsizetype start = std::clamp<qsizetype>(charRange.location, 0, n);
    const NSRange r{start, std::clamp<qsizetype>(charRange.length, 0, n - start)};
    if (actualCharRange)
        *actualCharRange = r;
    return r;
}

NSRange TextLayoutManager::characterRangeForGlyphRange(NSRange glyphRange, NSRange* actualGlyphRange)
{
    return glyphRangeForCharacterRange(glyphRange, actualGlyphRange);
}

qsizetype TextLayoutManager::characterIndexForGlyphAtIndex(qsizetype glyphIndex) const
{
    return std::clamp<qsizetype>(glyphIndex, 0, numberOfGlyphs());
}

qsizetype TextLayoutManager::glyphIndexForCharacterAtIndex(qsizetype charIndex) const
{
    return std::clamp<qsizetype>(charIndex, 0, numberOfGlyphs());
}

qsizetype TextLayoutManager::glyphIndexForPoint(QPointF point, TextContainer* container, qreal* fraction)
{
    if (fraction)
        *fraction = 0;
    const Paragraph* p = nullptr;
    const Line* line = lineNearestY(point.y(), &p);
    if (!line || m_containers.isEmpty() || container != m_containers.first().get())
        return numberOfGlyphs() > 0 ? 0 : 0;
    // Above the text the nearest glyph is met at its very start, below the text at its very end.
    if (point.y() < m_usedRect.top())
        return 0;
    if (point.y() >= m_usedRect.bottom()) {
        if (fraction)
            *fraction = 1;
        return std::max<qsizetype>(0, m_containerEnd - 1);
    }
    if (line->qtLine < 0)
        return p->start + line->start;
    const QTextLine ql = line->qt();
    const qreal x = point.x() - m_containers.first()->lineFragmentPadding();
    const QString layoutText = line->layout->text();
    const int first = ql.textStart();
    const int last = first + ql.textLength() - 1;
    if (last < first)
        return p->start + line->start;
    int l = std::clamp(ql.xToCursor(x, QTextLine::CursorOnCharacter), first, last);
    if (layoutText[l].unicode() == LayoutManagerDetail::kSoftHyphen)
        l = l < last ? l + 1 : std::max(first, l - 1);
    // The glyph's edges where it begins and ends in reading order (right to left for RTL).
    qreal x0 = ql.cursorToX(l);
    qreal x1 = ql.cursorToX(l + 1);
    if (p->hasRightToLeft) {
        qreal left = 0, right = 0;
        bool rightToLeft = false;
        if (LayoutManagerDetail::glyphBox(ql, l, &left, &right, &rightToLeft)) {
            x0 = rightToLeft ? right : left;
            x1 = rightToLeft ? left : right;
        }
    }
    if (fraction && x0 != x1)
        *fraction = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
    return p->start + p->toCharacter(l + line->layoutBase);
}

qsizetype TextLayoutManager::characterIndexForInsertionAtPoint(QPointF point, TextContainer* container)
{
    const Paragraph* p = nullptr;
    const Line* line = lineNearestY(point.y(), &p);
    if (!line || m_containers.isEmpty() || container != m_containers.first().get())
        return 0;
    if (!m_extraRect.isNull() && point.y() >= m_extraRect.top())
        return numberOfGlyphs();
    if (line->qtLine < 0)
        return p->start + line->start;
    const QTextLine ql = line->qt();
    const int l = ql.xToCursor(point.x() - m_containers.first()->lineFragmentPadding(), QTextLine::CursorBetweenCharacters);
    return std::min(p->start + p->toCharacter(l + line->layoutBase), p->start + line->start + line->length - (line->start + line->length == p->length ? p->separatorLength : 0));
}

qsizetype TextLayoutManager::cursorPositionFrom(qsizetype charIndex, CursorMovement movement)
{
    const qsizetype length = numberOfGlyphs();
    charIndex = std::clamp<qsizetype>(charIndex, 0, length);
    ensureLayout();
    if (m_paragraphs.empty() || length == 0)
        return charIndex;
    auto found = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), charIndex,
                                  [](qsizetype v, const auto& p) { return v < p->start; });
    if (found == m_paragraphs.begin())
        return charIndex;
    const Paragraph& p = **(found - 1);
    const Paragraph* before = found - 1 == m_paragraphs.begin() ? nullptr : (found - 2)->get();
    const qsizetype local = charIndex - p.start;
    const qsizetype contentEnd = p.contentLength();
    if (local > contentEnd) // between the two characters of a two-character paragraph break
        return movement == CursorMovement::Previous || movement == CursorMovement::Left ? p.start + contentEnd
                                                                                       : std::min(p.end(), length);
    // After an edit a long paragraph's lines may lie in several layouts; a layout that holds the
    // whole paragraph (always so for right-to-left text) is the one visual movement needs.
    QTextLayout* layout = nullptr;
    if (!p.lines.empty() && p.lines.front().layoutBase == 0 && p.lines.front().layout == p.lines.back().layout)
        layout = p.lines.front().layout.get();
    const auto logical = [&](bool forward) -> qsizetype {
        if (forward && local >= contentEnd)
            return std::min(p.end(), length);
        if (!forward && local == 0)
            return before ? before->start + before->contentLength() : 0;
        if (!layout && m_storage) {
            // Whole characters (grapheme clusters) of the stored text, which holds no soft hyphen.
            const QString& text = m_storage->string();
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + p.start, int(contentEnd));
            finder.setPosition(int(local));
            const qsizetype moved = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
            return moved < 0 ? charIndex : p.start + moved;
        }
        if (!layout)
            return charIndex + (forward ? 1 : -1);
        // A soft hyphen placed for hyphenation is no position of the text: step over it.
        int l = p.toLayout(local);
        for (;;) {
            const int next = forward ? layout->nextCursorPosition(l) : layout->previousCursorPosition(l);
            if (next == l)
                return charIndex;
            l = next;
            const qsizetype moved = std::clamp<qsizetype>(p.toCharacter(l), 0, contentEnd);
            if (moved != local)
                return p.start + moved;
        }
    };
    switch (movement) {
    case CursorMovement::Next: return logical(true);
    case CursorMovement::Previous: return logical(false);
    case CursorMovement::Left:
    case CursorMovement::Right: break;
    }
    const bool left = movement == CursorMovement::Left;
    const Qt::LayoutDirection direction = layout ? layout->textOption().textDirection() : Qt::LeftToRight;
    const bool rightToLeft = direction == Qt::RightToLeft
        || (direction == Qt::LayoutDirectionAuto && layout && layout->text().isRightToLeft());
    if (!p.hasRightToLeft || !layout || layout->lineCount() == 0)
        return logical(left == rightToLeft);
    layout->setCursorMoveStyle(Qt::VisualMoveStyle);
    const int from = p.toLayout(local);
    const int to = left ? layout->leftCursorPosition(from) : layout->rightCursorPosition(from);
    const qsizetype moved = std::clamp<qsizetype>(p.toCharacter(to), 0, contentEnd);
    // At the edge of what is shown the move goes on to the neighbouring paragraph.
    if (to == from || moved == local)
        return logical(left == rightToLeft);
    return p.start + moved;
}

QList<QRectF> TextLayoutManager::rectsForCharacterRange(NSRange charRange)
{
    QList<QRectF> rects;
    ensureLayout();
    if (m_containers.isEmpty())
        return rects;
    const qreal padding = m_containers.first()->lineFragmentPadding();
    const qreal width = m_containers.first()->containerSize().width();
    enumerateLineFragmentsForGlyphRange(charRange, [&](const QRectF&, const QRectF& used, NSRange glyphs, bool*) {
        const Paragraph* p = nullptr;
        const Line* line = lineForCharacter(glyphs.location, &p);
        const qsizetype s = std::max(charRange.location, glyphs.location) - p->start;
        const qsizetype e = std::min(charRange.end(), glyphs.end()) - p->start;
        const bool endsParagraph = glyphs.end() - p->start == p->length;
        if (s >= e)
            return;
        qreal x0 = 0, x1 = 0;
        glyphExtent(*p, *line, s, std::min(e, p->contentLength()), &x0, &x1);
        x0 += padding;
        x1 += padding;
        // A selected paragraph break reaches to the end of the fragment.
        if (endsParagraph && e > p->contentLength())
            x1 = std::max(x1, width);
        if (x1 < x0)
            std::swap(x0, x1);
        rects.append(QRectF(x0, used.top(), x1 - x0, used.height()));
    });
    return rects;
}

QRectF TextLayoutManager::boundingRectForGlyphRange(NSRange glyphRange, TextContainer* container)
{
    if (m_containers.isEmpty() || container != m_containers.first().get())
        return {};
    QRectF bounds;
    for (const QRectF& r : rectsForCharacterRange(glyphRange))
        bounds = bounds.isNull() ? r : bounds.united(r);
    return bounds;
}

QRectF TextLayoutManager::insertionPointRectForCharacterIndex(qsizetype charIndex)
{
    ensureLayout();
    const qsizetype n = numberOfGlyphs();
    if (charIndex >= n && !m_extraRect.isNull())
        return QRectF(m_extraUsedRect.x() + m_containers.first()->lineFragmentPadding(), m_extraUsedRect.y(), 0, m_extraUsedRect.height());
    const Paragraph* p = nullptr;
    const Line* line = lineForCharacter(std::clamp<qsizetype>(charIndex, 0, n - 1), &p);
    if (!line)
        return {};
    const qreal x = m_containers.first()->lineFragmentPadding() + xForCharacter(*p, std::min(charIndex, n) - p->start);
    return QRectF(x, p->top + line->usedTop, 0, line->usedHeight);
}

int TextLayoutManager::intAttribute(int attributeTag, qsizetype glyphIndex)
{
    if (attributeTag != NSGlyphAttributeBidiLevel)
        return 0;
    if (m_storage && glyphIndex >= 0 && glyphIndex < numberOfGlyphs()) {
        // A paragraph without right-to-left characters, not set right to left, runs left to
        // right throughout: no layout is needed to say so.
        const QString& text = m_storage->string();
        const NSRange paragraph = paragraphRangeForRange(text, {glyphIndex, 0});
        const QStringView content = QStringView(text).mid(paragraph.location, paragraph.length);
        if (paragraphStyleAttribute(m_storage->attributesAtIndex(paragraph.location)).baseWritingDirection()
                != NSWritingDirectionRightToLeft
            && std::none_of(content.begin(), content.end(), LayoutManagerDetail::isRightToLeftCharacter))
            return 0;
    }
    const Paragraph* p = nullptr;
    const Line* line = lineForCharacter(glyphIndex, &p);
    if (!line || line->qtLine < 0 || p->contentLength() == 0)
        return 0;
    const qsizetype local = std::min(glyphIndex - p->start, p->contentLength() - 1);
    const QList<QGlyphRun> runs = line->qt().glyphRuns(p->toLayout(local) - line->layoutBase, 1);
    for (const QGlyphRun& run : runs)
        if (run.isRightToLeft())
            return 1;
    return 0;
}

qreal TextLayoutManager::defaultLineHeightForFont(const Font& font)
{
    return font.ascender() - font.descender() + font.leading();
}

void TextLayoutManager::drawBackgroundForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter)
{
    ensureLayout();
    if (!m_storage || glyphRange.length <= 0)
        return;
    const NSRange range = glyphRangeForCharacterRange(glyphRange);
    m_storage->enumerateAttribute(NSBackgroundColorAttributeName, range, [&](const QVariant& value, NSRange run, bool*) {
        const QColor color = LayoutManagerDetail::colorValue(value, QColor());
        if (!color.isValid())
            return;
        for (const QRectF& r : rectsForCharacterRange(run))
            painter->fillRect(r.translated(origin), color);
    });
}

namespace LayoutManagerDetail {

// Whether painter's output writes each text drawing call as a text object of its own, with the
// state around it (a PDF), so that fewer calls make less output.
bool writesEachTextCall(const QPainter* painter)
{
    const QPaintEngine* engine = painter->paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

// The text engine places a line on a fixed-point grid of this many steps to the point.
constexpr qreal kTextGridSteps = 64;

// point cut to the text engine's grid, towards zero as the engine cuts it when it draws a line.
QPointF onTextGrid(QPointF point)
{
    return QPointF(std::trunc(point.x() * kTextGridSteps) / kTextGridSteps,
                   std::trunc(point.y() * kTextGridSteps) / kTextGridSteps);
}

// Whether point lies on the text engine's grid.
bool isOnTextGrid(QPointF point)
{
    const qreal x = point.x() * kTextGridSteps, y = point.y() * kTextGridSteps;
    return x == std::trunc(x) && y == std::trunc(y);
}

// Glyph runs that can be drawn as one: the same font and no decorations, which a run draws
// across its own extent.
bool mergeable(const QGlyphRun& a, const QGlyphRun& b)
{
    const QGlyphRun::GlyphRunFlags kDecorations = QGlyphRun::GlyphRunFlags(QGlyphRun::Underline) | QGlyphRun::Overline | QGlyphRun::StrikeOut;
    return a.flags() == b.flags() && !(a.flags() & kDecorations) && a.rawFont() == b.rawFont();
}

// Whether the characters of glyphRange in storage hold fonts and paragraph styles only.
bool holdsOnlyFontsAndStyles(const TextStorage& storage, NSRange glyphRange)
{
    const NSRange characters{glyphRange.location, std::min<qsizetype>(glyphRange.length, storage.length() - glyphRange.location)};
    if (characters.location < 0 || characters.length <= 0)
        return characters.location >= 0;
    bool plain = true;
    storage.enumerateAttributesInRange(characters, [&](const TextAttributes& attributes, NSRange, bool* stop) {
        if (!holdsOnlyFontAndStyle(attributes)) {
            plain = false;
            *stop = true;
        }
    });
    return plain;
}

} // namespace LayoutManagerDetail

void TextLayoutManager::drawGlyphsForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter)
{
    drawGlyphsForGlyphRange(glyphRange, origin, painter, QPointF());
}

void TextLayoutManager::drawGlyphsForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter, QPointF placement)
{
    using namespace LayoutManagerDetail;
    ensureLayout();
    if (!m_storage || m_containers.isEmpty() || glyphRange.length <= 0)
        return;
    const qreal padding = m_containers.first()->lineFragmentPadding();
    // Text of fonts and paragraph styles alone is nothing but its glyphs (no shadows, slants,
    // lines or attachments): where each text call costs a text object, all its lines go in one
    // call for each stretch of one font.
    if (writesEachTextCall(painter) && holdsOnlyFontsAndStyles(*m_storage, glyphRange)) {
        // The lines' glyphs at their places, in drawing order (where glyphs touch, the order
        // decides the rounding of their shared pixels), consecutive runs of one font joined.
        QList<QGlyphRun> joined;
        bool onGrid = true;
        enumerateLineFragmentsForGlyphRange(glyphRange, [&](const QRectF&, const QRectF&, NSRange glyphs, bool* stop) {
            const Paragraph* p = nullptr;
            const Line* line = lineForCharacter(glyphs.location, &p);
            if (!line || line->qtLine < 0)
                return;
            // On the text engine's grid, as drawing the line would put it, so that each glyph
            // lands where it would there.
            const QPointF position = onTextGrid(origin + QPointF(padding, p->top));
            for (QGlyphRun run : line->qt().glyphRuns()) {
                QList<QPointF> positions = run.positions();
                for (QPointF& point : positions) {
                    // A glyph between grid steps would round on its own, maybe not as it did in
                    // its line: such text is drawn line by line.
                    if (!isOnTextGrid(point)) {
                        onGrid = false;
                        *stop = true;
                        return;
                    }
                    point = point + position + placement;
                }
                run.setPositions(positions);
                if (!joined.isEmpty() && mergeable(joined.last(), run)) {
                    QGlyphRun& last = joined.last();
                    last.setGlyphIndexes(last.glyphIndexes() + run.glyphIndexes());
                    last.setPositions(last.positions() + run.positions());
                } else {
                    joined.append(run);
                }
            }
        });
        if (onGrid) {
            // The pen is the only state this changes: putting it back costs less than saving
            // and restoring the whole state, which a PDF writes out again.
            const QPen pen = painter->pen();
            painter->setPen(Qt::black); // text of no colour of its own
            for (const QGlyphRun& run : std::as_const(joined))
                painter->drawGlyphRun(QPointF(), run);
            painter->setPen(pen);
            return;
        }
    }
    const LayoutManagerDetail::PainterStateScope state(painter);
    if (!placement.isNull())
        painter->translate(placement);
    enumerateLineFragmentsForGlyphRange(glyphRange, [&](const QRectF&, const QRectF&, NSRange glyphs, bool*) {
        const Paragraph* p = nullptr;
        const Line* line = lineForCharacter(glyphs.location, &p);
        if (!line || line->qtLine < 0)
            return;
        const QTextLine ql = line->qt();
        const QPointF position = origin + QPointF(padding, p->top);
        const NSRange content{glyphs.location, std::min(glyphs.length, p->start + p->contentLength() - glyphs.location)};

        // Shadows under the glyphs of shadowed runs.
        if (content.length > 0) {
            m_storage->enumerateAttributesInRange(content, [&](const TextAttributes& attributes, NSRange run, bool*) {
                const QVariant value = attributes.value(NSShadowAttributeName);
                if (value.metaType() != QMetaType::fromType<Shadow>())
                    return;
                const Shadow shadow = value.value<Shadow>();
                const int from = p->toLayout(run.location - p->start) - line->layoutBase;
                const int to = p->toLayout(run.end() - p->start) - line->layoutBase;
                const QPainterPath path = glyphOutlines(ql, from, to - from, line->baseline,
                                                        baselineRaise(attributes, fontAttribute(attributes)),
                                                        numberAttribute(attributes, NSObliquenessAttributeName));
                // Offsets are stored y up; the blur is approximated by translucent copies.
                const QPointF offset(shadow.shadowOffset().width(), -shadow.shadowOffset().height());
                QColor color = shadow.shadowColor();
                const qreal radius = shadow.shadowBlurRadius();
                const int steps = radius > 0 ? kShadowBlurSteps : 1;
                color.setAlphaF(color.alphaF() / steps);
                for (int s = 0; s < steps; ++s) {
                    const qreal spread = steps > 1 ? radius * (s + 1) / (2.0 * steps) : 0;
                    for (const QPointF jitter : {QPointF(spread, 0), QPointF(-spread, 0), QPointF(0, spread), QPointF(0, -spread)}) {
                        painter->fillPath(path.translated(position + offset + jitter), color);
                        if (spread == 0)
                            break;
                    }
                }
            });
        }

        painter->setPen(Qt::black); // runs without a format of their own
        ql.draw(painter, position);

        // Slanted runs, drawn from their outlines with the fill and stroke the layout would use.
        if (content.length > 0) {
            m_storage->enumerateAttributesInRange(content, [&](const TextAttributes& attributes, NSRange run, bool*) {
                const double obliqueness = numberAttribute(attributes, NSObliquenessAttributeName);
                if (obliqueness == 0 || attachmentValue(attributes))
                    return;
                const Font font = fontAttribute(attributes);
                const int from = p->toLayout(run.location - p->start) - line->layoutBase;
                const int to = p->toLayout(run.end() - p->start) - line->layoutBase;
                const QPainterPath path = glyphOutlines(ql, from, to - from, line->baseline,
                                                        baselineRaise(attributes, font), obliqueness)
                                              .translated(position);
                const QColor foreground = colorValue(attributes.value(NSForegroundColorAttributeName), Qt::black);
                const double stroke = numberAttribute(attributes, NSStrokeWidthAttributeName);
                if (stroke <= 0)
                    painter->fillPath(path, foreground);
                if (stroke != 0) {
                    const QColor strokeColor = colorValue(attributes.value(NSStrokeColorAttributeName), foreground);
                    painter->strokePath(path, QPen(strokeColor, std::abs(stroke) * font.pointSize() / 100.0));
                }
            });
        }

        // Underlines and strikethroughs, drawn here so that their styles and colours hold.
        if (content.length > 0) {
            m_storage->enumerateAttributesInRange(content, [&](const TextAttributes& attributes, NSRange run, bool*) {
                const int underline = int(numberAttribute(attributes, NSUnderlineStyleAttributeName));
                const int strike = int(numberAttribute(attributes, NSStrikethroughStyleAttributeName));
                if (!(underline & kUnderlineStyleMask) && !(strike & kUnderlineStyleMask))
                    return;
                const Font font = fontAttribute(attributes);
                const QColor foreground = colorValue(attributes.value(NSForegroundColorAttributeName), Qt::black);
                const qreal baseline = position.y() + line->baseline - baselineRaise(attributes, font);
                // Pieces of the run: whole, or word by word.
                QList<NSRange> pieces;
                const QString& text = m_storage->string();
                const auto collect = [&](int style) {
                    QList<NSRange> out;
                    if (!(style & NSUnderlineByWordMask)) {
                        out.append(run);
                        return out;
                    }
                    for (qsizetype i = run.location; i < run.end();) {
                        while (i < run.end() && text[i].isSpace())
                            ++i;
                        qsizetype j = i;
                        while (j < run.end() && !text[j].isSpace())
                            ++j;
                        if (j > i)
                            out.append({i, j - i});
                        i = j;
                    }
                    return out;
                };
                const auto segment = [&](NSRange r, qreal y) {
                    const qreal x0 = position.x() + xInLine(*p, *line, r.location - p->start);
                    const qreal x1 = position.x() + xInLine(*p, *line, r.end() - p->start);
                    return QLineF(std::min(x0, x1), y, std::max(x0, x1), y);
                };
                if (underline & kUnderlineStyleMask) {
                    const QColor color = colorValue(attributes.value(NSUnderlineColorAttributeName), foreground);
                    for (const NSRange& r : collect(underline))
                        drawDecoration(painter, segment(r, baseline - font.underlinePosition()), underline,
                                       font.underlineThickness(), color);
                }
                if (strike & kUnderlineStyleMask) {
                    const QColor color = colorValue(attributes.value(NSStrikethroughColorAttributeName), foreground);
                    for (const NSRange& r : collect(strike))
                        drawDecoration(painter, segment(r, baseline - font.xHeight() / 2), strike,
                                       font.underlineThickness(), color);
                }
            });
        }

        for (const auto& a : p->attachments) {
            const qsizetype index = p->start + a.index;
            if (index < glyphs.location || index >= glyphs.end())
                continue;
            const qreal x = position.x() + xForCharacter(*p, a.index);
            const qreal bottom = position.y() + line->baseline - a.offset.y();
            const LayoutManagerDetail::PainterStateScope attachmentState(painter);
            a.attachment->drawWithFrame(painter, QRectF(x, bottom - a.size.height(), a.size.width(), a.size.height()));
        }
    });
}
