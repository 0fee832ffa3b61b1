// The archive reader on any root object: what reads must write, and writing what the written
// archive reads gives the same bytes again.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "AppKit/AttributedStringArchive.h"

int fuzzTypedStream(const uint8_t* data, size_t size)
{
    KMError error;
    const QVariant root = unarchiveObjectWithData(fuzzBytes(data, size), &error);
    if (root.isNull())
        return 0;
    const QByteArray written = archivedDataWithRootObject(root, &error);
    FUZZ_CHECK(!written.isEmpty(), "a root object that reads can be archived");
    const QVariant again = unarchiveObjectWithData(written, &error);
    FUZZ_CHECK(!again.isNull(), "the archive written reads back");
    FUZZ_CHECK(archivedDataWithRootObject(again) == written, "the archive written reads back the same");
    return 0;
}
