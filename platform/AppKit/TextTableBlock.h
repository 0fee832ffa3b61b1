#pragma once
// The table cells a paragraph lies in, kept beside its paragraph style under their own text
// attribute: the paragraph style's text blocks, which the text system here does not lay out
// but keeps for what reads the text (exports that join a row's cells with tabs).
#include <QList>
#include <QMetaType>
#include <QString>

// The attribute, on every character of the paragraph; its value a QList<TextTableBlock>,
// outermost block first.
inline const QString NSTextBlocksAttributeName = QStringLiteral("NSTextBlocks");

// One cell: its row and column in the table, how many it spans, and the table's columns.
struct TextTableBlock {
    int startingRow = 0;
    int rowSpan = 1;
    int startingColumn = 0;
    int columnSpan = 1;
    int numberOfColumns = 1;
    friend bool operator==(const TextTableBlock&, const TextTableBlock&) = default;
};
