// Built with optimisation even in the sanitizer tree (see the CMake file): the rounding must
// survive the optimiser that once folded a point's double → float → double round trip away.
#include "geometry/ArchivePrecision.h"

#include <gtest/gtest.h>

namespace ArchivePrecisionTestDetail {

// Out of line, so the optimiser sees the pair of coordinates as it does in the model's setters.
[[gnu::noinline]] QPointF roundedPoint(QPointF p) { return archivePrecisionPoint(p); }
[[gnu::noinline]] QSizeF roundedSize(QSizeF s) { return archivePrecisionSize(s); }
[[gnu::noinline]] QRectF roundedRect(QRectF r) { return archivePrecisionRect(r); }

} // namespace ArchivePrecisionTestDetail

TEST(ArchivePrecision, EveryCoordinateIsAFloatInEveryBuild)
{
    using namespace ArchivePrecisionTestDetail;
    const double values[] = {0.1667, -0.1667, 1.0 / 3.0, 123456.789, 1e-9};
    for (double v : values) {
        SCOPED_TRACE(v);
        const double f = float(v);
        EXPECT_EQ(roundedPoint(QPointF(v, -v)), QPointF(f, -f));
        EXPECT_EQ(roundedSize(QSizeF(v, 2 * v)), QSizeF(f, double(float(2 * v))));
        EXPECT_EQ(roundedRect(QRectF(v, v, v, v)), QRectF(f, f, f, f));
        // Exactly the float, not merely close to it.
        EXPECT_EQ(roundedPoint(QPointF(v, v)).x(), f);
    }
}
