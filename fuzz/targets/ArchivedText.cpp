// The attributed-text unarchiver: text that reads must archive, and read back with the same
// characters and the same archive.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "AppKit/AttributedStringArchive.h"

int fuzzArchivedText(const uint8_t* data, size_t size)
{
    KMError error;
    const std::optional<AttributedString> text = unarchiveAttributedString(fuzzBytes(data, size), &error);
    if (!text)
        return 0;
    const QByteArray written = archivedDataWithRootObject(*text, &error);
    FUZZ_CHECK(!written.isEmpty(), "text that reads can be archived");
    const std::optional<AttributedString> again = unarchiveAttributedString(written, &error);
    FUZZ_CHECK(again.has_value(), "the archive written reads back");
    FUZZ_CHECK(again->string() == text->string(), "the archive written reads back the same characters");
    FUZZ_CHECK(archivedDataWithRootObject(*again) == written, "the archive written reads back the same");
    return 0;
}
