/*
 * Runs the shared round trip for OpenStep text; input read as another format gives -1.
 */
#include "FuzzTargets.h"
#include "PlistRoundTrip.h"

int fuzzPlistOpenStep(const uint8_t* data, size_t size)
{
    return fuzzPropertyListRoundTrip(data, size, PropertyList::Format::OpenStep);
}
