#pragma once
// Carries the font commands out on whole graphics (every editable text of the inspected
// graphics), each as one named undo step, and pushes the graphics' text state (font, colour,
// line spacing, alignment, kerning values) into the shared font manager.
#include "text/FontChangeSender.h"

#include <QColor>
#include <QList>

class Graphic;
class TextArea;
class UndoManager;

class FontHelper {
public:
    // The sender of a toggling command: the font manager's conversions with the state of the
    // item the user chose (its check mark: on removes the underline or outline).
    class CommandSender : public FontChangeSender {
    public:
        explicit CommandSender(State state) : m_state(state) {}
        Font convertFont(const Font& font) const override;
        Font selectedFont() const override;
        QVariantMap convertAttributes(const QVariantMap& attributes) const override { return attributes; }
        State state() const override { return m_state; }

    private:
        State m_state;
    };

    // The one font helper, made on first use.
    static FontHelper& fontHelper();

    // The font of the graphics' first text that has characters and a font, onto the font
    // pasteboard; nothing when no text has one.
    void copyFontFromGraphics(const QList<Graphic*>& graphics);
    // The font pasteboard's font on the whole of every text of the graphics (undo "Paste
    // Font"); false, and nothing changed, when the pasteboard holds no font.
    bool pasteFontToGraphics(const QList<Graphic*>& graphics, UndoManager* undo);

    void changeColor(const QColor& color, const QList<Graphic*>& graphics, UndoManager* undo);
    void underline(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo);
    void outline(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo);
    void changeFont(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo);
    void changeAttributes(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo);
    void turnOffKerning(const QList<Graphic*>& graphics, UndoManager* undo);
    void useStandardKerning(const QList<Graphic*>& graphics, UndoManager* undo);
    void tightenKerning(const QList<Graphic*>& graphics, UndoManager* undo);
    void loosenKerning(const QList<Graphic*>& graphics, UndoManager* undo);

    // The graphics' text state into the shared font manager.
    void updateFontManagerForGraphics(const QList<Graphic*>& graphics);

    // Decided by the first text with characters, at its first character; false without one.
    bool isTextOutlinedForGraphics(const QList<Graphic*>& graphics) const;
    bool isTextUnderlinedForGraphics(const QList<Graphic*>& graphics) const;

    // The editable texts of the graphics, in order.
    static QList<TextArea*> _textArrayForGraphics(const QList<Graphic*>& graphics);

private:
    FontHelper() = default;
};
