#pragma once
// The text view of the text system: a widget that shows and edits a text storage through its own
// layout manager and text container, so that what it edits is laid out exactly as the storage is
// drawn elsewhere. It keeps a selection and the input method's marked text, types with its typing
// attributes, moves and extends the selection with the keys, copies and pastes plain and rich
// text, and undoes its own edits while it lives. As a field editor, Return, Tab, back-tab and
// Escape end the editing and tell the delegate how the user left the text.
//
// The frame is in the units of the view the editor lies over (its superview); the widget's
// geometry and the drawing scale follow from that view (widgetRectForFrame, pixelsPerUnit).
// Main thread only.
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "Foundation/AttributedString.h"
#include "Foundation/NSRange.h"
#include "KytoFoundation/Ref.h"

#include <QTransform>
#include <QWidget>

#include <optional>
#include <vector>

class TextLayoutManager;
class TextContainer;
class TextStorage;
class TextView;

// How the user left a field editor: the "NSTextMovement" of the end-of-editing notice.
enum NSTextMovement : int {
    NSIllegalTextMovement = 0,
    NSReturnTextMovement = 0x10,
    NSTabTextMovement = 0x11,
    NSBacktabTextMovement = 0x12,
    NSCancelTextMovement = 0x17,
};

// What the editor tells the object it edits for.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    // After every change of the characters or attributes made through the editor.
    virtual void textDidChange(TextView* editor) { Q_UNUSED(editor); }
    // The field editor was left with movement (one of NSTextMovement).
    virtual void textDidEndEditing(TextView* editor, int movement)
    {
        Q_UNUSED(editor);
        Q_UNUSED(movement);
    }
    // A click on a link; true: handled, the editor does nothing more.
    virtual bool textViewClickedOnLink(TextView* editor, const QVariant& link, qsizetype index)
    {
        Q_UNUSED(editor);
        Q_UNUSED(link);
        Q_UNUSED(index);
        return false;
    }
};

class TextView : public QWidget {
public:
    // The container must belong to a layout manager; the view keeps that layout manager.
    explicit TextView(TextContainer* container, QWidget* parent = nullptr);
    ~TextView() override;

    TextLayoutManager* layoutManager() const { return m_layoutManager.get(); }
    TextContainer* textContainer() const { return m_container; }
    TextStorage* textStorage() const;

    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }

    // --- Geometry, in superview units.
    QRectF frame() const { return m_frame; }
    virtual void setFrame(const QRectF& frame);
    QPointF textContainerInset() const { return m_inset; }
    void setTextContainerInset(QPointF inset) { m_inset = inset; }
    virtual QPointF textContainerOrigin() { return m_inset; }
    QSizeF minSize() const { return m_minSize; }
    QSizeF maxSize() const { return m_maxSize; }
    void setMinSize(QSizeF size) { m_minSize = size; }
    void setMaxSize(QSizeF size) { m_maxSize = size; }
    void setHorizontallyResizable(bool resizable) { m_horizontallyResizable = resizable; }
    void setVerticallyResizable(bool resizable) { m_verticallyResizable = resizable; }
    bool isHorizontallyResizable() const { return m_horizontallyResizable; }
    bool isVerticallyResizable() const { return m_verticallyResizable; }
    // Widget pixels per superview unit, and where the frame lies in the parent widget.
    virtual qreal pixelsPerUnit() const { return 1.0; }
    virtual QRect widgetRectForFrame(const QRectF& frame) const { return frame.toAlignedRect(); }
    virtual QPointF parentWidgetPointForSuperviewPoint(QPointF point) const { return point; }
    // The editor shown turned by degrees (clockwise, y down) about centre (superview units), as
    // the text it edits is drawn; clicks are turned back the same way. 0 shows it upright.
    void setFrameRotation(qreal degrees, QPointF centre);
    qreal frameRotation() const { return m_rotation; }
    // What the superview shows of the editor: the frame, turned when the editor is turned.
    QRectF displayedFrame() const;
    // Editor units (the frame's top-left corner at 0, 0) to the widget's own pixels.
    QTransform editorToWidgetTransform() const;
    // Places the widget again after the superview's scale or scrolling changed.
    void updateWidgetGeometry();

    // --- Settings.
    bool isFieldEditor() const { return m_fieldEditor; }
    void setFieldEditor(bool fieldEditor) { m_fieldEditor = fieldEditor; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool allowsUndo() const { return m_allowsUndo; }
    void setAllowsUndo(bool allows) { m_allowsUndo = allows; }
    bool importsGraphics() const { return m_importsGraphics; }
    void setImportsGraphics(bool imports) { m_importsGraphics = imports; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    // Continuous spell checking underlines the misspelled words it shows (SpellChecker), all
    // but the word being typed at the insertion point; grammar is not checked on this platform,
    // its setting is kept for whoever stores it.
    bool isContinuousSpellCheckingEnabled() const { return m_continuousSpellChecking; }
    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isGrammarCheckingEnabled() const { return m_grammarChecking; }
    void setGrammarCheckingEnabled(bool enabled) { m_grammarChecking = enabled; }

    // --- Selection and typing attributes.
    NSRange selectedRange() const { return m_selectedRange; }
    // Clamped to the text; an insertion point takes the attributes of the character before it.
    virtual void setSelectedRange(NSRange range);
    const TextAttributes& typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const TextAttributes& attributes) { m_typingAttributes = attributes; }
    // Tells the font panel what the selection looks like; after every change of the selection.
    // Without a font panel of the platform's own there is nothing to tell.
    virtual void updateFontPanel() {}
    // The font and colour of the whole text and of what is typed next.
    void setFont(const Font& font);
    void setTextColor(const std::optional<Color>& color);
    std::optional<Color> textColor() const;
    NSTextAlignment alignment() const;
    // Align the paragraphs of the selection (and what is typed next).
    void alignLeft() { setAlignmentOfSelection(NSLeftTextAlignment); }
    void alignCenter() { setAlignmentOfSelection(NSCenterTextAlignment); }
    void alignRight() { setAlignmentOfSelection(NSRightTextAlignment); }
    void alignJustified() { setAlignmentOfSelection(NSJustifiedTextAlignment); }
    void setAlignmentOfSelection(NSTextAlignment alignment);

    // Replaces characters programmatically: the typing attributes, no undo step, no notice.
    void replaceCharactersInRange(NSRange range, const QString& string);

    // --- Commands (the key bindings' actions).
    // Replaces the marked text, else the selection, with string in the typing attributes.
    virtual void insertText(const QString& string);
    virtual void insertNewline();
    virtual void insertNewlineIgnoringFieldEditor();
    virtual void insertTab();
    virtual void insertTabIgnoringFieldEditor();
    virtual void insertBacktab();
    virtual void cancel();
    void deleteBackward();
    void deleteForward();
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void moveUp(bool extend = false);
    void moveDown(bool extend = false);
    void moveToBeginningOfLine(bool extend = false);
    void moveToEndOfLine(bool extend = false);
    void moveToBeginningOfDocument(bool extend = false);
    void moveToEndOfDocument(bool extend = false);
    void selectAll();
    void selectWordAt(qsizetype index);
    void copy();
    void cut();
    void paste();
    // The editor's own undo of its edits; each typing run is one step.
    void undo();
    void redo();
    bool canUndo() const { return m_undoIndex > 0; }
    bool canRedo() const { return m_undoIndex < m_undoStack.size(); }
    void breakUndoCoalescing() { m_coalescing = false; }
    void clearUndoStack();

    // --- Input method text, kept in the storage while it is composed.
    bool hasMarkedText() const { return m_markedRange.location != NSNotFound; }
    NSRange markedRange() const { return m_markedRange; }
    // selection: within the marked text.
    virtual void setMarkedText(const QString& string, NSRange selection);
    void unmarkText();

    // --- Events in the program's own form.
    // The key-down being handled, or none: a field editor's caller reads which key ended it.
    const Event* currentEvent() const { return m_currentEvent ? &*m_currentEvent : nullptr; }
    virtual void keyDown(const Event& event);
    // A mouse-down at a location in the parent widget's coordinates: places the insertion point,
    // selects a word on a double click and a paragraph on a triple click.
    void mouseDownAt(QPointF parentWidgetPoint, int clickCount, bool extend);
    // The character index nearest a point in superview units.
    qsizetype characterIndexForSuperviewPoint(QPointF point);

    // --- Display.
    // In editor units (the frame's units with its top-left corner at 0, 0).
    virtual void drawRect(QPainter& painter, const QRectF& rect);
    virtual void setNeedsDisplayInRect(const QRectF& rect);
    void setNeedsDisplay() { setNeedsDisplayInRect(QRectF(QPointF(0, 0), m_frame.size())); }
    // The misspelled words shown between the editor's y positions top and bottom (editor
    // units), the word being typed left out; none unless continuous spell checking is on.
    QList<NSRange> misspelledWordRangesBetween(qreal top, qreal bottom);
    // Selects the first misspelled word after the selection (wrapping round); false when the
    // text has none.
    bool selectNextMisspelledWord();
    // The glyphs of the lines that show in rect (container coordinates): what drawing rect draws.
    NSRange glyphRangeShownIn(const QRectF& rect);
    // The rectangle of the insertion point, in editor units.
    QRectF insertionPointRect();
    // Scrolls the enclosing views so that the selected range shows.
    virtual void scrollRangeToVisible(NSRange range);

protected:
    // Tells the delegate: the text changed.
    void didChangeText();
    // The field editor ends with movement.
    void endEditingWithMovement(int movement);
    // Replaces range by text and selects what follows it; recorded for undo unless marked text.
    void replaceRange(NSRange range, const AttributedString& text, bool recordUndo, bool coalesce);
    NSRange clampedRange(NSRange range) const;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct UndoStep {
        NSRange range;            // what the step inserted, in the text after it
        AttributedString removed; // what it replaced
        AttributedString inserted;
        NSRange selectionBefore;
    };
    void moveInsertionPoint(qsizetype index, bool extend);
    qsizetype lineStartFor(qsizetype index);
    qsizetype lineEndFor(qsizetype index);
    qsizetype verticalNeighbour(qsizetype index, int direction);
    void applyUndoStep(const UndoStep& step, bool undoing);
    qsizetype anchor() const;
    // The range widened so that neither end falls inside a surrogate pair.
    NSRange withinWholeCharacters(NSRange range) const;
    void drawSpellingMarks(QPainter& painter, const QRectF& rect, QPointF origin);

    Ref<TextLayoutManager> m_layoutManager;
    TextContainer* m_container; // owned by the layout manager
    TextViewDelegate* m_delegate = nullptr;
    QRectF m_frame;
    qreal m_rotation = 0;  // degrees
    QPointF m_rotationCentre;
    QPointF m_inset;
    QSizeF m_minSize{0, 0};
    QSizeF m_maxSize{1e7, 1e7};
    bool m_horizontallyResizable = false;
    bool m_verticallyResizable = true;
    bool m_fieldEditor = false;
    bool m_editable = true;
    bool m_allowsUndo = true;
    bool m_importsGraphics = false;
    bool m_drawsBackground = true;
    Color m_backgroundColor = Color::colorWithCalibratedWhite(1.0);
    bool m_continuousSpellChecking = false;
    bool m_grammarChecking = false;

    NSRange m_selectedRange{0, 0};
    bool m_anchorAtEnd = false; // an extended selection grows from its start
    qreal m_goalX = -1;         // kept by vertical moves, editor units
    TextAttributes m_typingAttributes;
    NSRange m_markedRange{NSNotFound, 0};
    std::optional<Event> m_currentEvent;
    bool m_selectingWithMouse = false;
    qsizetype m_mouseAnchor = 0;

    std::vector<UndoStep> m_undoStack;
    std::size_t m_undoIndex = 0; // steps below it are done
    bool m_coalescing = false;
};
