#include "MorvaneShapes.h"

#include <gtest/gtest.h>

TEST(MorvaneShapesLibrary, HasItsBundleIdentifier)
{
    EXPECT_FALSE(MorvaneShapesBundleIdentifier.isEmpty());
}
