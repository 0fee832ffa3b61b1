/*
 * Places new free text and sends clicks to the text of graphics that already hold some. Moving the
 * mouse stores the graphic under the pointer as the view's target, and a press acts on that stored
 * target before falling back to the creation code of the base class. The prototype is either built
 * from scratch or loaded from a property list; both ways turn off fill, stroke and shadow, then
 * set autosizing and text scale, then let the text area resize. A prototype that has been changed
 * gets the same autosizing and scale again before the base class sees it.
 */
#include "tools/KMTextTool.h"

#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeValues.h"
#include "archiving/KMImportContext.h"
#include "document/KMLayer.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TrackingLoop.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "styles/TextPositionStyleElement.h"
#include "text/TextArea.h"

#include <typeinfo>

namespace {
// A text position element in the style decides the default scale; the graphic's own default counts
// only when the style or that element is missing.
QRectF textToolDefaultTextScale(const SolidGraphic* graphic)
{
    const MorvaneStyle* style = graphic->style();
    if (style && style->textPositionStyle())
        return style->textPositionStyle()->defaultTextScale();
    return graphic->defaultTextScale();
}
} // namespace

QStringList KMTextTool::preferredInspectors() const
{
    const QString application = KytoMorvaneBundleIdentifier;
    return {application + QStringLiteral(".TextPositionInspector"), application + QStringLiteral(".ShadowInspector"),
            QStringLiteral("Font"), application + QStringLiteral(".List")};
}

// Each value is compared before it is set, so a prototype that is already right is not written to
// again.
void KMTextTool::graphicChanged(Graphic* prototype)
{
    if (auto* solid = dynamic_cast<SolidGraphic*>(prototype)) {
        if (solid->autosizing() != SolidGraphic::AutosizingFitOneLine)
            solid->setAutosizing(SolidGraphic::AutosizingFitOneLine);
        if (solid->textScale() != textToolDefaultTextScale(solid))
            solid->setTextScale(textToolDefaultTextScale(solid));
    }
    // Comes last so that the base class works with the corrected prototype; it also runs for a
    // prototype that is not a SolidGraphic.
    KMGraphicTool::graphicChanged(prototype);
}

QString KMTextTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMTextTool::toolTip() const
{
    // The key is put in after translation, so a translated text can place %@ wherever its grammar
    // needs it.
    return KMLocalizedString(QStringLiteral("Text Tool (%@): Create new text or edit existing text"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

Cursor KMTextTool::cursorForGraphicView(GraphicView*)
{
    return Cursor::IBeamCursor();
}

// Switches off drawing in the elements the style has and leaves the elements themselves in place.
// Missing elements are not added, and a graphic without a style stays as it is.
void KMTextTool::makeFreeText(SolidGraphic* graphic)
{
    if (MorvaneStyle* style = graphic->style()) {
        if (style->fillStyle())
            style->fillStyle()->setDraws(false);
        if (style->strokeStyle())
            style->strokeStyle()->setDraws(false);
        if (style->shadowStyle())
            style->shadowStyle()->setDraws(false);
    }
}

Ref<Graphic> KMTextTool::defaultPrototype() const
{
    Ref<ShapedGraphic> text = Graphic::create<ShapedGraphic>();
    text->setBounds(kPrototypeBounds);
    makeFreeText(text.get());
    if (TextArea* area = text->textArea()) {
        area->setVerticalPadding(0);
        area->setPaddingAroundTextInPixels(0);
        area->setContents(KMLocalizedString(QStringLiteral("A")));
    }
    // Autosizing and scale follow the contents and the zero paddings, and resizeIfNeeded runs
    // after all of them, so that the size is worked out from the final settings.
    text->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    text->setTextScale(textToolDefaultTextScale(text.get()));
    if (TextArea* area = text->textArea())
        area->resizeIfNeeded();
    return text;
}

// Gives an empty string for a graphic that is not solid, has no text area or has no characters.
QString KMTextTool::descriptionForPrototype(const Graphic* prototype) const
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(prototype);
    if (!solid || !solid->textArea())
        return {};
    if (solid->textArea()->contentsLength() == 0)
        return {};
    // Text that names no font is drawn in the default text font.
    const Font font = fontAttribute(solid->textArea()->startingFontAttributes());
    // The three-argument form of arg replaces all markers in one pass, so a font name that happens
    // to contain "%2" is not filled in a second time. One decimal is kept, so a size of 12 reads
    // "12.0".
    return QStringLiteral("%1 %2%3")
        .arg(font.displayName(), QString::number(font.pointSize(), 'f', 1), KMLocalizedString(QStringLiteral("pt")));
}

Ref<Graphic> KMTextTool::loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const
{
    Ref<ShapedGraphic> text = Graphic::create<ShapedGraphic>();
    // Held back until the text is complete, so observers do not see the half-loaded states in
    // between. A new early return in this function would have to call allowNotifications first.
    text->disallowNotifications();
    text->loadPropertyListRepresentation(dictionary, context);
    // Has to follow the loading: the dictionary may bring its own bounds and a style that draws
    // fill, stroke or shadow, and this step and the next override them.
    text->setBounds(kPrototypeBounds);
    makeFreeText(text.get());
    if (TextArea* area = text->textArea()) {
        // The stored text's attributes (font, colour) stay: only the characters change.
        area->setContents(KMLocalizedString(QStringLiteral("A")));
    }
    text->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    text->setTextScale(textToolDefaultTextScale(text.get()));
    if (TextArea* area = text->textArea())
        area->resizeIfNeeded();
    text->allowNotifications();
    return text;
}

bool KMTextTool::graphicAppliesToTool(const Graphic* graphic) const
{
    // The null test must come first, since typeid on a dereferenced null pointer throws. Comparing
    // typeid turns away subclasses of ShapedGraphic, which a dynamic_cast would let through, and
    // makes the static_cast below valid.
    if (!graphic || typeid(*graphic) != typeid(ShapedGraphic))
        return false;
    const TextArea* text = static_cast<const ShapedGraphic*>(graphic)->textArea();
    return text && text->contentsLength() > 0;
}

bool KMTextTool::graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const
{
    return graphic && prototype && graphic->isSimilarToGraphic(prototype, qint32(kEquivalenceStyleMask));
}

// Sets the target that mouseDown later reads, so each way out of this function except the one for
// a null view leaves the target matching the pointer.
void KMTextTool::mouseMoved(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const QPointF point = view->canvasPoint(event);
    // A point outside the visible part of the canvas hits nothing, and the target is cleared only
    // if there is one.
    if (!TrackingLoop::isVisible(view, point)) {
        if (view->targetGraphic())
            view->setTargetGraphic(nullptr);
        return;
    }
    // The first graphic that reports a hit wins, so the order of visibleGraphics decides between
    // overlapping ones. Graphics on a locked layer are passed over; a graphic without a layer
    // counts as unlocked.
    for (Graphic* graphic : view->visibleGraphics()) {
        if (graphic->layer() && graphic->layer()->isLocked())
            continue;
        int targetInfo = 0;
        bool wouldCreate = false;
        // The target is the graphic that hitTextAtPoint returns, which need not be the one that
        // was asked.
        if (Graphic* holder = graphic->hitTextAtPoint(point, &targetInfo, &wouldCreate)) {
            view->setTargetGraphic(holder, targetInfo, wouldCreate ? kCreateTextHighlightMode : kEditTextHighlightMode);
            return;
        }
    }
    view->setTargetGraphic(nullptr);
}

void KMTextTool::mouseDown(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    // Kept alive: clearing the target may be the last thing that pointed at it.
    const Ref<Graphic> target(view->targetGraphic());
    if (KMSelection* selection = view->selection())
        selection->clearSelection();
    // Selection and highlight are both cleared before textClick, so that whatever the click starts
    // is not undone by the clearing.
    view->setTargetGraphic(nullptr);
    // When textClick answers false the press is not used up, and it goes on to make a new text as
    // if there had been no target.
    if (target && target->textClick(view->canvasPoint(event), view))
        return;
    KMGraphicTool::mouseDown(event, view);
}

void KMTextTool::editCreatedGraphic(Graphic* graphic, GraphicView* view)
{
    auto* solid = dynamic_cast<SolidGraphic*>(graphic);
    if (!view || !solid || !solid->textArea())
        return;
    // Editing starts before the wait for the key, and a tool that is not temporary is finished
    // here.
    view->editTextArea(solid->textArea());
    EventSource* events = view->eventSource();
    if (!isTemporary() || !events)
        return;
    // The window going inactive ends the wait too: the key-up then goes elsewhere.
    const std::optional<Event> up = events->nextEventMatchingMask(EventMasks::KeyUp | EventMasks::AppKitDefined,
                                                                 EventSource::distantFuture, false);
    // Only a key-up leads to the key-downs being dropped. If the wait ended through the other
    // event kind, the queued key-downs are left alone.
    if (up && up->type == EventType::KeyUp)
        events->discardEventsMatchingMask(EventMasks::KeyDown, *up);
}
