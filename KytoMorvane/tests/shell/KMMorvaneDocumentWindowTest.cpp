// Documents in their document windows: a document makes the document window, undoing a change
// brings the window back to the canvas it was made on, and a window loaded once makes the
// document one to reopen.
#include "ShellTestSupport.h"

#include "window/MorvaneWindowController.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "document/KMModel.h"

#include <gtest/gtest.h>

using namespace ShellTestSupport;

TEST(KMMorvaneDocumentWindow, UndoShowsTheCanvasTheChangeWasMadeOn)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    EXPECT_FALSE(document->shouldReopenAtNextLaunch());
    document->makeWindowControllers();
    ASSERT_EQ(document->windowControllers().size(), 1);
    auto* window = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
    ASSERT_NE(window, nullptr) << "the document window";
    document->makeWindowControllers();
    EXPECT_EQ(document->windowControllers().size(), 1) << "made only when there is none";
    window->showWindow();
    EXPECT_TRUE(document->shouldReopenAtNextLaunch());

    KMModel* first = document->models()[0].get();
    KMModel* second = document->models()[1].get();
    window->displayModel(first);
    renameCanvas(first, QStringLiteral("Renamed"));
    window->displayModel(second);
    ASSERT_EQ(window->currentModel(), second);
    document->undoManager()->undo();
    EXPECT_EQ(window->currentModel(), first);
    EXPECT_NE(first->sheetTitle(), QStringLiteral("Renamed"));
    document->close();
}
