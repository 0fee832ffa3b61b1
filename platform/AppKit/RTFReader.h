#pragma once
// Reads RTF into an attributed string: the RTF this system writes (fonts, sizes, traits, colours,
// underline and strikethrough, baseline shifts, kerning, paragraph styles with tab stops) and,
// best effort, the RTF of word processors, whose unknown words and destinations are skipped.
#include "Foundation/AttributedString.h"
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Errors of reading RTF carry this domain and one of these codes.
extern const QString RTFErrorDomain;
enum RTFErrorCode {
    RTFNotRTFError = 1,  // the bytes do not begin an RTF document
    RTFTooLargeError,    // the input is larger than RTFReader::kMaximumInputSize
};

class RTFReader {
public:
    // Limits that keep hostile input from exhausting memory or the stack.
    static constexpr qsizetype kMaximumInputSize = qsizetype(64) * 1024 * 1024; // bytes
    static constexpr int kMaximumGroupDepth = 512;       // deeper groups are skipped whole
    static constexpr qint64 kMaximumParameter = 1'000'000'000; // larger magnitudes are clamped
    static constexpr int kMaximumTableEntries = 8192;    // fonts or colours; later ones ignored

    // The text of the RTF document in data. Malformed RTF (unbalanced braces, a truncated end,
    // unknown words) gives what could be read; data that is not RTF at all, or is too large,
    // gives none and fills *error. Document attributes (paper, margins) are not read.
    static std::optional<AttributedString> attributedStringFromRTF(QByteArrayView data,
                                                                   KMError* error = nullptr);
    // The same for an RTF document held as text, as property lists hold it: read as its UTF-8.
    static std::optional<AttributedString> attributedStringFromRTFString(QStringView text,
                                                                         KMError* error = nullptr);
};

// Shorthand for RTFReader::attributedStringFromRTF.
inline std::optional<AttributedString> attributedStringFromRTF(QByteArrayView data, KMError* error = nullptr)
{
    return RTFReader::attributedStringFromRTF(data, error);
}
