/*
 * Points the process at a temporary home before main runs, then builds the documents, edits, key
 * presses and windows that tests share. A document made here starts with an empty undo stack and
 * marked as saved, so what a test sees afterwards comes from its own edits. Edits end by running
 * the event loop, which closes their undo group. A shown document is built on the same one-canvas
 * document: it is registered, given its window controllers, shown and activated, in that order,
 * and its menu items are looked up on that window.
 */
#include "ShellTestSupport.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageReference.h"

#include "shapes/Shape.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include "canvas/GraphicView.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMainMenu.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"

#include <QMenuBar>

#include <QBuffer>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QTest>
#include <QRandomGenerator>

namespace ShellTestSupportDetail {

struct PrivateHome {
    // The folder member is constructed before this body runs, so its path already exists when the
    // variables are set.
    PrivateHome()
    {
        folder.setAutoRemove(true);
        const QString path = folder.path();
        qputenv("HOME", path.toUtf8());
        qputenv("XDG_CONFIG_HOME", (path + QLatin1String("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (path + QLatin1String("/data")).toUtf8());
    }
    QTemporaryDir folder;
};

// A function-local static is built on the first call, so the home is there even when another
// file's static initialiser asks for it first. Its destructor removes the folder when the program
// exits.
PrivateHome& privateHome()
{
    static PrivateHome home;
    return home;
}

// Made before main runs, so no test reads the real home.
const bool kHomeMade = (privateHome(), true);

} // namespace ShellTestSupportDetail

QString ShellTestSupport::homeFolder()
{
    return ShellTestSupportDetail::privateHome().folder.path();
}

QVariantMap ShellTestSupport::undoableArchive(GraphDocument& document)
{
    QVariantMap dictionary = document.dictionaryForDocument();
    for (const char* key : {"WindowInfo", "QuickLookPreview", "QuickLookThumbnail", "ModificationDate"})
        dictionary.remove(QLatin1String(key));
    return dictionary;
}

QByteArray ShellTestSupport::undoableArchiveXML(GraphDocument& document)
{
    return PropertyList::writeXML(undoableArchive(document));
}

Ref<KMMorvaneDocument> ShellTestSupport::documentWithCanvases(int canvasCount)
{
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    // Registration is off while the canvases are filled, so undo in a test cannot take the fixture
    // apart. It must be switched on again before returning, or the test's own edits would not be
    // recorded.
    document->undoManager()->disableUndoRegistration();
    for (int index = 0; index < canvasCount; ++index) {
        // Canvases the new document already has are reused before any are added: with one present
        // and two wanted, index 0 takes the existing one and index 1 adds another.
        KMModel* canvas = index < document->models().size() ? document->models()[index].get() : document->addModel().get();
        canvas->setCanvasSize(QSizeF(400, 300));
        Ref<ShapedGraphic> rectangle = Graphic::create<ShapedGraphic>();
        // Each canvas shifts its rectangle by 10, so x is 20 on the first and 40 on the third.
        rectangle->reallySetBounds(QRectF(20 + index * 10, 20, 120, 80));
        canvas->addGraphicToLayerIndex(rectangle, 0);
        Ref<ShapedGraphic> oval = Graphic::create<ShapedGraphic>();
        oval->setShape(Shape::shapeWithShapeName(QStringLiteral("Circle")));
        oval->reallySetBounds(QRectF(200, 120, 100, 100));
        canvas->addGraphicToLayerIndex(oval, 0);
    }
    document->undoManager()->enableUndoRegistration();
    document->clearUndo();
    document->markSaved();
    return document;
}

void ShellTestSupport::addImageGraphic(KMModel* canvas, int side)
{
    // Noise does not compress, so the stored image is about side * side * 3 bytes.
    QImage image(side, side, QImage::Format_RGB32);
    // Seeding with the side gives the same pixels on every run for one size; the default 256 makes
    // about 196,608 bytes.
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setOriginalData(png, QStringLiteral("png"), {});
    canvas->document()->addImageReference(reference);
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(QRectF(10, 150, 100, 100));
    shape->setImageReference(reference);
    canvas->addGraphicToLayerIndex(shape, 0);
    QCoreApplication::processEvents();
}

void ShellTestSupport::renameCanvas(KMModel* canvas, const QString& title)
{
    canvas->setSheetTitle(title);
    // The undo group of an edit closes once the event is over, as in the program.
    QCoreApplication::processEvents();
}

void ShellTestSupport::activateWindow(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    // A failed wait is recorded but does not stop the test, which goes on with an inactive window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

void ShellTestSupport::pressKey(QWidget* window, QKeyCombination key)
{
    QWidget* focus = QApplication::focusWidget();
    // The focused widget gets the key only if it belongs to the same top-level window; with no
    // focus, or focus elsewhere, the key goes to the window itself.
    QTest::keyClick(focus && focus->window() == window->window() ? focus : window, key.key(), key.keyboardModifiers());
}

ShellTestSupport::ShownDocument::ShownDocument() : document(documentWithCanvases(1))
{
    KMDocumentController::sharedDocumentController().addDocument(document);
    document->makeWindowControllers();
    controller = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
    controller->showWindow();
    window = controller->window();
    activateWindow(window);
}

ShellTestSupport::ShownDocument::~ShownDocument()
{
    // A test may have closed the document itself, so it is closed here only if still open.
    if (!document->isClosed())
        document->close();
}

QAction* ShellTestSupport::ShownDocument::item(const QString& action) const
{
    KMMainMenu::makeItems(window);
    // The search is recursive, so actions nested below the menu bar are found too; the first match
    // wins.
    for (QAction* candidate : window->menuBar()->findChildren<QAction*>()) {
        if (MenuItem(candidate).action() == action)
            return candidate;
    }
    return nullptr;
}

bool ShellTestSupport::ShownDocument::validated(const QString& action) const
{
    return ResponderChain::validateItem(item(action));
}
