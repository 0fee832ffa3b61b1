// The archived path form inside a property list: a path that loads archives and loads back
// equal.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "AppKit/BezierPath.h"
#include "Foundation/PropertyList.h"

int fuzzPathArchive(const uint8_t* data, size_t size)
{
    const QVariant plist = PropertyList::read(fuzzBytes(data, size));
    BezierPath path;
    if (!path.loadPropertyListRepresentation(plist))
        return 0;
    BezierPath again;
    FUZZ_CHECK(again.loadPropertyListRepresentation(path.propertyListRepresentation()), "a loaded path's archive loads");
    FUZZ_CHECK(again == path, "a loaded path's archive loads back equal");
    FUZZ_CHECK(again.windingRule() == path.windingRule(), "the winding rule survives the archive");
    return 0;
}
