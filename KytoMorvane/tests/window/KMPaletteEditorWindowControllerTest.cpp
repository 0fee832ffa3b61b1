// The window controller of a stencil document: a stencil opened from a file shows in the stencil
// browser only; one opened for editing also gets its window, where no canvases are added.
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "shell/KMMorvaneDocument.h"
#include "window/KMPaletteEditorWindowController.h"

#include "AppKit/MenuItem.h"

#include <QAction>

#include <gtest/gtest.h>

TEST(KMPaletteEditorWindowControllerTest, AStencilShowsInTheBrowserAndItsWindowOnlyWhenOpenedForEditing)
{
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "opened for editing" : "opened from a file");
        LogCapture quiet;
        QList<GraphDocument*> presented;
        KMPaletteEditorWindowController::setStencilPresenter([&](GraphDocument* stencil) { presented.append(stencil); });
        Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
        document->setIsPalette(true);
        document->setShouldEditPalette(editing);
        document->makeWindowControllers();
        ASSERT_EQ(document->windowControllers().size(), 1);
        auto* controller = dynamic_cast<KMPaletteEditorWindowController*>(document->windowControllers().first());
        ASSERT_NE(controller, nullptr);
        // Naming the window never loads it.
        controller->synchronizeWindowTitleWithDocumentName();
        EXPECT_FALSE(controller->isWindowLoaded());
        document->showWindows();
        EXPECT_EQ(presented, QList<GraphDocument*>{document.get()});
        EXPECT_EQ(controller->isWindowLoaded(), editing);

        for (const char* action : {"newWorksheet:", "duplicateWorksheet:"}) {
            QAction qAction;
            MenuItem item(&qAction);
            item.setAction(QString::fromLatin1(action));
            EXPECT_FALSE(controller->validateMenuItem(item)) << action;
        }
        KMPaletteEditorWindowController::setStencilPresenter({});
        document->close();
    }
    // Without a stencil browser to show it in, a stencil still shows, in its own window.
    LogCapture quiet;
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    document->setIsPalette(true);
    document->makeWindowControllers();
    document->showWindows();
    EXPECT_TRUE(document->windowControllers().first()->isWindowLoaded());
    document->close();
}
