#pragma once
// Shared support of the application's tests: a private home for each test program (so that
// preferences, support folders and saved documents never touch the user's), documents with a
// few graphics, and the answers tests give to the questions the program would ask.
#include "shell/KMAbstractWindowController.h"
#include "shell/KMMorvaneDocument.h"

#include "KytoFoundation/Ref.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class KMModel;

namespace ShellTestSupport {

// The temporary home of this test program: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point inside
// it from before the first test runs.
QString homeFolder();

// A document with the given number of canvases, each holding a rectangle and an oval.
Ref<KMMorvaneDocument> documentWithCanvases(int canvasCount);
// Adds a shape with an image large enough to need a package.
void addImageGraphic(KMModel* canvas, int side = 256);

// Renames the canvas as one undoable edit, as a user's command would.
void renameCanvas(KMModel* canvas, const QString& title);

// A window controller with a plain window, for documents in tests that need windows without
// the document window itself.
class PlainWindowController : public KMAbstractWindowController {
public:
    using KMAbstractWindowController::KMAbstractWindowController;
};

} // namespace ShellTestSupport
