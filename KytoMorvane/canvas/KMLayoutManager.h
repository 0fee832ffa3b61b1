#pragma once
// The layout manager every text area lays out with: a text-system failure while one line is laid
// out costs that line, never the application.
#include "AppKit/TextLayoutManager.h"

class KMLayoutManager : public TextLayoutManager {
public:
    // What a line fragment that could not be laid out answers.
    static constexpr QRectF kFailedLineFragment{0, 0, -1, -1};

    // Makes text areas lay out with this class; once, before any text is edited.
    static void registerClass();
    static Ref<TextLayoutManager> create();

    QRectF lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange = nullptr) override;

protected:
    // The base answer; a test double raises here.
    virtual QRectF baseLineFragmentRect(qsizetype glyphIndex, NSRange* effectiveGlyphRange)
    {
        return TextLayoutManager::lineFragmentRectForGlyphAtIndex(glyphIndex, effectiveGlyphRange);
    }
};
