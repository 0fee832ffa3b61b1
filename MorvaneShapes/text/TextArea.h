#pragma once
// The text of one solid graphic (a shape or a line label): its storage, the display copy in
// which text variables are replaced, the outline editor's copy, the layout settings read
// through the graphic's text-position style, and the geometry and sizing of the laid-out text.
// Every measurement lays the text out with a layout manager taken from one process-wide pool.
//
// The graphic owns its text area and hands it its bounds; the text area reaches the graphic
// through a weak reference, so an undo record that outlives the graphic finds none.
// Main thread only, except the pool and the read-only geometry that drawing uses from the
// image-cache worker threads.
#include "text/KMTextStorage.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextView.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AttributedString;
class FontChangeSender;
class Graphic;
class KAColorProfile;
class KFDelayedEvent;
class KMImportContext;
class KFDictionaryReader;
class KMModel;
class TextLayoutManager;
class KMAbstractDrawingView;
class PooledTextLayout;
class QColor;
class TextStorage;
class TextPositionStyleElement;

class TextArea : public KFObject, public KMTextStorageFastDelegate, public TextViewDelegate {
public:
    // What setContents takes: a plain string, an attributed string or a text storage (the
    // area's own storage changes nothing). It only points at the caller's value; an attributed
    // string given as a temporary is moved from rather than copied.
    class Contents {
    public:
        Contents(const QString& string) : m_plain(&string) {}
        Contents(const AttributedString& string) : m_attributed(&string) {}
        Contents(AttributedString&& string) : m_attributed(&string), m_movable(&string) {}
        Contents(const TextStorage& storage) : m_storage(&storage) {}
        const QString* plain() const { return m_plain; }
        const AttributedString* attributed() const { return m_attributed; }
        const TextStorage* storage() const { return m_storage; }
        AttributedString* movable() const { return m_movable; }

    private:
        const QString* m_plain = nullptr;
        const AttributedString* m_attributed = nullptr;
        const TextStorage* m_storage = nullptr;
        AttributedString* m_movable = nullptr;
    };

    // Horizontal alignment codes of the graphic's style.
    enum : qint32 { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignJustified = 3 };
    // Text flow codes: the text overflows, is clipped to the outline, or resizes the graphic.
    enum : qint32 { FlowOverflow = 0, FlowClip = 1, FlowResizeGraphic = 2 };

    // The width that stands for a line that never wraps.
    static constexpr float kUnwrappedWidth = 1000000; // points
    // Allowed extent of a text whose graphic is on no canvas.
    static constexpr float kNoCanvasMaxSide = 5000; // points
    // Size of the container of a newly made pooled layout manager.
    static constexpr qreal kPooledContainerSide = 1000000; // points
    // Height of the second layout when the first laid out no glyph.
    static constexpr qreal kRetryLayoutHeight = 100000; // points
    // Size differences up to this do not count as a new size.
    static constexpr float kSizeChangeTolerance = 0.5f; // points
    // A required size within this of the bounds leaves them alone.
    static constexpr float kResizeTolerance = 1.0f; // points
    // How far the used rectangle of a layout is inset on every side when it is kept.
    static constexpr qreal kUsedRectInset = 0.5; // points
    // The smallest size of a text, and the height of an empty one.
    static constexpr float kMinimumTextWidth = 2; // points
    static constexpr float kEmptyTextHeight = 12; // points
    // Where the height of the tallest line element starts.
    static constexpr float kMinimumLineHeight = 4; // points
    // Font size of the outline editor's copy.
    static constexpr qreal kOutlineFontSize = 12; // points
    // Settings answered by a text area without a graphic.
    static constexpr qint32 kNoGraphicTextFlow = FlowResizeGraphic;
    static constexpr quint32 kNoGraphicPadding = 5;         // points
    static constexpr quint32 kNoGraphicVerticalPadding = 0; // points

    // initWithSolidGraphic: graphic may be null (the outline rows' texts).
    explicit TextArea(Graphic* graphic = nullptr);
    ~TextArea() override;
    TextArea(const TextArea&) = delete;
    TextArea& operator=(const TextArea&) = delete;

    // ---- Link to the graphic -------------------------------------------------------------------
    Graphic* solidGraphic() const;
    void setGraphicToNil() { m_graphic.reset(); }
    bool itsMyFirstTimeEditing() const { return m_itsMyFirstTimeEditing; }
    void setItsMyFirstTimeEditing(bool first = true) { m_itsMyFirstTimeEditing = first; }

    // ---- Storages ------------------------------------------------------------------------------
    // The storage, made empty (without undo) on first use.
    KMTextStorage* contents();
    // 0 without a storage; never makes one.
    qsizetype contentsLength() const { return m_contents ? m_contents->length() : 0; }
    virtual void setContents(const Contents& contents);
    void undoableSetContents(const AttributedString& contents);
    // Registers the restoring of the current text as the inverse of a change about to be made.
    void prepareForContentsChanges();
    // The display copy, else the storage (null when neither exists).
    TextStorage* displayContents() const;
    // Whether what is laid out is the storage itself: not edited in place, and with no display
    // copy (which is made again from the canvas without the graphic changing).
    bool readsOwnStorage() const { return !isEditing() && !m_displayContents; }
    // The storage while editing, else the display copy, else the storage; never makes one.
    TextStorage* activeContents() const;
    // The outline copy, rebuilt from the contents on every call.
    KMTextStorage* outlineContents();
    // Rebuilds the display copy for canvas (null: none is kept).
    void updateDisplayContentsForModel(KMModel* model);
    void updateDisplayContents();
    bool hasDisplayContents() const { return bool(m_displayContents); }
    static const AttributedString& defaultContents();

    // ---- Change propagation --------------------------------------------------------------------
    void textStorageDidProcessEditing(KMTextStorage* storage) override;
    // The storage asks for the stored alignment on text typed into it while empty.
    void adjustAlignment(KMTextStorage* storage) override;
    void charactersDidChange(KMTextStorage* storage) override;
    void textStorageDidEdit(KMTextStorage* storage) override;
    void _contentsChanged();
    void _contentsChangedWhileUndoingOrRedoing();
    void _updateGroupBounds();

    // ---- Queries -------------------------------------------------------------------------------
    // A character other than white space and line ends.
    bool containsVisibleCharacters() const;
    bool isWorthSaving() const;
    // False while the text shows variables: such a graphic is not drawn from an image cache.
    bool shouldCache() const { return !m_displayContents; }
    virtual bool isEditable() const;
    bool isEditing() const { return !m_personalEditor.isNull(); }

    // ---- Layout settings, read through the graphic's text-position style -----------------------
    qint32 textFlow() const;
    bool autoWrap() const;
    quint32 paddingAroundTextInPixels() const;
    quint32 verticalPadding() const;
    void setPaddingAroundTextInPixels(quint32 padding);
    void setVerticalPadding(quint32 padding);
    float hyphenationFactor() const { return m_hyphenationFactor; }
    void setHyphenationFactor(float factor);
    bool allowsHyphenation() const { return m_hyphenationFactor > 0; }
    void setAllowsHyphenation(bool allows);

    // ---- Alignment -----------------------------------------------------------------------------
    // Style codes to paragraph alignments and back (unknown codes are left aligned).
    static NSTextAlignment textAlignment(qint32 horizontalAlignment);
    static qint32 horizontalAlignmentFromTextAlignment(NSTextAlignment textAlignment);
    // The alignment of the first paragraph (stored), else the stored one.
    qint32 horizontalAlignment();
    // Stores the alignment in the graphic's style and here, undoably.
    void _setHorizontalAlignment(qint32 alignment);
    void makeContentsUseHorizontalAlignment();
    // Gives every paragraph of the storage the stored alignment, undoably.
    void adjustAlignment();
    void adjustAlignment(TextStorage& text);
    // The same for a text not yet held by anything: no undo is recorded.
    void adjustAlignment(AttributedString& text) const;
    // Gives the runs of text that carry no paragraph style this area's alignment, which is what
    // its frame is placed by; styled runs keep theirs. No undo is recorded.
    void alignUnstyledParagraphs(AttributedString& text);

    // ---- Attribute edits, each recording its own undo ---------------------------------------------
    // The commands of the font panel, the text menus, the inspectors and scripting. They cover the
    // whole text (or the range given); an open in-place editor's selection and typing attributes
    // take part once the editor exists.
    // The alignment of the paragraph being edited, else horizontalAlignment().
    qint32 currentHorizontalAlignment();
    // Stores the alignment (undoably) and gives it to every paragraph.
    void setHorizontalAlignment(qint32 alignment);

    // Registers the undo of a change of attribute name over range of text: the one value the range
    // holds, else the whole text. A range at NSNotFound stands for the whole text.
    void _saveUndo(const TextStorage& text, const QString& name, NSRange range);
    // Sets (a null value: removes) one attribute over range, or over the whole text, undoably.
    void _undoableSetAttribute(const QString& name, const QVariant& value, NSRange range);
    void _undoableSetAttribute(const QString& name, const QVariant& value);
    // Set one value over range; undo puts back what every run of the range held. A missing
    // colour sets black; a null font removes the font.
    void setColor(const std::optional<Color>& color, NSRange range);
    void _setFont(const Font& font, NSRange range);
    // The attributes replace all attributes of range.
    void _setAttributes(const TextAttributes& attributes, NSRange range);
    // The same, then the text is fitted again.
    void setFont(const Font& font, NSRange range);
    void setAttributes(const TextAttributes& attributes, NSRange range);

    // Kerning, in points added after each character.
    static constexpr float kKerningStep = 0.5f; // points
    NSRange trackingAndKerningRange() const;
    void loosenKerning() { _modifyKerning(kKerningStep); }
    void tightenKerning() { _modifyKerning(-kKerningStep); }
    void _modifyKerning(float delta);
    void useStandardKerning();
    void setTracking(float points);
    // Gives the kern to every stretch that has none; 0 turns kerning off there.
    void setTrackingForKernedSpans(qreal kern);
    // The one kern of the whole text (0 for none); none for empty or mixed kerning.
    std::optional<qreal> kerning() const;

    // Line spacing in points. The default range is the whole text.
    static constexpr NSRange kDefaultSpacingRange{NSNotFound, NSNotFound};
    static constexpr float kLineSpacingStep = 1.0f; // points
    // A relative change adds to each paragraph's spacing, never going below 0.
    void setInterLineSpacing(float spacing, NSRange range, bool relative);
    void setInterLineSpacing(float spacing) { setInterLineSpacing(spacing, kDefaultSpacingRange, false); }
    void increaseInterLineSpacing() { setInterLineSpacing(kLineSpacingStep, kDefaultSpacingRange, true); }
    void decreaseInterLineSpacing() { setInterLineSpacing(-kLineSpacingStep, kDefaultSpacingRange, true); }
    // The spacing of the paragraph style covering the whole text (0 without one); none for an
    // empty text or several styles.
    std::optional<qreal> interLineSpacing() const;
    // None for an empty text or an index without a paragraph style.
    std::optional<qreal> interLineSpacingAtIndex(qint32 index) const;

    // Underline (single) and outline (stroke width 3) the whole text when the sender shows the
    // setting off, remove it when on.
    static constexpr double kOutlineStrokeWidth = 3; // percent of the font size
    virtual void underline(FontChangeSender& sender);
    virtual void outline(FontChangeSender& sender);
    // The font panel's commands.
    virtual void changeTextColor(const QColor& color);
    virtual void changeFont(FontChangeSender& sender);
    virtual void scaleFont(float factor);
    virtual void changeAttributes(FontChangeSender& sender);

    // ---- Font style summaries and colour conversion ---------------------------------------------
    // A summary holds the font (when the text has one), the foreground colour (black for none) and
    // the kern (0 for none) at a position that has at least one of them.
    // The summary at the start of the text; empty for an empty text.
    virtual QVariantMap startingFontAttributes() const;
    // One summary per line ("\n"-separated) whose first character has any of the three; none for
    // an empty text.
    std::optional<QList<TextAttributes>> paragraphFontAttributes() const;
    // Gives line i the font, colour and kern of summary i (the last summary to lines past the end),
    // each undoably; values of the wrong type are skipped.
    void applyParagraphFontAttributes(const QList<TextAttributes>& summaries);
    // Whether the two texts start alike (font, similar colour, kern) where the style filter mask
    // asks for text fonts (all of it by default). A null other counts as an empty text.
    bool isSimilarToTextArea(const TextArea* other) const;
    bool isSimilarToTextArea(const TextArea* other, quint32 mask) const;
    // Converts every foreground colour (black where none) between the profiles; no undo.
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);
    // Turns foreground colours given as lists of three or four numbers (red, green, blue, alpha)
    // into colours; every other value that is not a colour becomes black.
    static void validateTextStorageColors(TextStorage& text);

    // Replaces every placeholder marker, calendar format, "%>" with the date in that format.
    void updateStorage(AttributedString& text, const std::optional<QDateTime>& date, const QString& marker) const;

    // ---- Layout-manager pool (any thread) ------------------------------------------------------
    using LayoutManagerFactory = Ref<TextLayoutManager> (*)();
    // A ready layout manager with one text container; the caller owns it until released.
    static Ref<TextLayoutManager> getLayoutManager();
    // Detaches it from its text and keeps it for the next user; null is ignored.
    static void releaseLayoutManager(Ref<TextLayoutManager> manager);
    // Makes the layout managers the pool creates from now on (null: the platform's own).
    static void setLayoutManagerClass(LayoutManagerFactory factory);
    // How many idle layout managers the pool holds.
    static qsizetype pooledLayoutManagerCount();

    // ---- Geometry ------------------------------------------------------------------------------
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    // Where the text is laid out and drawn, before rotation.
    QRectF textBounds();
    // What the laid-out text covers, before rotation.
    QRectF usedTextBounds();
    // The box around rect turned with the text about the graphic's centre.
    QRectF frameWithRect(const QRectF& rect) const;
    QRectF frame() { return frameWithRect(textBounds()); }
    // Whether the text changed since it was last measured (measured when next read).
    bool isMeasureStale() const { return m_realSizeIsStale && !m_requiredSizeIsSet; }
    // A rectangle holding frame(), had without laying a changed text out: the text can grow no
    // larger than the layout's container (maxSize). The frame itself once measured.
    QRectF frameReach();
    // frameReach bounded more closely for a wrapping text: no taller than a line per character
    // in its tallest font when every character is one its fonts draw themselves. A pass over
    // the text and its runs, for callers that would otherwise lay it out. *onLargerCanvas says
    // whether it holds on a larger canvas too (bounded by the lines, not by the container).
    QRectF closeFrameReach(bool* onLargerCanvas = nullptr);

    // The arithmetic behind textBounds: B the bounds, R the required size, U the used rectangle
    // of the last layout (taken from R when its height is 0, which the caller keeps), the
    // placement in force, and the settings it depends on.
    struct TextBoundsInputs {
        QRectF bounds;
        QSizeF realSize;
        QRectF usedRect;
        qint32 placement = 1;
        qint32 alignment = AlignLeft;
        bool autoWrap = true;
        qint32 textFlow = FlowOverflow;
        qreal pad = 0;
        qreal vpad = 0;
    };
    static QRectF textBoundsFor(TextBoundsInputs& inputs);
    // The box around rect turned by degrees about centre.
    static QRectF rotatedFrame(const QRectF& rect, QPointF centre, float degrees);

    // ---- Sizing --------------------------------------------------------------------------------
    // The size the text needs at width, paddings included (kept as realSize).
    QSizeF requiredSize(float width);
    // The size of the laid-out text alone at a layout width (keeps actualRectUsed).
    QSizeF _requiredSize(float width);
    // The open editor's layout manager when it has laid this text out as a measure at that
    // container size would; else null.
    TextLayoutManager* editorLayoutForMeasuring(TextStorage* text, qreal containerWidth, qreal containerHeight) const;
    QSizeF minSize() const;
    QSizeF maxSize() const;
    float _minimumHeightForRange(NSRange range) const;
    void resizeIfNeeded() { resizeIfNeededAndKeepOrigin(false); }
    void resizeIfNeededAndKeepOrigin(bool keepOrigin);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    bool isRightToLeft();
    // The record of the last layout; a size change measured lazily is measured first.
    QSizeF realSize()
    {
        refreshStaleRealSize();
        return m_realSize;
    }
    QRectF actualRectUsed()
    {
        refreshStaleRealSize();
        return m_actualRectUsed;
    }


    // ---- Drawing, hit testing, run export and picture output -----------------------------------
    // Texts smaller than a device pixel either way are not drawn.
    static constexpr qreal kMinimumDrawnSide = 1; // device pixels
    // Height of the container the drawn text is laid out in: tall enough for any text.
    static constexpr qreal kDrawingContainerHeight = 1e10; // points
    // How far the glyph highlight's glow may reach beyond the text frame, and the further margin
    // the colouring covers.
    static constexpr qreal kGlowReach = 9;  // points
    static constexpr qreal kGlowMargin = 8; // points
    // The frame highlight's clip beyond its rectangle, and the margin its colouring covers.
    static constexpr qreal kBorderClipMargin = 1;  // points
    static constexpr qreal kBorderColourMargin = 2; // points

    // Draws the text turned with the graphic's text rotation about the graphic's centre, clipped
    // to the outline for text flow 1. Nothing without a view, for an empty or sub-pixel text, or
    // while this text is being edited in view. Any thread: one process-wide lock serializes the
    // layout and drawing of every text.
    void drawInView(KMAbstractDrawingView* view);
    // The glow around the glyphs, in the highlight colour at the view's throb.
    void drawTextHighlightInView(KMAbstractDrawingView* view);
    // The glow around the text frame, turned with the text.
    void drawTextBorderHighlightInView(KMAbstractDrawingView* view);
    // Whether point (canvas coordinates) lies in the rectangle used by the laid-out text.
    virtual bool textHitAtPoint(QPointF point);
    // Whether point lies on a glyph.
    bool textReallyHitAtPoint(QPointF point);
    // What an exporter is handed for each piece of a line with one set of attributes: the
    // display text, the piece's characters, the layout manager, the piece's glyphs, the used
    // rectangle of its line fragment (relative to the origin of textBounds), its attributes and
    // the caller's context.
    using RunFunction = void (*)(const TextStorage& text, NSRange characterRange, TextLayoutManager& layoutManager,
                                 NSRange glyphRange, const QRectF& lineUsedRect, const TextAttributes& attributes,
                                 void* context);
    void applyFunctionToRuns(RunFunction function, void* context);
    // Held by a writer that measures a text (textBounds) and then walks its runs: while it lives,
    // a measure made of the text keeps its layout for the run walk instead of handing it back to
    // the pool, so the text is laid out once; the layout goes back to the pool when it ends.
    // Nothing is kept on the text area beyond it. Main thread, one at a time per text.
    class MeasuredLayoutScope {
    public:
        explicit MeasuredLayoutScope(TextArea* area);
        ~MeasuredLayoutScope();
        MeasuredLayoutScope(const MeasuredLayoutScope&) = delete;
        MeasuredLayoutScope& operator=(const MeasuredLayoutScope&) = delete;

    private:
        friend class TextArea;
        Ref<TextArea> m_area;
        std::unique_ptr<PooledTextLayout> m_layout;
    };
    // Draws the text into the current QuickDraw port (picture export), unrotated.
    void drawQuickdraw();
    // Starts in-place editing in view; a null click starts it without placing the insertion
    // point. Views that host no editor are only told (startEditingTextArea).
    virtual void startEditingWithEvent(const QPointF* click, KMAbstractDrawingView* view);

    // ---- In-place editing ----------------------------------------------------------------------
    // The editor is a text view the application makes (its class lives above this library); it
    // edits the storage itself, laid out as the canvas draws it.
    using EditorFactory = TextView* (*)();
    static void setEditorFactory(EditorFactory factory);
    static EditorFactory editorFactory();
    // A new editor, or null when no factory is installed.
    static TextView* newEditor();
    // How long an editor is kept after editing ends, for editing the same text again.
    static constexpr int kOldEditorLifetime = 2500; // milliseconds
    // Ends editing in view (null: wherever the text is edited). The whole edit is one undo step
    // of the graphic's undo manager, registered with its first change: it puts back the text
    // and the geometry of the graphic and its groups together.
    void endEditingInView(KMAbstractDrawingView* view);
    TextView* personalEditor() const { return m_personalEditor; }
    TextView* oldPersonalEditor() const { return m_oldPersonalEditor; }
    KFDelayedEvent* removeOldEditor() const { return m_removeOldEditor.get(); }
    void textDidChange(TextView* editor) override;
    void textDidEndEditing(TextView* editor, int movement) override;
    bool textViewClickedOnLink(TextView* editor, const QVariant& link, qsizetype index) override;
    void _resizePersonalEditor();
    void _redisplayPersonalEditor();
    void _stashOldEditor();
    void _removeOldEditor();
    void _prepEditorForEditing(TextView* editor, KMAbstractDrawingView* view);
    // The graphic's fill made opaque when it draws, else the canvas colour.
    Color editingBackgroundColor();
    // A frame coordinate moved to the nearest device pixel (p points per pixel) of a view whose
    // visible area starts at origin; and the growing alignment that resizing the editor uses.
    static qreal alignToNearestPixel(qreal value, qreal origin, qreal p);
    static QRectF alignGrowingToPixels(const QRectF& rect, qreal p);
    // The undo name of an in-place edit.
    static QString typingUndoActionName();

    // ---- Property-list archive -----------------------------------------------------------------
    // The text dictionary stored under the graphic's "Text" key.
    QVariantMap propertyListRepresentation();
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context);
    // Writes "VerticalPad", "Pad" and "Align" where they differ from the defaults.
    void addTextPositionAttributesToDictionary(QVariantMap& dictionary);
    void loadTextPositionAttributesFromDictionary(const QVariantMap& dictionary, KMImportContext* context);
    void loadTextPositionAttributesFromReader(const KFDictionaryReader& dictionary, KMImportContext* context);
    // A foreground colour that RTF cannot carry: translucent, or outside calibrated RGB and white.
    bool containsTransparentText() const;

protected:
    Ref<KMTextStorage> m_contents;
    // The in-place editor while editing, else null; in-place editing makes and frees it. A
    // widget inside the canvas view: it may go with the view, so it is watched.
    QPointer<TextView> m_personalEditor;

private:
    void registerUndo(std::function<void()> inverse, bool displayHook = true);
    void storeHorizontalAlignment(qint32 alignment, qint32 old);
    // What one attribute (an empty name: the whole attribute set) held over each stretch.
    struct AttributeRun {
        NSRange range;
        QVariant value;
    };
    // Runs set over range of the storage, registering the restoring of every run it held.
    void setRunsUndoably(const QString& name, NSRange range, const std::function<void(TextStorage&)>& set);
    void _restoreRuns(const QString& name, const QList<AttributeRun>& runs);
    // Fits the text, inside a bounds manipulation of a graphic that fits its text.
    void resizeInBoundsManipulation();
    void paddingChanged();
    TextPositionStyleElement* textPositionElement() const;
    const TextPositionStyleElement* textPositionForReading() const;
    qint32 textPlacement() const;
    // Bounds on what a layout of the text would report without laying it out: *usedHeight at
    // least the height of its used rectangle, *leastHeight at least its least height (minSize).
    // False for texts it cannot bound (attachments, raised runs, characters a fallback font
    // might draw).
    // maxWidth is maxSize's width.
    bool laidOutHeightBounds(qreal maxWidth, qreal* usedHeight, qreal* leastHeight) const;

    KFWeakRef<Graphic> m_graphic;
    qint32 m_horizontalAlignment = AlignLeft;
    QRectF m_bounds; // held at 32-bit float precision
    Ref<KMTextStorage> m_outlineContents;
    Ref<TextStorage> m_displayContents;
    bool m_itsMyFirstTimeEditing = false;
    bool m_ignoreDidProcessEditing = false;
    float m_hyphenationFactor = 0;
    bool m_wasRightToLeft = false;
    QSizeF m_realSize{0, 0}; // 32-bit float precision
    QRectF m_actualRectUsed; // 32-bit float precision
    bool m_isLoading = false;
    bool m_requiredSizeIsSet = false;
    // A size change waits to be measured until something reads the measure: opening a document
    // sets every text's bounds, and laying out thousands of texts nobody looks at yet is most of
    // the work of opening it.
    bool m_realSizeIsStale = false;
    void refreshStaleRealSize();
    // The scope that the measure lends its layout to, while one lives.
    MeasuredLayoutScope* m_measuredLayoutScope = nullptr;

    // In-place editing (see personalEditor).
    QPointer<TextView> m_oldPersonalEditor;
    std::unique_ptr<KFDelayedEvent> m_removeOldEditor;
    // What an in-place edit changes: the text, and the frames of the graphic and of its groups,
    // which follow a text that the graphic fits. Undo of the edit swaps it back in one step.
    struct EditedState;
    std::shared_ptr<const EditedState> editedState() const;
    void restoreEditedState(const std::shared_ptr<const EditedState>& state);
    // Registers the step that undoes the edit, on its first change: named and shown at once.
    void registerEditUndo();
    // Leaves the bounds manipulation the edit opened, its groups refitted; nothing to undo.
    void stopEditManipulation();
    // The state as editing found it, and whether the edit's step has been registered.
    std::shared_ptr<const EditedState> m_stateBeforeEditing;
    bool m_editUndoRegistered = false;
};

// Keys of the text dictionary besides the text-position keys.
extern const QString TextAreaContentsKey; // "Text": the RTF of the text
extern const QString RTFDContentsKey;     // "RTFD": the archived attributed text
extern const QString HyphenationKey;
// Posted with the text area after every change made in its in-place editor.
extern const QString TextAreaTextDidChangeNotification; // "TextAreaTextDidChangeNotification"      // "Hyphenation": the hyphenation factor
