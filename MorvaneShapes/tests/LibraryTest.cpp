#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <gtest/gtest.h>

TEST(MorvaneShapesLibrary, HasItsBundleIdentifier)
{
    EXPECT_FALSE(MorvaneShapesBundleIdentifier.isEmpty());
}

TEST(MorvaneShapesLibrary, RegistersItsBundleWithTheUndoStringsTable)
{
    const Bundle* bundle = Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name(), "MorvaneShapes");
    EXPECT_FALSE(bundle->pathForResource("UndoStrings", "strings").isEmpty());
    EXPECT_EQ(KFLocalizedString("Create", "UndoStrings", MorvaneShapesBundleIdentifier), "Create");
    EXPECT_EQ(bundle->localizedStringForKey("Not There", "Fallback", "UndoStrings"), "Fallback");
}
