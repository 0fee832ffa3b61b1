// RTF reading: what reads must write as RTF and read back with the same characters.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"

int fuzzRTF(const uint8_t* data, size_t size)
{
    KMError error;
    const std::optional<AttributedString> text = attributedStringFromRTF(fuzzBytes(data, size), &error);
    if (!text)
        return 0;
    const QByteArray rtf = RTFFromRange(*text, NSMakeRange(0, text->length()));
    const std::optional<AttributedString> again = attributedStringFromRTF(rtf, &error);
    FUZZ_CHECK(again.has_value(), "the RTF written reads back");
    FUZZ_CHECK(again->string() == text->string(), "the RTF written reads back with the same characters");
    return 0;
}
