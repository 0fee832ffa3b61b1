#include "canvas/GraphTextView.h"

#include "canvas/KMLayoutManager.h"
#include "canvas/MorvaneView.h"
#include "shell/KMPreferences.h"

#include "graphics/Graphic.h"
#include "text/TextArea.h"
#include "text/TextTag.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "Foundation/UserDefaults.h"
#include "KytoBase/KBAssert.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

namespace {

bool preference(const QString& key)
{
    return UserDefaults::standardUserDefaults().objectForKey(key).toBool();
}

TextView* makeEditor()
{
    return GraphTextView::newEditor();
}

} // namespace

GraphTextView::GraphTextView(TextContainer* container) : TextView(container) {}

GraphTextView* GraphTextView::newEditor()
{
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
    if (!TextArea::editorFactory())
        TextArea::setEditorFactory(&makeEditor);
}

MorvaneView* GraphTextView::superview() const
{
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
    return (view ? view->convertRectToWidget(frame) : frame).toAlignedRect();
}

// ---- Return, Enter, Tab and Escape -------------------------------------------------------------

bool GraphTextView::isEnterTheCurrentEvent() const
{
    const Event* event = currentEvent();
    return event && event->type == EventType::KeyDown && !event->characters.isEmpty()
        && event->characters.at(0).unicode() == EventKeys::Enter;
}

void GraphTextView::insertNewline()
{
    const bool r = preference(ReturnInsertsNewlineKey);
    const bool e = isEnterTheCurrentEvent();
    if (r != e)
        TextView::insertNewlineIgnoringFieldEditor();
    else
        TextView::insertNewline();
}

void GraphTextView::insertNewlineIgnoringFieldEditor()
{
    const bool r = preference(ReturnInsertsNewlineKey);
    const bool e = isEnterTheCurrentEvent();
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
    const QString text = QStringLiteral("<%%1%>").arg(tag->tagString());
    breakUndoCoalescing();
    insertText(text);
    breakUndoCoalescing();
}

bool GraphTextView::validateInsertTextTag(TextTag* tag) const
{
    const auto* area = dynamic_cast<TextArea*>(delegate());
    if (!area)
        return tag != nullptr;
    return tag && tag->appliesToGraphic(area->solidGraphic());
}

void GraphTextView::enterSelection()
{
    TextStorage* text = textStorage();
    if (!text)
        return;
    const NSRange range = selectedRange();
    QGuiApplication::clipboard()->setText(text->string().mid(range.location, range.length), QClipboard::FindBuffer);
}

void GraphTextView::scrollSelectionToVisible()
{
    if (MorvaneView* view = superview()) {
        QRectF shown;
        for (Graphic* graphic : view->selectedGraphics())
            shown = shown.united(graphic->frame());
        if (!shown.isNull())
            view->scrollRectToVisible(shown);
        // Then the selected range itself, in the canvas's units.
        const QRectF caret = insertionPointRect().translated(frame().topLeft());
        view->scrollRectToVisible(caret);
    }
}

std::optional<QImage> GraphTextView::imageFromPasteboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return image;
}

// ---- Display -----------------------------------------------------------------------------------

void GraphTextView::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.save();
    TextView::drawRect(painter, rect);
    painter.restore();
    // One device pixel wide, inside the bounds.
    const qreal pixel = 1.0 / (pixelsPerUnit() > 0 ? pixelsPerUnit() : 1.0);
    const QRectF bounds(QPointF(0, 0), frame().size());
    QPen pen(Color::knobColor().toQColor(), pixel);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(pixel / 2, pixel / 2, -pixel / 2, -pixel / 2));
}

void GraphTextView::setFrame(const QRectF& newFrame)
{
    const QRectF old = frame();
    TextView::setFrame(newFrame);
    if (MorvaneView* view = superview(); view && isVisible()) {
        constexpr qreal o = kBorderRedisplayOutset;
        view->setNeedsDisplayInRect(old.united(newFrame).adjusted(-o, -o, o, o));
    }
}

void GraphTextView::setNeedsDisplayInRect(const QRectF& rect)
{
    if (m_dontEvenThinkAboutDisplay)
        return;
    if (superview())
        TextView::setNeedsDisplayInRect(rect);
}

void GraphTextView::setNeedsDisplayInRectAvoidAdditionalLayout(const QRectF& rect, bool avoidLayout)
{
    if (!avoidLayout)
        return TextView::setNeedsDisplayInRect(rect);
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
    if (delegate())
        delegate()->textDidChange(this);
}

void GraphTextView::setSelectedRange(NSRange range)
{
    try {
        TextView::setSelectedRange(range);
    } catch (const KBException& exception) {
        qWarning().noquote() << QStringLiteral("-[%1 %2] {%3, %4}: %5")
                                    .arg(QStringLiteral("GraphTextView"), QStringLiteral("setSelectedRange:affinity:stillSelecting:"))
                                    .arg(range.location)
                                    .arg(range.length)
                                    .arg(exception.reason());
    }
}
