#pragma once
// A page's text as lines of lays, with the page's selection: what the PDF view hit-tests, draws
// selected and copies as plain text or RTF.
#include "PDFLineOfLays.h"

#include "KytoFoundation/KFRTFGenerator.h"

#include <QString>

#include <optional>

class PDFDrawState;

class PDFPageLays : public KFObject {
public:
    PDFPageLays() { m_lines.reserve(32); }

    const QList<Ref<PDFLineOfLays>>& lines() const { return m_lines; }
    // Appends a complete line; the page's character count grows to its end.
    void addLine(const Ref<PDFLineOfLays>& line);
    qsizetype characterCount() const { return m_characterCount; }

    // The interpreter's report of each shown code with the state it was shown in; gathering
    // codes into lays is not done, so nothing is recorded.
    void addLayCharacter(uchar code, const PDFDrawState& drawState);
    // Ends the line being filled.
    void finishLays();

    int selectionMode() const { return m_selectionMode; }
    void setSelectionMode(int mode) { m_selectionMode = mode; }
    NSRange selectionRange() const { return m_selectionRange; }
    void setSelectionRange(NSRange range) { m_selectionRange = range; }
    // Nothing selected (location NSNotFound), mode 1.
    void clearSelectionRange();
    bool hasSelection() const { return m_selectionRange.location != NSNotFound; }

    QString selectedString() const;
    KFRTFGenerator selectionRTFGenerator() const;
    void addToRTFGenerator(KFRTFGenerator& generator) const { addToRTFGenerator(generator, {0, m_characterCount}); }
    // The text of the range, with a line feed after each line whose last character it holds.
    void addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const;
    // The page's text without line breaks, made once.
    const QString& textWithoutReturns() const;

    // The range under a page point: the nearest line's answer; (0, 0) on a page without lines.
    NSRange rangeOfMousePoint(const QPointF& point) const;
    // The selection's background within a rectangle of the page, in the palette's highlight.
    void drawSelectedLaysInRect(const QRectF& rect, QPainter& painter) const;
    // The union of the frames of the selected lines, outward to whole units; empty when nothing
    // is selected.
    QRectF selectedLinesRect() const;

    QVariantMap debugDictionary() const override;

private:
    QList<Ref<PDFLineOfLays>> m_lines;
    PDFSimpleLay* m_currentLay = nullptr;
    PDFLineOfLays* m_currentLine = nullptr;
    qsizetype m_characterCount = 0;
    NSRange m_selectionRange{NSNotFound, 0};
    int m_selectionMode = 1;
    mutable std::optional<QString> m_textWithoutReturns;
};
