#pragma once
// The application's font manager: the platform's, knowing also the selection's text colour, line
// spacing, alignment and kerning values (each with a mixed flag where it has one), and announcing
// changes of the last three. It is the sender of the font commands that change whole graphics.
#include "text/FontChangeSender.h"

#include "AppKit/Color.h"
#include "Foundation/NSRange.h"
#include "AppKit/FontManager.h"
#include "AppKit/ParagraphStyle.h"

#include <QString>

class TextStorage;

#include <optional>
#include <set>

extern const QString KMAlignmentDidChangeNotification;       // "AlignmentDidChange"
extern const QString KMInterLineSpacingDidChangeNotification; // "InterLineSpacingDidChange"
extern const QString KMKerningDidChangeNotification;          // "KerningDidChange"

class KMFontManager : public FontManager, public FontChangeSender {
public:
    // The kerning values of a selection: points, and none for text without a kerning attribute.
    using KerningStates = std::set<std::optional<qreal>>;

    // Makes the shared font manager one of these; at process entry, before any font is shown.
    static void install();
    // The shared font manager as this class. Should something have made the platform's own
    // before install, a font manager of this class of its own serves instead.
    static KMFontManager& sharedFontManager();

    void setSelectedFont(const Font& font, bool isMultiple) override;

    std::optional<Color> fontColor() const { return m_fontColor; }
    // Stored without comparing; the text position pane shows it.
    void setFontColor(const std::optional<Color>& color);
    // Posts "InterLineSpacingDidChange" when the spacing or the flag changes.
    void setInterLineSpacing(qreal spacing, bool isMultiple);
    qreal interLineSpacing() const { return m_interLineSpacing; }
    bool isInterLineSpacingMultiple() const { return m_isInterLineSpacingMultiple; }
    // Posts "KerningDidChange" when the set changes.
    void setKerningStates(const KerningStates& states);
    // Adds the kerning values of a range of text to states: none for a stretch without a
    // kerning attribute (standard kerning), which the text position pane shows as such.
    static void addKerningStates(const TextStorage& text, NSRange range, KerningStates& states);
    const KerningStates& kerningStates() const { return m_kerning; }
    // Posts "AlignmentDidChange" when the alignment or the flag changes.
    void setAlignment(unsigned alignment, bool isMultiple);
    unsigned alignment() const { return m_alignment; }
    bool isAlignmentMultiple() const { return m_isAlignmentMultiple; }

    // The font commands' side of the sender: what the last command does to a font. It shows no
    // setting of its own (a toggling command's sender does, see FontHelper::CommandSender).
    Font convertFont(const Font& font) const override { return FontManager::convertFont(font); }
    Font selectedFont() const override { return FontManager::selectedFont(); }
    QVariantMap convertAttributes(const QVariantMap& attributes) const override { return attributes; }
    State state() const override { return State::Off; }

private:
    std::optional<Color> m_fontColor;
    KerningStates m_kerning;
    bool m_isInterLineSpacingMultiple = false;
    qreal m_interLineSpacing = 0;
    unsigned m_alignment = 0;
    bool m_isAlignmentMultiple = false;
};
