// The colour-profile sheets: the assign sheet preselects what the document has (or the default
// profile with "none" chosen), assigning none is undoable, and converting to the profile the
// document already has changes nothing.
#include "ShellTestSupport.h"

#include "shell/ColorSyncAssignHelper.h"
#include "shell/ColorSyncConvertHelper.h"

#include "ColorSync/KAColorProfile.h"
#include "Foundation/UndoManager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Lets the sheets' controllers, which free themselves once their sheet ends, go.
void processSheetDeletions()
{
    // Qt holds back deferred deletions until control returns to an event loop, which a test body
    // never does, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ColorSyncSheets, AssignSheetPreselectsTheDefaultProfileWithNoneChosen)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    ASSERT_EQ(document->colorProfile(), nullptr);
    // The pointer turns null when the helper is deleted, which is how the tests see that it has
    // freed itself.
    QPointer<ColorSyncAssignHelper> sheet = ColorSyncAssignHelper::assignProfileForDocument(document.get(), nullptr);
    ASSERT_TRUE(sheet);
    const Ref<KAColorProfile> standard = KAColorProfile::defaultDocumentProfile();
    // Tag 0 is "none" and tag 1 a profile. The menus already show the default's names although it
    // is not chosen.
    EXPECT_EQ(sheet->selectedTag(), 0);
    EXPECT_EQ(sheet->assignDestinationRGB()->currentText(), standard->rgbName());
    EXPECT_EQ(sheet->assignDestinationGray()->currentText(), standard->grayName());
    EXPECT_TRUE(sheet->window()->isVisible());
    sheet->cancel();
    processSheetDeletions();
    EXPECT_FALSE(sheet);
    // Cancelling must not assign the profile that the menus were merely showing.
    EXPECT_EQ(document->colorProfile(), nullptr);
}

TEST(ColorSyncSheets, AssigningNoneIsUndoneToThePreviousProfile)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->assignColorProfile(KAColorProfile::defaultDocumentProfile());
    // Clears the step of the assignment above, so the undo further down can only be the sheet's.
    document->clearUndo();
    QPointer<ColorSyncAssignHelper> sheet = ColorSyncAssignHelper::assignProfileForDocument(document.get(), nullptr);
    EXPECT_EQ(sheet->selectedTag(), 1);
    sheet->selectTag(0);
    sheet->ok();
    processSheetDeletions();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(document->colorProfile(), nullptr);
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    // Stops here if the undo brought nothing back, since the next line uses the pointer.
    ASSERT_NE(document->colorProfile(), nullptr);
    EXPECT_TRUE(document->colorProfile()->isEqualToProfile(KAColorProfile::defaultDocumentProfile().get()));
}

TEST(ColorSyncSheets, ConvertingToTheSameProfileChangesNothing)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    const Ref<KAColorProfile> standard = KAColorProfile::defaultDocumentProfile();
    document->assignColorProfile(standard);
    document->clearUndo();
    // The assignment also counts as an edit. Marking the document saved gives a clean start, so
    // any change made by the sheet would show.
    document->markSaved();
    QPointer<ColorSyncConvertHelper> sheet = ColorSyncConvertHelper::convertProfileForDocument(document.get(), nullptr);
    // Source and destination name the same profile, so confirming the sheet has nothing to convert
    // and must record neither an undo step nor an edit.
    EXPECT_EQ(sheet->convertSourceRGB()->text(), standard->rgbName());
    EXPECT_EQ(sheet->convertDestinationRGB()->currentText(), standard->rgbName());
    sheet->ok();
    processSheetDeletions();
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->colorProfile()->isEqualToProfile(standard.get()));
}
