#pragma once
// The names of text attributes in attribute dictionaries, with the values documents store them
// under, and the values of the underline and strikethrough style attributes.
#include <QString>

inline const QString NSFontAttributeName = QStringLiteral("NSFont");
inline const QString NSParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
inline const QString NSForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString NSBackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
inline const QString NSKernAttributeName = QStringLiteral("NSKern");                 // points
inline const QString NSUnderlineStyleAttributeName = QStringLiteral("NSUnderline");  // int
inline const QString NSUnderlineColorAttributeName = QStringLiteral("NSUnderlineColor");
inline const QString NSStrikethroughStyleAttributeName = QStringLiteral("NSStrikethrough");
inline const QString NSStrikethroughColorAttributeName = QStringLiteral("NSStrikethroughColor");
inline const QString NSSuperscriptAttributeName = QStringLiteral("NSSuperScript");   // int levels
inline const QString NSBaselineOffsetAttributeName = QStringLiteral("NSBaselineOffset"); // points
inline const QString NSObliquenessAttributeName = QStringLiteral("NSObliqueness");   // skew
inline const QString NSExpansionAttributeName = QStringLiteral("NSExpansion");       // log scale
// Percent of the font size; positive strokes only, negative strokes and fills.
inline const QString NSStrokeWidthAttributeName = QStringLiteral("NSStrokeWidth");
inline const QString NSStrokeColorAttributeName = QStringLiteral("NSStrokeColor");
inline const QString NSShadowAttributeName = QStringLiteral("NSShadow");
inline const QString NSLinkAttributeName = QStringLiteral("NSLink");                 // QUrl or string
inline const QString NSAttachmentAttributeName = QStringLiteral("NSAttachment");
inline const QString NSLigatureAttributeName = QStringLiteral("NSLigature");         // 0, 1, 2
inline const QString NSToolTipAttributeName = QStringLiteral("NSToolTip");
inline const QString NSCursorAttributeName = QStringLiteral("NSCursor");
inline const QString NSCharacterShapeAttributeName = QStringLiteral("NSCharacterShape");
inline const QString NSGlyphInfoAttributeName = QStringLiteral("NSGlyphInfo");
inline const QString NSMarkedClauseSegmentAttributeName = QStringLiteral("NSMarkedClauseSegment");
inline const QString NSSpellingStateAttributeName = QStringLiteral("NSSpellingState");

// Underline and strikethrough: a style OR a pattern, optionally OR the by-word mask.
enum : int {
    NSUnderlineStyleNone = 0x00,
    NSUnderlineStyleSingle = 0x01,
    NSUnderlineStyleThick = 0x02,
    NSUnderlineStyleDouble = 0x09,
    NSUnderlinePatternSolid = 0x0000,
    NSUnderlinePatternDot = 0x0100,
    NSUnderlinePatternDash = 0x0200,
    NSUnderlinePatternDashDot = 0x0300,
    NSUnderlinePatternDashDotDot = 0x0400,
    NSUnderlineByWordMask = 0x8000,
};
constexpr int kUnderlineStyleMask = 0x00FF;
constexpr int kUnderlinePatternMask = 0x0700;
