/*
 * Checks the include order of the real source tree, then checks the checker itself on a small tree
 * with known violations and on a path that does not exist. Each test passes a root folder to
 * includeLayeringViolations and reads the returned messages, where an empty list means the order
 * holds.
 */
#include "IncludeLayering.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace IncludeLayeringTests {

TEST(IncludeLayering, SourceTreeKeepsTheOrderOfLayersAndLibraries)
{
    const QStringList violations = TestSupport::includeLayeringViolations(QStringLiteral(MORVANE_SOURCE_DIR));
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

// A small tree with one include of each kind: upward within the platform, the path-class tie,
// and a platform file reaching into the library above it.
TEST(IncludeLayering, NamesEveryIncludeThatBreaksTheOrder)
{
    const QStringList violations = TestSupport::includeLayeringViolations(
        TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("layering")));
    const QStringList expected = {
        QStringLiteral("platform/AppKit/Font.h:3: includes \"KytoAppKit/Curve.h\" (KytoAppKit is above AppKit)"),
        QStringLiteral("platform/KytoAppKit/Curve.h:3: includes \"geometry/Area.h\" (MorvaneShapes is above platform)"),
        QStringLiteral("platform/KytoBase/Assert.h:2: includes \"Foundation/Value.h\" (Foundation is above KytoBase)"),
        QStringLiteral("platform/KytoBase/Assert.h:3: includes \"AppKit/Font.h\" (AppKit is above KytoBase)"),
    };
    // Sorting makes the comparison independent of the order in which files are visited; the
    // expected list must stay sorted too.
    QStringList sorted = violations;
    sorted.sort();
    EXPECT_EQ(sorted, expected) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(IncludeLayering, ReportsAMissingOrder)
{
    const QStringList violations = TestSupport::includeLayeringViolations(QStringLiteral("/nonexistent-morvane-tree"));
    // Stops here on an empty list, since first() needs an element.
    ASSERT_EQ(violations.size(), 1);
    EXPECT_TRUE(violations.first().startsWith(QStringLiteral("platform/README.md")));
}

} // namespace IncludeLayeringTests
