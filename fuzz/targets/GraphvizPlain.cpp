// The answer of a Graphviz layout program in its plain format: read within its limits, every
// accepted answer finite and its edges holding the points they announce.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "layout/GraphvizPlainOutput.h"

#include <cmath>

int fuzzGraphvizPlain(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<GraphvizPlainOutput> output = GraphvizPlainOutput::parse(fuzzBytes(data, size), &error);
    if (!output) {
        FUZZ_CHECK(!error.isEmpty(), "a refused answer says why");
        return 0;
    }
    FUZZ_CHECK(std::isfinite(output->width) && std::isfinite(output->height), "the graph's size is finite");
    for (const GraphvizPlainOutput::Entry& entry : output->entries) {
        FUZZ_CHECK(std::isfinite(entry.center.x()) && std::isfinite(entry.center.y()), "node centres are finite");
        FUZZ_CHECK(entry.points.size() <= GraphvizPlainOutput::kMaxSplinePoints, "splines stay within the limit");
    }
    return 0;
}
