// The bytes of a native document file as the reader meets them: plain, gzip or bzip2 property
// lists, truncated, corrupt or inflating far. A dictionary that is read writes and reads back
// equal; anything else is refused with the unreadable-file code.
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "PlistRoundTrip.h"

#include "document/NativeFileData.h"

#include "Foundation/PropertyList.h"

namespace NativeFileDataFuzz {

// Small enough that a run never waits on a large inflation, large enough for every seed.
constexpr qint64 kMaximumInflatedBytes = qint64(16) << 20;

} // namespace NativeFileDataFuzz

int fuzzNativeFileData(const uint8_t* data, size_t size)
{
    KMError error;
    bool compressed = false;
    const std::optional<QVariantMap> dictionary =
        NativeFileData::dictionaryFromData(fuzzBytes(data, size), &error, &compressed, NativeFileDataFuzz::kMaximumInflatedBytes);
    if (!dictionary) {
        FUZZ_CHECK(!error.isNull() && error.code() == 4, "an unread file says why, as code 4");
        return 0;
    }
    const QByteArray written = PropertyList::writeXML(*dictionary);
    FUZZ_CHECK(!written.isEmpty(), "a dictionary read writes");
    const std::optional<QVariantMap> back = NativeFileData::dictionaryFromData(written, &error);
    FUZZ_CHECK(back && plistEquivalent(*dictionary, *back), "what is written reads back equal");
    return 0;
}
