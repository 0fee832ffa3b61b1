#pragma once
// The in-place text editor of the canvas: a text view laid over a graphic's text in the canvas
// view, editing the text area's storage itself with the layout the canvas draws it with. Its
// delegate is the text area; Return, Enter, Tab and Escape follow the "ReturnInsertsNewline" and
// "TabInsertsTab" preferences; it frames itself with a one-pixel border in the knob colour and
// has the canvas redraw what it uncovers.
#include "AppKit/Responder.h"
#include "AppKit/TextView.h"

#include <QImage>

#include <optional>

class MorvaneView;
class QTimer;
class TextTag;


class GraphTextView : public TextView, public Responder {
public:
    // The editor's container side: in effect unlimited.
    static constexpr qreal kContainerSide = 1000000; // points
    static constexpr QRectF kInitialFrame{0, 0, 100, 100};
    // How far around the editor the canvas redraws when it moves or goes.
    static constexpr qreal kBorderRedisplayOutset = 3; // points

    // A new editor with its own layout manager and container (TextArea::newEditor).
    static GraphTextView* newEditor();
    // Installs the editor and the layout manager class for every text area; once, at launch.
    static void registerClasses();

    // --- Return, Enter, Tab and Escape.
    // The current event is a key-down of Enter (character 3).
    bool isEnterTheCurrentEvent() const;
    void insertNewline() override;
    void insertNewlineIgnoringFieldEditor() override;
    void insertTab() override;
    void insertTabIgnoringFieldEditor() override;
    void cancel() override;

    // Inserts "<%tag%>" as typed, as an undo step of its own.
    void insertTextTag(TextTag* tag);
    // Whether a menu item carrying tag may insert it here: it must apply to the edited shape.
    bool validateInsertTextTag(TextTag* tag) const;
    // Spell-checks the document through the window's controller when it does that; else selects
    // the next misspelled word of this text.
    void checkSpelling(QObject* sender);
    // The editor's own commands in the responder chain, before the canvas's: "insertTextTag:"
    // (the Insert menu; the item's represented object names the variable), "checkSpelling:" and
    // "toggleContinuousSpellChecking:" (the editor's setting, stored when editing ends).
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    Responder* nextResponder() const override;

    // Puts the selected text on the find pasteboard.
    void enterSelection();
    // The canvas shows its selection, then the editor its selected range.
    void scrollSelectionToVisible();
    // An image on the clipboard in a type the image system reads, else none.
    static std::optional<QImage> imageFromPasteboard();

    // The selection's font, alignment, line spacing, kerning values and colour, into the
    // application's font manager.
    void updateFontPanel() override;
    // Whether the inner range lies within the outer one (neither location not found).
    static bool rangeIncludesRange(NSRange outer, NSRange inner);

    // --- Display.
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void setFrame(const QRectF& frame) override;
    void setNeedsDisplayInRect(const QRectF& rect) override;
    // With avoidLayout, the canvas redraws the rectangle instead of the editor.
    void setNeedsDisplayInRectAvoidAdditionalLayout(const QRectF& rect, bool avoidLayout);
    QPointF textContainerOrigin() override;
    void setMarkedText(const QString& string, NSRange selection) override;
    // A range outside the text is logged and ignored. A find indicator goes.
    void setSelectedRange(NSRange range) override;
    // Marks the range (a match just found) in bright yellow over its characters, so that the eye
    // finds it in a crowded canvas; the mark goes by itself after a moment, and at once when the
    // selection changes.
    void showFindIndicatorForRange(NSRange range);
    void hideFindIndicator();
    // The range marked, or {NSNotFound, 0}.
    NSRange findIndicatorRange() const { return m_findIndicatorRange; }

    qreal pixelsPerUnit() const override;
    QRect widgetRectForFrame(const QRectF& frame) const override;
    QPointF parentWidgetPointForSuperviewPoint(QPointF point) const override;
    MorvaneView* superview() const;

protected:
    explicit GraphTextView(TextContainer* container);

private:
    void drawFindIndicator(QPainter& painter);

    bool m_dontEvenThinkAboutDisplay = false;
    NSRange m_findIndicatorRange{NSNotFound, 0};
    QTimer* m_findIndicatorTimer = nullptr; // a child, made when first needed
};
