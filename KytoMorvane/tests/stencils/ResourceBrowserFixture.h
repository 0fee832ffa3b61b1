#pragma once
// A stencil browser over a library of the test's own: stencils saved as real files, the browser's
// saved window, split and outline state cleared, and helpers that read its rows and tiles and
// drag its dividers as the mouse does.
#include "StencilLibraryFixture.h"
#include "../ShellTestSupport.h"

#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMStencilSourceList.h"
#include "stencils/KMStencilView.h"
#include "window/KMThinSplitView.h"

#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

class ResourceBrowserTest : public StencilLibraryTest {
protected:
    void SetUp() override
    {
        // First: installing the services names the program's own resources, which the library
        // fixture then replaces with its own.
        KMDocumentControllerServices::installAtLaunch();
        StencilLibraryTest::SetUp();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const QString& key : {KMResourceController::stencilOutlineViewAutosaveNameKey(),
                                   QStringLiteral("NSWindow Frame ResourceBrowser"),
                                   QStringLiteral("ResourceBrowserSplitView"),
                                   QStringLiteral("ResourceBrowser ShowCategories")})
            defaults.removeObject(key);
    }
    void TearDown() override
    {
        browser.reset();
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        while (!controller.documents().isEmpty())
            controller.documents().last()->close();
        StencilLibraryTest::TearDown();
    }

    // A stencil of one canvas holding a rectangle and an oval, saved at folder/relativePath.
    QString saveStencil(const QString& relativePath)
    {
        const QString path = QDir(internalFolder).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
        KMError error;
        EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName,
                                        KMAbstractDocument::SaveAsOperation, &error))
            << qPrintable(error.displayString());
        return path;
    }
    KMResourceController& open(const std::function<void()>& beforeBrowser = {})
    {
        startManager();
        if (beforeBrowser)
            beforeBrowser();
        browser = std::make_unique<KMResourceController>(*manager);
        browser->showWindow();
        QApplication::processEvents();
        return *browser;
    }
    QTreeWidgetItem* topRow(int type) const
    {
        const Ref<KMStencilSourceList> list = type == KMStencilSourceList::Recent      ? manager->recentsSourceList()
                                              : type == KMStencilSourceList::Favorites ? manager->favoritesSourceList()
                                                                                        : manager->allSourceList();
        return browser->rowForItem(list.get());
    }
    QStringList topTitles() const
    {
        QStringList titles;
        for (int i = 0; i < browser->stencilOutlineView()->topLevelItemCount(); ++i)
            titles << browser->itemForRow(browser->stencilOutlineView()->topLevelItem(i))->title();
        return titles;
    }
    QStringList childTitles(QTreeWidgetItem* row) const
    {
        QStringList titles;
        for (int i = 0; i < row->childCount(); ++i)
            titles << browser->itemForRow(row->child(i))->title();
        return titles;
    }
    QStringList recentTitles() const { return titles(manager->recentStencils()); }
    QList<KMStencilView*> stencilTiles() const
    {
        QList<KMStencilView*> tiles;
        for (KMAbstractReferenceView* tile : browser->multipleResourceView()->tiles())
            if (auto* stencil = dynamic_cast<KMStencilView*>(tile))
                tiles << stencil;
        return tiles;
    }
    // Drags the split view's first divider so that the top pane is height points high, as a user
    // does with the mouse.
    void dragTopDivider(int height) { dragDivider(0, height); }
    // Drags divider index so that its top edge goes to position (points from the split view's
    // top): press, move and release posted to the divider and delivered by the event loop. The
    // pointer travels on the screen; each event's position is where the divider then is, as the
    // window system reports it while the divider moves under it.
    void dragDivider(int index, int position)
    {
        QSplitterHandle* handle = browser->splitView()->handle(index + 1);
        const QPoint from = handle->mapToGlobal(QPoint(handle->width() / 2, handle->height() / 2));
        const QPoint to = from + QPoint(0, position - handle->y());
        postMouse(handle, QEvent::MouseButtonPress, from, Qt::LeftButton);
        postMouse(handle, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        postMouse(handle, QEvent::MouseMove, to, Qt::LeftButton);
        postMouse(handle, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void doubleClickDivider(int index)
    {
        QSplitterHandle* handle = browser->splitView()->handle(index + 1);
        const QPoint grip = handle->mapToGlobal(QPoint(handle->width() / 2, handle->height() / 2));
        postMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        postMouse(handle, QEvent::MouseButtonRelease, grip, Qt::NoButton);
        postMouse(handle, QEvent::MouseButtonDblClick, grip, Qt::LeftButton);
        postMouse(handle, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    }
    // A mouse event at the screen point global, in target's coordinates as they are now.
    static void postMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        QCoreApplication::postEvent(target, new QMouseEvent(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                                                            Qt::LeftButton, buttons, Qt::NoModifier));
        QApplication::processEvents();
    }

    std::unique_ptr<KMResourceController> browser;
};

