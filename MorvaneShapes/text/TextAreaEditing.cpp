// In-place editing of a text area: the editor laid over the text in a canvas view, following
// every change, kept for a while after editing ends, and the end of editing with its undo step.
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/KMSelection.h"
#include "graphics/TrackingLoop.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextContainer.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDelayedEvent.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QWidget>

#include <atomic>
#include <cmath>

// Posted at the end of textDidChange, with the text area as the sender, once the area has been
// refitted, the view invalidated and the editor resized, so an observer reads the new bounds.
const QString TextAreaTextDidChangeNotification = QStringLiteral("TextAreaTextDidChangeNotification");

namespace TextAreaEditingDetail {

// Null until setEditorFactory is called. While it is null, startEditingWithEvent hands the editing
// to the view instead of laying an editor over it.
std::atomic<TextArea::EditorFactory> editorMaker{nullptr};

const QString kSpellingKey = QStringLiteral("ContinuallyCheckSpelling");
const QString kGrammarKey = QStringLiteral("CheckGrammarWithSpelling");
const QString kInfoColorKey = QStringLiteral("Color");
const QString kInfoFontKey = QStringLiteral("Font");
const QString kInfoSizeKey = QStringLiteral("Size");
// Added on all four sides of the area redrawn after a change, so a text 100 by 20 points redraws
// at least 110 by 30.
constexpr qreal kChangeRedisplayOutset = 5; // points

// The drawing view a widget is laid over: the canvas views are both.
KMAbstractDrawingView* drawingViewOf(const QWidget* editor)
{
    // This goes by the parent widget, so it gives null for an editor that has not been put into
    // its host yet or has been taken out again by endEditingInView.
    return editor ? dynamic_cast<KMAbstractDrawingView*>(editor->parentWidget()) : nullptr;
}

// Writes a flag only when it changes, so that an unchanged preference is not stored.
void storeFlag(const QString& key, bool value)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(key).toBool() != value)
        defaults.setObject(value, key);
}

// Stops at the first attachment found. endEditingInView asks this before it reports a text as
// empty.
bool hasAttachment(const TextStorage& text)
{
    bool found = false;
    text.enumerateAttribute(NSAttachmentAttributeName, {0, text.length()}, [&](const QVariant& value, NSRange, bool* stop) {
        if (value.isValid()) {
            found = true;
            *stop = true;
        }
    });
    return found;
}

} // namespace TextAreaEditingDetail

using namespace TextAreaEditingDetail;

void TextArea::setEditorFactory(EditorFactory factory)
{
    editorMaker.store(factory);
}

TextArea::EditorFactory TextArea::editorFactory()
{
    return editorMaker.load();
}

TextView* TextArea::newEditor()
{
    // The pointer is loaded once into a local, so the test and the call use the same factory even
    // if another thread sets a new one in between. The result is null when there is no factory,
    // and callers have to check for that.
    const EditorFactory factory = editorMaker.load();
    return factory ? factory() : nullptr;
}

QString TextArea::typingUndoActionName()
{
    return MorvaneUndoActionName(QStringLiteral("Typing"));
}

// Moves value onto the grid of step p that starts at origin. With origin 0 and p 0.5, 10.2 leaves
// a remainder of 0.2, less than half a step, and becomes 10.0; 10.3 leaves 0.3 and becomes 10.5. A
// p of zero, a negative one or NaN returns the value unchanged.
qreal TextArea::alignToNearestPixel(qreal value, qreal origin, qreal p)
{
    if (!(p > 0))
        return value;
    const qreal m = std::fmod(value - origin, p);
    return m < p / 2 ? value - m : value + (p - m);
}

// With p 0.5, an x of 10.3 becomes 10.0 and a width of 20.2 becomes 20.5, while a width of exactly
// 20 becomes 20.5 as well. A p that is not positive returns the rectangle as it is.
QRectF TextArea::alignGrowingToPixels(const QRectF& rect, qreal p)
{
    if (!(p > 0))
        return rect;
    const double x = rect.x() - std::fmod(rect.x(), p);
    const double y = rect.y() - std::fmod(rect.y(), p);
    // A size that already is a multiple of a pixel still grows by one.
    const double w = rect.width() + (p - std::fmod(rect.width(), p));
    const double h = rect.height() + (p - std::fmod(rect.height(), p));
    return QRectF(x, y, w, h);
}

Color TextArea::editingBackgroundColor()
{
    Graphic* graphic = solidGraphic();
    const MorvaneStyle* style = graphic ? graphic->style() : nullptr;
    if (style && style->fillStyle() && style->fillStyle()->draws()) {
        QColor fill = style->fillStyle()->color().toQColor();
        // The fill's own transparency is dropped here, whereas the canvas colour used without a
        // drawing fill keeps its alpha. With no graphic or no model the result is white.
        fill.setAlphaF(1.0);
        return Color::colorWithCalibratedRed(fill.redF(), fill.greenF(), fill.blueF());
    }
    const KMModel* model = graphic ? graphic->model() : nullptr;
    const QColor canvas = model ? model->canvasColor() : QColor(Qt::white);
    return Color::colorWithCalibratedRed(canvas.redF(), canvas.greenF(), canvas.blueF(), canvas.alphaF());
}

// ---- Starting ----------------------------------------------------------------------------------

void TextArea::startEditingWithEvent(const QPointF* click, KMAbstractDrawingView* view)
{
    if (!view)
        return;
    QWidget* host = view->textEditorHost();
    // Without a host widget or a factory no editor can be laid over the view, so the view is asked
    // to edit the text in its own way, and nothing in this area has been changed yet.
    if (!host || !editorFactory()) {
        view->startEditingTextArea(this, click);
        return;
    }
    if (isEditing())
        return;
    // Held while editing starts: the selection change below may be the last thing holding it.
    const Ref<TextArea> self(this);
    // The display contents give way to the real contents while editing, and the area is refitted
    // before the bounds are used to place the editor. endEditingInView has them brought up to date
    // again.
    if (m_displayContents) {
        m_displayContents.reset();
        resizeIfNeeded();
    }
    // Calls off the delayed deletion before the kept editor is taken back into use; otherwise the
    // event would still be pending during the new session.
    if (m_removeOldEditor)
        m_removeOldEditor->cancelIfPending();
    TextView* editor = m_oldPersonalEditor ? m_oldPersonalEditor.data() : newEditor();
    m_oldPersonalEditor.clear();
    if (!editor)
        return;
    m_personalEditor = editor;
    KMTextStorage* text = contents();
    // Taken before the steps below can clear a first text, so undoing the typing brings back the
    // text as it stood before editing began. The reset flag lets the first change register that
    // step.
    m_stateBeforeEditing = editedState();
    m_editUndoRegistered = false;
    _prepEditorForEditing(editor, view);
    editor->setSelectedRange({0, 0});
    // A reused editor may still carry the steps of its previous session, which do not fit this
    // one.
    editor->clearUndoStack();

    // A text edited for the first time is cleared so that typing replaces it. Its font and colour
    // are read from the first character beforehand, because the deletion takes the attributes with
    // it, and are then set on the empty editor.
    if (m_itsMyFirstTimeEditing && text->length() > 0) {
        const TextAttributes first = text->attributesAtIndex(0);
        const Font font = fontAttribute(first);
        const std::optional<Color> colour = colorAttribute(first.value(NSForegroundColorAttributeName));
        editor->setSelectedRange({0, text->length()});
        editor->replaceCharactersInRange({0, text->length()}, QString());
        editor->setFont(font);
        editor->setTextColor(colour);
    } else if (text->length() == 0) {
        // An empty text has no character to take a style from. Font and colour are each looked for
        // in the graphic's default font info first and then in the view's text tool prototype. The
        // info's font counts only when both a name and a size are there.
        const Graphic* graphic = solidGraphic();
        const QVariantMap info = graphic ? const_cast<Graphic*>(graphic)->defaultFontInfo() : QVariantMap();
        std::optional<Color> colour = KAColor::colorFromPropertyListRepresentation(info.value(kInfoColorKey));
        Font font;
        const QString name = info.value(kInfoFontKey).toString();
        if (!name.isEmpty() && info.contains(kInfoSizeKey))
            font = Font::fontWithName(name, info.value(kInfoSizeKey).toDouble());
        if (!colour) {
            const QColor fallback = view->defaultTextColorFromTextToolPrototype();
            colour = Color::colorWithCalibratedRed(fallback.redF(), fallback.greenF(), fallback.blueF(), fallback.alphaF());
        }
        // Qt reports a point size of -1 for a font sized in pixels; the system font size stands in
        // then.
        if (font.isNull())
            if (const std::optional<QFont> toolFont = view->defaultFontFromTextToolPrototype())
                font = Font::fontWithName(toolFont->family(), toolFont->pointSizeF() > 0 ? toolFont->pointSizeF() : Font::systemFontSize());
        if (!font.isNull())
            editor->setFont(font);
        editor->setTextColor(colour);
    }

    // Set after the replacing and styling above, so that these preparations do not reach this area
    // as changes typed by the user.
    editor->setDelegate(this);
    Graphic* graphic = solidGraphic();
    view->setEditingGraphic(graphic, editor);
    // The graphic is asked for anew, since the pointer taken before setEditingGraphic may no
    // longer be the one that holds this text.
    if (Graphic* still = solidGraphic())
        still->didChange(0x1);

    // An empty text has no paragraph that could carry an alignment, so the area's own is given to
    // the editor. Values other than the three named ones align left.
    if (text->length() == 0) {
        switch (m_horizontalAlignment) {
        case AlignCenter: editor->alignCenter(); break;
        case AlignRight: editor->alignRight(); break;
        case AlignJustified: editor->alignJustified(); break;
        default: editor->alignLeft(); break;
        }
    }
    editor->setEditable(isEditable());
    // Qt hides a widget when its parent changes, so show() has to come after this. The parent is
    // also what drawingViewOf goes by later.
    if (editor->parentWidget() != host)
        editor->setParent(host);
    editor->updateWidgetGeometry();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // The click is turned into a character index after the editor has its frame and its layout,
    // both of which the answer depends on.
    if (click) {
        const qsizetype index = editor->characterIndexForSuperviewPoint(*click);
        editor->setSelectedRange({index, 0});
    }
}

// Sets up a new or a reused editor alike, so whatever an earlier session left behind and this one
// depends on has to be set here again.
void TextArea::_prepEditorForEditing(TextView* editor, KMAbstractDrawingView* view)
{
    // In AppKit a field editor ends editing on Return, Tab and Backtab and reports which it was;
    // textDidEndEditing acts on those movements.
    editor->setFieldEditor(true);
    editor->setMinSize(minSize());
    editor->setMaxSize(maxSize());
    const QRectF bounds = textBounds();
    TextContainer* container = editor->textContainer();
    // The editor wraps its lines exactly where the canvas draws them: at the text's own width,
    // not at the frame's, which grows to whole device pixels; and, like the canvas, it lays out
    // the whole text, so the measure of the text while it is edited can read its layout.
    container->setWidthTracksTextView(false);
    container->setHeightTracksTextView(false);
    container->setContainerSize(QSizeF(bounds.width(), kDrawingContainerHeight));
    container->setLineFragmentPadding(0);
    // The editor does not size itself; _resizePersonalEditor sets its frame after the text's
    // bounds have changed.
    editor->setHorizontallyResizable(false);
    editor->setVerticallyResizable(false);
    QRectF frame = bounds;
    if (view && view->pixelsPerPoint() > 0) {
        // The size of one device pixel in points: 0.5 at two pixels per point. Just the corner is
        // moved onto the pixel grid, counted from the visible rectangle's origin; the size stays
        // that of the text.
        const qreal p = 1.0 / view->pixelsPerPoint();
        const QRectF visible = view->visibleRect();
        frame.moveTopLeft(QPointF(alignToNearestPixel(bounds.x(), visible.x(), p),
                                  alignToNearestPixel(bounds.y(), visible.y(), p)));
    }
    // The editor stands where the text is drawn: turned with it about the graphic's centre.
    const Graphic* graphic = solidGraphic();
    editor->setFrameRotation(graphic ? graphic->totalTextRotation() : 0, graphic ? graphic->bounds().center() : QPointF());
    editor->setDrawsBackground(false);
    editor->layoutManager()->setHyphenationFactor(m_hyphenationFactor);
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    editor->setContinuousSpellCheckingEnabled(defaults.objectForKey(kSpellingKey).toBool());
    editor->setGrammarCheckingEnabled(defaults.objectForKey(kGrammarKey).toBool());
    // The editor's layout manager is attached to the area's own storage, so typing changes the
    // contents directly and nothing has to be copied back at the end. The test keeps it from being
    // added twice.
    if (editor->layoutManager()->textStorage() != contents())
        contents()->addLayoutManager(editor->layoutManager());
    editor->setFrame(frame);
}

// ---- Following changes -------------------------------------------------------------------------

void TextArea::textDidChange(TextView* editor)
{
    // Held while the change is followed: the graphic's reaction may let go of its text.
    const Ref<TextArea> self(this);
    // Bounds and drawing bounds are taken before the refit below, so the place the text used to
    // cover is redrawn too when it shrinks.
    const QRectF old = textBounds();
    Graphic* graphic = solidGraphic();
    const QRectF drawn = graphic ? graphic->drawingBounds() : QRectF();
    // Has to come before registration is switched off on the next lines, because registerEditUndo
    // gives up while registration is disabled.
    registerEditUndo();
    // The edit's one step puts everything back; what fitting the text does on the way is not
    // a step of its own.
    const TrackingLoop::UndoRegistrationOff off(graphic ? graphic->undoManager() : nullptr);
    // Begun by the first change and left open across the following ones, until
    // stopEditManipulation closes it.
    if (graphic && !graphic->isManipulatingBounds())
        graphic->startBoundsManipulation();
    resizeIfNeededAndKeepOrigin(true);
    const QRectF now = textBounds();
    if (KMAbstractDrawingView* view = drawingViewOf(editor)) {
        const QRectF both = now.united(old).adjusted(-kChangeRedisplayOutset, -kChangeRedisplayOutset,
                                                     kChangeRedisplayOutset, kChangeRedisplayOutset);
        view->invalidateRect(drawn.isNull() ? both : both.united(drawn));
        // If the refit left the text with another graphic, that one is redrawn as well.
        if (Graphic* still = solidGraphic(); still && still != graphic)
            view->invalidateGraphic(still);
    }
    if (now != old)
        _resizePersonalEditor();
    NotificationCenter::defaultCenter().postNotificationName(TextAreaTextDidChangeNotification, this);
}

// Refits the area and lays the editor over the result. It runs after a change of the bounds and
// after an undo during editing, and does nothing when no editor is in place.
void TextArea::_resizePersonalEditor()
{
    TextView* editor = m_personalEditor;
    if (!editor)
        return;
    Graphic* graphic = solidGraphic();
    const TrackingLoop::UndoRegistrationOff off(graphic ? graphic->undoManager() : nullptr);
    resizeIfNeeded();
    const KMAbstractDrawingView* view = drawingViewOf(editor);
    const qreal scale = view ? view->pixelsPerPoint() : 1.0;
    // The centre of the rotation moves when the graphic grows, so the rotation is set again along
    // with the frame.
    if (graphic)
        editor->setFrameRotation(graphic->totalTextRotation(), graphic->bounds().center());
    const QRectF bounds = textBounds();
    // Container and frame get different widths on purpose. At two pixels per point a text 100.3
    // wide wraps at 100.3, while the frame grows to 100.5.
    editor->textContainer()->setContainerSize(QSizeF(bounds.width(), kDrawingContainerHeight));
    editor->setFrame(alignGrowingToPixels(bounds, scale > 0 ? 1.0 / scale : 0));
}

void TextArea::_redisplayPersonalEditor()
{
    if (TextView* editor = m_personalEditor)
        editor->setNeedsDisplay();
}

// ---- Ending ------------------------------------------------------------------------------------

void TextArea::endEditingInView(KMAbstractDrawingView* view)
{
    // Without a view, the views are found through the text's layout managers: a text view whose
    // parent is a drawing view leads to a call for that view. The walk goes over a local list,
    // since the nested call removes a layout manager from the text.
    if (!view) {
        KMTextStorage* text = m_contents.get();
        if (!text)
            return;
        const QList<TextLayoutManager*> managers = text->layoutManagers();
        for (auto manager = managers.crbegin(); manager != managers.crend(); ++manager) {
            const QList<Ref<TextContainer>> containers = (*manager)->textContainers();
            for (auto container = containers.crbegin(); container != containers.crend(); ++container)
                if (auto* shown = qobject_cast<QWidget*>((*container)->textView()))
                    if (KMAbstractDrawingView* superview = drawingViewOf(shown))
                        endEditingInView(superview);
        }
        return;
    }
    Graphic* graphic = solidGraphic();
    // Goes on only if the view is editing this very text, so a call for another text, or a second
    // call after the end, changes nothing.
    if (!graphic || view->editingGraphic() != graphic || view->editingTextArea() != this)
        return;
    // Both are held to the end of the method, because textIsEmpty may have the graphic deleted,
    // and this text with it.
    const Ref<TextArea> self(this);
    const Ref<Graphic> heldGraphic(graphic);
    auto* viewEditor = dynamic_cast<TextView*>(view->editorView());
    if (viewEditor) {
        // What was switched in the editor becomes the stored preference, which
        // _prepEditorForEditing reads for the next session.
        storeFlag(kSpellingKey, viewEditor->isContinuousSpellCheckingEnabled());
        storeFlag(kGrammarKey, viewEditor->isGrammarCheckingEnabled());
    }
    if (QWidget* host = view->textEditorHost())
        host->setFocus(Qt::OtherFocusReason);
    // The order matters here. The delegate goes first, so that taking the editor down is not
    // reported back. The layout manager leaves the text before the editor is stashed, since the
    // later deletion of the editor deletes it too. The local pointer is needed because
    // _stashOldEditor clears m_personalEditor.
    if (viewEditor && viewEditor == m_personalEditor) {
        TextView* editor = m_personalEditor;
        editor->setDelegate(nullptr);
        if (KMTextStorage* text = m_contents.get())
            text->removeLayoutManager(editor->layoutManager());
        _stashOldEditor();
        view->setEditingGraphic(nullptr, nullptr);
        editor->hide();
        // Without a parent the editor no longer belongs to the view's widgets, so its deletion is
        // left to _removeOldEditor.
        editor->setParent(nullptr);
        // However the editing ends, the graphic leaves the manipulation its text's changes began.
        stopEditManipulation();
        // An undo step that was registered keeps its own share of this state and still works after
        // the reset.
        m_stateBeforeEditing.reset();
        m_editUndoRegistered = false;
        updateDisplayContentsForModel(view->graphModel());
        graphic->didChange(0x1);
    }
    // A new text left empty is reported to its graphic and still counts as unedited; one with
    // content stops being a first-time text.
    if (m_itsMyFirstTimeEditing) {
        if (contentsLength() == 0) {
            graphic->textIsEmpty(this);
            return;
        }
        m_itsMyFirstTimeEditing = false;
    }
    if (contentsLength() == 0 && !hasAttachment(*contents()))
        graphic->textIsEmpty(this);
}

void TextArea::_stashOldEditor()
{
    // A removal still pending is carried out at once. Otherwise the pointer to the older editor
    // would be overwritten below and that editor never deleted. At most one old editor is kept
    // this way.
    if (m_removeOldEditor)
        m_removeOldEditor->invokeIfPending();
    else
        m_removeOldEditor = std::make_unique<KFDelayedEvent>([this] { _removeOldEditor(); }, kOldEditorLifetime);
    m_oldPersonalEditor = m_personalEditor;
    m_personalEditor.clear();
    if (m_oldPersonalEditor)
        m_removeOldEditor->invokeLater();
}

void TextArea::_removeOldEditor()
{
    // The editor owns its layout manager, which goes with it.
    delete m_oldPersonalEditor.data();
    m_oldPersonalEditor.clear();
}

void TextArea::textDidEndEditing(TextView* editor, int movement)
{
    const Ref<TextArea> self(this);
    const Ref<Graphic> graphic(solidGraphic());
    stopEditManipulation();
    // No key movement ended the editing, so just the manipulation is closed and the editor stays
    // in place.
    if (movement == NSIllegalTextMovement)
        return;
    KMAbstractDrawingView* view = drawingViewOf(editor);
    if (!view)
        return;
    // Read before endEditingInView, which takes the editor out of the view.
    const Event* current = editor->currentEvent();
    const bool escape = current && current->type == EventType::KeyDown && current->firstCharacter() == EventKeys::Escape;
    endEditingInView(view);
    // Ending may have deleted a graphic left without text.
    const bool stillOnCanvas = graphic && graphic->layer();
    switch (movement) {
    case NSReturnTextMovement:
        if (KMSelection* selection = view->selection(); selection && stillOnCanvas) {
            // Escape comes in as a Return movement too and is told apart by the key event. It
            // selects the outermost group around the graphic, while Return selects the graphic
            // itself, with the open groups reset to it first.
            if (escape) {
                selection->selectGraphic(graphic->greatestAncestor());
            } else {
                selection->clearSelection();
                if (graphic->group())
                    view->resetOpenGroups(graphic.get());
                selection->selectGraphic(graphic.get());
            }
        }
        break;
    case NSTabTextMovement: view->selectNextText(this); break;
    case NSBacktabTextMovement: view->selectPreviousText(this); break;
    default: break;
    }
}

// ---- The edit's undo step ------------------------------------------------------------------------

struct TextArea::EditedState {
    AttributedString text;
    // The reference keeps a graphic alive for as long as the undo step that may have to restore
    // it.
    struct Frame {
        Ref<Graphic> graphic;
        QRectF bounds;
        float rotation = 0;
    };
    std::vector<Frame> frames; // the graphic first, then its groups outwards
};

std::shared_ptr<const TextArea::EditedState> TextArea::editedState() const
{
    auto state = std::make_shared<EditedState>();
    if (m_contents)
        state->text = m_contents->realTextStorage();
    // Follows group() outwards, so a graphic in group A, itself in group B, gives the frames
    // graphic, A, B.
    for (Graphic* graphic = const_cast<TextArea*>(this)->solidGraphic(); graphic; graphic = graphic->group())
        state->frames.push_back({Ref<Graphic>(graphic), graphic->bounds(), graphic->rotation()});
    return state;
}

void TextArea::registerEditUndo()
{
    // One editing session gets one step, registered at its first change. The flag is set after the
    // checks, so a change made while registration is off leaves the step to a later one.
    if (m_editUndoRegistered || !m_stateBeforeEditing)
        return;
    Graphic* graphic = solidGraphic();
    UndoManager* undo = graphic ? graphic->undoManager() : nullptr;
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    m_editUndoRegistered = true;
    // The step holds the text area and the state from before editing, so it can run after editing
    // has ended.
    registerUndo([self = Ref<TextArea>(this), before = m_stateBeforeEditing] { self->restoreEditedState(before); });
    undo->setActionName(typingUndoActionName());
}

void TextArea::restoreEditedState(const std::shared_ptr<const EditedState>& state)
{
    const Ref<TextArea> self(this);
    Graphic* graphic = solidGraphic();
    // Registered with the present state before anything is changed, which makes undo and redo
    // mirror each other: undoing "Hello you" back to "Hello" leaves a step that restores "Hello
    // you". The changes that follow register nothing of their own.
    registerUndo([self, now = editedState()] { self->restoreEditedState(now); });
    const TrackingLoop::UndoRegistrationOff off(graphic ? graphic->undoManager() : nullptr);
    setContents(state->text);
    // Outermost first, as the groups' own steps are undone: a group's frame is its own, its
    // members keep theirs.
    for (auto frame = state->frames.rbegin(); frame != state->frames.rend(); ++frame)
        frame->graphic->restoreBounds(frame->bounds, frame->rotation);
    if (TextView* editor = m_personalEditor) {
        // Undone while still edited: what is typed from here on is an edit of its own.
        m_stateBeforeEditing = editedState();
        m_editUndoRegistered = false;
        const qsizetype length = contentsLength();
        // The selection is cut to the restored text. With 5 characters, a selection of 4 from 3
        // becomes 2 from 3, and one of 3 from 7 becomes a caret at 5.
        const NSRange selected = editor->selectedRange();
        const qsizetype location = std::min(selected.location, length);
        editor->setSelectedRange({location, std::min(selected.length, length - location)});
        editor->clearUndoStack(); // its steps describe the text before
        _resizePersonalEditor();
    }
}

// Called from both textDidEndEditing and endEditingInView; the later call finds no manipulation
// open, but the groups' bounds are updated each time.
void TextArea::stopEditManipulation()
{
    Graphic* graphic = solidGraphic();
    const TrackingLoop::UndoRegistrationOff off(graphic ? graphic->undoManager() : nullptr);
    if (graphic && graphic->isManipulatingBounds())
        graphic->stopBoundsManipulation();
    _updateGroupBounds();
}

bool TextArea::textViewClickedOnLink(TextView*, const QVariant&, qsizetype)
{
    // In AppKit, true tells the text view that the click has been dealt with, so the link is not
    // followed while the text is edited.
    return true;
}
