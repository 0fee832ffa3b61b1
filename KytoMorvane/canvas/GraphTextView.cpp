/*
 * The text editor that lies over a canvas: a TextView with its own handling of keys, text tags,
 * spelling, the font panel and the mark on a found match. registerClasses installs newEditor as
 * the way TextArea gets its editors. The parent widget, when it is a MorvaneView, supplies scale,
 * coordinates and redisplay; without one, coordinates pass through unchanged. Selection changes
 * take away the find mark, so a match has to be selected before it is marked.
 */
#include "canvas/GraphTextView.h"

#include "canvas/KMLayoutManager.h"
#include "canvas/MorvaneView.h"
#include "shell/KMPreferences.h"
#include "tools/KMFontManager.h"

#include "graphics/Graphic.h"
#include "text/TextArea.h"
#include "text/TextTag.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextStorage.h"
#include "Foundation/UserDefaults.h"
#include "KytoBase/KBAssert.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

bool preference(const QString& key)
{
    return UserDefaults::standardUserDefaults().objectForKey(key).toBool();
}

// Widens newEditor's result to TextView*, the form in which registerClasses hands it to TextArea.
TextView* makeEditor()
{
    return GraphTextView::newEditor();
}

} // namespace

GraphTextView::GraphTextView(TextContainer* container) : TextView(container) {}

GraphTextView* GraphTextView::newEditor()
{
    // Built from the inside out: the container must exist and belong to the layout manager before
    // the view is made on it. The editor is returned hidden and is given no parent here, so the
    // caller has to place, show and own it.
    const Ref<TextLayoutManager> manager = KMLayoutManager::create();
    manager->setBackgroundLayoutEnabled(false);
    const Ref<TextContainer> container = makeRef<TextContainer>(QSizeF(kContainerSide, kContainerSide));
    manager->addTextContainer(container);
    auto* editor = new GraphTextView(container.get());
    editor->hide();
    editor->setFrame(kInitialFrame);
    editor->setTextContainerInset(QPointF(0, 0));
    editor->setAllowsUndo(true);
    editor->setImportsGraphics(true);
    editor->setContinuousSpellCheckingEnabled(KMPreferences::continuallyCheckSpelling());
    return editor;
}

void GraphTextView::registerClasses()
{
    KMLayoutManager::registerClass();
    // A factory already set is kept, so a repeated call does not replace it.
    if (!TextArea::editorFactory())
        TextArea::setEditorFactory(&makeEditor);
}

MorvaneView* GraphTextView::superview() const
{
    // Looked up at each call rather than stored, so a change of parent needs no upkeep. Callers
    // must expect null, for no parent or one of another type.
    return dynamic_cast<MorvaneView*>(parentWidget());
}

qreal GraphTextView::pixelsPerUnit() const
{
    const MorvaneView* view = superview();
    return view ? view->pixelsPerPoint() : 1.0;
}

QRect GraphTextView::widgetRectForFrame(const QRectF& frame) const
{
    const MorvaneView* view = superview();
    // Rounded outwards so that no edge is cut off: a span from 10.4 to 20.2 becomes 10 to 21.
    return (view ? view->convertRectToWidget(frame) : frame).toAlignedRect();
}

QPointF GraphTextView::parentWidgetPointForSuperviewPoint(QPointF point) const
{
    const MorvaneView* view = superview();
    // Borrows the rectangle conversion: the point becomes the corner of a 1 by 1 rectangle, and
    // the corner of the converted one is the answer.
    return view ? view->convertRectToWidget(QRectF(point, QSizeF(1, 1))).topLeft() : point;
}

// ---- Return, Enter, Tab and Escape -------------------------------------------------------------

bool GraphTextView::isEnterTheCurrentEvent() const
{
    // Enter is told from Return by the first character of the key event. With no current event, or
    // one that is no key press, the answer is false.
    const Event* event = currentEvent();
    return event && event->type == EventType::KeyDown && !event->characters.isEmpty()
        && event->characters.at(0).unicode() == EventKeys::Enter;
}

void GraphTextView::insertNewline()
{
    const bool r = preference(ReturnInsertsNewlineKey);
    const bool e = isEnterTheCurrentEvent();
    // An exclusive or: the preference decides for Return, and Enter does the opposite. With it on,
    // Return inserts a newline and Enter takes the base insertNewline, which cancel uses to end
    // editing; with it off, the two change places.
    if (r != e)
        TextView::insertNewlineIgnoringFieldEditor();
    else
        TextView::insertNewline();
}

void GraphTextView::insertNewlineIgnoringFieldEditor()
{
    const bool r = preference(ReturnInsertsNewlineKey);
    const bool e = isEnterTheCurrentEvent();
    // The same test as in insertNewline with the branches exchanged, so the two commands stay
    // opposites. Both name the TextView versions, because a call to the other override would
    // exchange the choice a second time.
    if (r != e)
        TextView::insertNewline();
    else
        TextView::insertNewlineIgnoringFieldEditor();
}

void GraphTextView::insertTab()
{
    if (preference(TabInsertsTabKey))
        TextView::insertTabIgnoringFieldEditor();
    else
        TextView::insertTab();
}

void GraphTextView::insertTabIgnoringFieldEditor()
{
    // Exchanged against insertTab, so the two commands differ under either setting of the
    // preference.
    if (preference(TabInsertsTabKey))
        TextView::insertTab();
    else
        TextView::insertTabIgnoringFieldEditor();
}

void GraphTextView::cancel()
{
    // Escape ends editing and keeps the text; the text area sees the Escape key as the event.
    TextView::insertNewline();
}

// ---- Commands ----------------------------------------------------------------------------------

void GraphTextView::insertTextTag(TextTag* tag)
{
    if (!tag)
        return;
    // The first percent sign stays as it is and only %1 is replaced: a tag string of Page gives
    // <%Page%>.
    const QString text = QStringLiteral("<%%1%>").arg(tag->tagString());
    // Broken before and after, so that undo takes the tag back by itself, not along with the
    // typing around it.
    breakUndoCoalescing();
    insertText(text);
    breakUndoCoalescing();
}

bool GraphTextView::validateInsertTextTag(TextTag* tag) const
{
    // In a text area the tag must apply to the area's solid graphic. With any other delegate each
    // existing tag will do; a null tag fails both ways.
    const auto* area = dynamic_cast<TextArea*>(delegate());
    if (!area)
        return tag != nullptr;
    return tag && tag->appliesToGraphic(area->solidGraphic());
}

void GraphTextView::checkSpelling(QObject* sender)
{
    const QString action = QStringLiteral("checkSpelling:");
    // The search starts behind this editor, which answers to the same action and would otherwise
    // find itself again. Its own search for a misspelled word runs only when no later responder
    // takes the action, and the beep tells that it found none.
    if (Responder* next = nextResponder())
        if (Responder* target = ResponderChain::targetForActionFrom(action, next); target && target->performAction(action, sender))
            return;
    if (!selectNextMisspelledWord())
        QApplication::beep();
}

bool GraphTextView::respondsToAction(const QString& action) const
{
    // Keep these names in step with performAction: one listed only here would be claimed and then
    // turned down with false.
    return action == QLatin1String("insertTextTag:") || action == QLatin1String("checkSpelling:")
        || action == QLatin1String("toggleContinuousSpellChecking:");
}

bool GraphTextView::performAction(const QString& action, QObject* sender)
{
    if (action == QLatin1String("checkSpelling:")) {
        checkSpelling(sender);
        return true;
    }
    if (action == QLatin1String("toggleContinuousSpellChecking:")) {
        // The editor's own setting; the preference takes it when editing ends.
        setContinuousSpellCheckingEnabled(!isContinuousSpellCheckingEnabled());
        return true;
    }
    if (action == QLatin1String("insertTextTag:")) {
        TextTag* tag = TextTag::textTagForName(MenuItem::fromSender(sender).representedObject().toString());
        // Checked here as well as in validateMenuItem, so an action that arrives without that
        // check inserts no tag that does not apply.
        if (!tag || !validateInsertTextTag(tag))
            return false;
        insertTextTag(tag);
        return true;
    }
    return false;
}

bool GraphTextView::validateMenuItem(MenuItem& item)
{
    if (item.action() == QLatin1String("insertTextTag:"))
        return validateInsertTextTag(TextTag::textTagForName(item.representedObject().toString()));
    // Sets only the check mark; the item stays enabled by the return below.
    if (item.action() == QLatin1String("toggleContinuousSpellChecking:"))
        item.setState(isContinuousSpellCheckingEnabled() ? MenuItem::OnState : MenuItem::OffState);
    return true;
}

Responder* GraphTextView::nextResponder() const
{
    return Responder::nearestResponder(parentWidget());
}

void GraphTextView::enterSelection()
{
    TextStorage* text = textStorage();
    if (!text)
        return;
    const NSRange range = selectedRange();
    // The find buffer is apart from the ordinary clipboard, so what the user has copied stays
    // there.
    QGuiApplication::clipboard()->setText(text->string().mid(range.location, range.length), QClipboard::FindBuffer);
}

void GraphTextView::scrollSelectionToVisible()
{
    if (MorvaneView* view = superview()) {
        QRectF shown;
        for (Graphic* graphic : view->selectedGraphics())
            shown = shown.united(graphic->frame());
        // Null when no graphic is selected; then only the caret is scrolled to.
        if (!shown.isNull())
            view->scrollRectToVisible(shown);
        // Then the selected range itself, in the canvas's units.
        const QRectF caret = insertionPointRect().translated(frame().topLeft());
        // Scrolled last, so that the caret has the final say where the graphics are too large to
        // show whole.
        view->scrollRectToVisible(caret);
    }
}

std::optional<QImage> GraphTextView::imageFromPasteboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // An offer of image data may still not convert to an image, so the result is tested too.
    if (image.isNull())
        return std::nullopt;
    return image;
}

// ---- Font panel --------------------------------------------------------------------------------

bool GraphTextView::rangeIncludesRange(NSRange outer, NSRange inner)
{
    // Ends are exclusive: {2, 5} includes {4, 3}, as both end at 7, but not {4, 4}, which ends at
    // 8. A range that was not found neither includes nor is included.
    return outer.location != NSNotFound && inner.location != NSNotFound && inner.location >= outer.location
        && inner.location + inner.length <= outer.location + outer.length;
}

void GraphTextView::updateFontPanel()
{
    // These two stand for no value met yet: the first paragraph style sets the value, and only a
    // later one can make it mixed.
    constexpr int kUnsetAlignment = -1;
    constexpr qreal kUnsetSpacing = -10000;
    TextStorage* text = textStorage();
    const NSRange selected = selectedRange();
    int alignment = kUnsetAlignment;
    qreal spacing = kUnsetSpacing;
    bool alignmentMixed = false;
    bool spacingMixed = false;
    KMFontManager::KerningStates kerning;
    std::optional<Color> colour;
    Font font;
    bool fontMixed = false;
    if (text && selected.length > 0) {
        for (qsizetype index = selected.location; index < selected.end();) {
            NSRange run;
            const QVariant value = text->attributeAtIndex(NSParagraphStyleAttributeName, index, &run);
            if (value.isValid()) {
                const ParagraphStyle style = value.value<ParagraphStyle>();
                if (alignment == kUnsetAlignment)
                    alignment = int(style.alignment());
                else if (alignment != int(style.alignment()))
                    alignmentMixed = true;
                // The first spacing is the one reported: runs of 2, 2 and 4 give 2, marked as
                // mixed.
                if (spacing == kUnsetSpacing)
                    spacing = style.lineSpacing();
                else if (spacing != style.lineSpacing())
                    spacingMixed = true;
            }
            // Goes on from the end of the run, but by at least one character, so that the loop
            // ends even if a run does not reach past index.
            index = std::max(run.end(), index + 1);
        }
        KMFontManager::addKerningStates(*text, selected, kerning);
        NSRange longest;
        // Colour and font are those at the start of the selection, each with the range over which
        // it holds there.
        colour = colorAttribute(text->attributeAtIndexLongestEffectiveRange(NSForegroundColorAttributeName, selected.location, &longest, selected));
        font = fontAttribute({{NSFontAttributeName, text->attributeAtIndexLongestEffectiveRange(NSFontAttributeName, selected.location, &longest, selected)}});
        // By now longest is the range of the font, whose call came second and replaced the
        // colour's, so that order must stay. A font that holds over {3, 4} of a selected {3, 10}
        // is mixed.
        fontMixed = !rangeIncludesRange(longest, selected);
    } else if (selected.location != NSNotFound) {
        // With just a caret, the panel shows what the next typed character would get.
        const TextAttributes& typing = typingAttributes();
        const QVariant kern = typing.value(NSKernAttributeName);
        // A missing kern goes in as nullopt, which keeps it distinct from a kern of 0.
        kerning.insert(kern.isValid() ? std::optional<qreal>(kern.toDouble()) : std::nullopt);
        colour = colorAttribute(typing.value(NSForegroundColorAttributeName));
        font = fontAttribute(typing);
        if (typing.contains(NSParagraphStyleAttributeName)) {
            const ParagraphStyle style = paragraphStyleAttribute(typing);
            alignment = int(style.alignment());
            spacing = style.lineSpacing();
        }
    }
    KMFontManager& manager = KMFontManager::sharedFontManager();
    manager.setSelectedFont(font, fontMixed);
    // Where nothing was met, the editor's own alignment, a spacing of 0 and, below, its text
    // colour are shown instead.
    manager.setAlignment(unsigned(alignment == kUnsetAlignment ? int(this->alignment()) : alignment), alignmentMixed);
    manager.setInterLineSpacing(spacing == kUnsetSpacing ? 0 : spacing, spacingMixed);
    manager.setKerningStates(kerning);
    manager.setFontColor(colour ? colour : textColor());
}

// ---- Display -----------------------------------------------------------------------------------

void GraphTextView::drawRect(QPainter& painter, const QRectF& rect)
{
    // Painter settings changed by the base drawing must not reach the mark and the border. The
    // mark has to follow the text, since it multiplies with what is already painted, and the
    // border goes on top.
    painter.save();
    TextView::drawRect(painter, rect);
    painter.restore();
    drawFindIndicator(painter);
    // One device pixel wide, inside the bounds.
    const qreal pixel = 1.0 / (pixelsPerUnit() > 0 ? pixelsPerUnit() : 1.0);
    const QRectF bounds(QPointF(0, 0), frame().size());
    QPen pen(Color::knobColor().toQColor(), pixel);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle moves in by half the pen. At 2 pixels per
    // unit the pen is 0.5 wide and the inset 0.25.
    painter.drawRect(bounds.adjusted(pixel / 2, pixel / 2, -pixel / 2, -pixel / 2));
}

void GraphTextView::setFrame(const QRectF& newFrame)
{
    // Read before the base class changes it; the canvas must repaint the place the editor leaves
    // as well as the one it takes.
    const QRectF old = displayedFrame();
    TextView::setFrame(newFrame);
    if (MorvaneView* view = superview(); view && isVisible() && displayedFrame() != old) {
        constexpr qreal o = kBorderRedisplayOutset;
        // The outset takes in the border around both places. A change that leaves the displayed
        // frame as it was asks for no repaint here.
        view->setNeedsDisplayInRect(old.united(displayedFrame()).adjusted(-o, -o, o, o));
    }
}

void GraphTextView::setNeedsDisplayInRect(const QRectF& rect)
{
    // Set while textContainerOrigin runs.
    if (m_dontEvenThinkAboutDisplay)
        return;
    if (superview())
        TextView::setNeedsDisplayInRect(rect);
}

void GraphTextView::setNeedsDisplayInRectAvoidAdditionalLayout(const QRectF& rect, bool avoidLayout)
{
    if (!avoidLayout)
        return TextView::setNeedsDisplayInRect(rect);
    // Goes straight to the canvas instead of through TextView, so the rectangle has to be moved
    // into canvas units: (5, 5) in an editor at (100, 40) becomes (105, 45).
    if (MorvaneView* view = superview())
        view->setNeedsDisplayInRect(rect.translated(frame().topLeft()));
}

QPointF GraphTextView::textContainerOrigin()
{
    // Redisplay requests made while the origin is worked out are dropped.
    m_dontEvenThinkAboutDisplay = true;
    const QPointF origin = TextView::textContainerOrigin();
    m_dontEvenThinkAboutDisplay = false;
    return origin;
}

void GraphTextView::setMarkedText(const QString& string, NSRange selection)
{
    TextView::setMarkedText(string, selection);
    // Text still being composed with an input method counts as a change too, so the delegate hears
    // of it once the base class has taken it in.
    if (delegate())
        delegate()->textDidChange(this);
}

void GraphTextView::setSelectedRange(NSRange range)
{
    // Any new selection removes the mark, even one that equals the old, so
    // showFindIndicatorForRange has to come after the match is selected.
    hideFindIndicator();
    try {
        TextView::setSelectedRange(range);
    } catch (const KBException& exception) {
        // A range that the base class rejects with a KBException is logged and goes no further;
        // exceptions of other types pass on to the caller.
        qWarning().noquote() << QStringLiteral("-[%1 %2] {%3, %4}: %5")
                                    .arg(QStringLiteral("GraphTextView"), QStringLiteral("setSelectedRange:affinity:stillSelecting:"))
                                    .arg(range.location)
                                    .arg(range.length)
                                    .arg(exception.reason());
    }
}

// ---- The find indicator: a match just found is marked in bright yellow for a moment, laid over
// the characters in multiply mode so that they show through it as they are.

namespace GraphTextViewFindIndicatorDetail {

constexpr int kFindIndicatorDuration = 1500; // milliseconds the mark stays
constexpr qreal kFindIndicatorOutset = 1.5;  // points round the characters
constexpr qreal kFindIndicatorCornerRadius = 3;
// Fully opaque. Multiplied with white it gives this yellow itself, and with black it stays black,
// which keeps dark characters readable.
constexpr QRgb kFindIndicatorFill = 0xFFFFE640;

} // namespace GraphTextViewFindIndicatorDetail

void GraphTextView::showFindIndicatorForRange(NSRange range)
{
    using namespace GraphTextViewFindIndicatorDetail;
    TextStorage* text = textStorage();
    // A range that cannot be marked also takes away the mark of the match before. In a text of 10
    // characters {8, 3} ends at 11 and is refused.
    if (!text || range.location == NSNotFound || range.length <= 0 || range.end() > text->length()) {
        hideFindIndicator();
        return;
    }
    m_findIndicatorRange = range;
    if (!m_findIndicatorTimer) {
        // Made once, at the first mark, and owned by the editor as its parent, so it goes with the
        // editor.
        m_findIndicatorTimer = new QTimer(this);
        m_findIndicatorTimer->setSingleShot(true);
        QObject::connect(m_findIndicatorTimer, &QTimer::timeout, this, [this] { hideFindIndicator(); });
    }
    // Starting a running timer begins its time anew: a second match found after 1000 milliseconds
    // is still shown for the full 1500.
    m_findIndicatorTimer->start(kFindIndicatorDuration);
    setNeedsDisplay();
}

void GraphTextView::hideFindIndicator()
{
    // Every selection change comes through here, so without a mark it returns before asking for a
    // repaint.
    if (m_findIndicatorRange.location == NSNotFound)
        return;
    m_findIndicatorRange = {NSNotFound, 0};
    if (m_findIndicatorTimer)
        m_findIndicatorTimer->stop();
    setNeedsDisplay();
}

void GraphTextView::drawFindIndicator(QPainter& painter)
{
    using namespace GraphTextViewFindIndicatorDetail;
    TextStorage* text = textStorage();
    // The text may have changed under the mark since it was made.
    if (m_findIndicatorRange.location == NSNotFound || !text || m_findIndicatorRange.end() > text->length())
        return;
    // The layout manager's rectangles are relative to the text container; the origin moves them to
    // where the editor draws its characters.
    const QPointF origin = textContainerOrigin();
    QPainterPath marks;
    for (const QRectF& r : layoutManager()->rectsForCharacterRange(m_findIndicatorRange))
        marks.addRoundedRect(r.translated(origin).adjusted(-kFindIndicatorOutset, -kFindIndicatorOutset,
                                                           kFindIndicatorOutset, kFindIndicatorOutset),
                             kFindIndicatorCornerRadius, kFindIndicatorCornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kFindIndicatorFill));
    // Widened by the outset, the marks of neighbouring lines can overlap, and the path's default
    // odd-even fill would leave holes there. simplified joins them into one outline.
    painter.drawPath(marks.simplified());
    painter.restore();
}
