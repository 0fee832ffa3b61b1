/*
 * Checks that the library's bundle can be found by its identifier and that undo action names
 * resolve through its UndoStrings table, with unknown names falling back.
 */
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
    // A missing key yields the second argument, so a fallback that differs from the key reveals
    // whether an entry exists.
    EXPECT_EQ(bundle->localizedStringForKey("Not There", "Fallback", "UndoStrings"), "Fallback");
}

TEST(MorvaneShapesLibrary, NamesUndoActionsFromItsUndoStrings)
{
    EXPECT_EQ(MorvaneUndoActionName("Reshape"), "Reshape");
    // The entry is in the table, not only the key coming back.
    const Bundle* bundle = Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->localizedStringForKey("Reshape", "<missing>", "UndoStrings"), "Reshape");
    // A name without an entry comes back unchanged, so the caller still gets text to show.
    EXPECT_EQ(MorvaneUndoActionName("Not An Action"), "Not An Action");
}
