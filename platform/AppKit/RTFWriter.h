#pragma once
// Writes attributed text as RTF in the platform's form (\rtf1\ansi\ansicpg1252 with font and
// colour tables and an expanded colour table of exact components), so that RTFReader reads back
// the same attributes within RTF's units: twips for lengths, half points for font sizes.
#include "Foundation/AttributedString.h"

#include <QByteArray>

class RTFWriter {
public:
    // The RTF document of the characters in range, without document attributes. Attachments
    // and colours' alpha have no RTF form and are left out. A range outside the text raises
    // NSRangeException.
    static QByteArray RTFFromRange(const AttributedString& text, NSRange range);
};

// Shorthand for RTFWriter::RTFFromRange.
inline QByteArray RTFFromRange(const AttributedString& text, NSRange range)
{
    return RTFWriter::RTFFromRange(text, range);
}
