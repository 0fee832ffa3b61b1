#pragma once
// Shared support of the application's tests: a private home for each test program (so that
// preferences, support folders and saved documents never touch the user's), documents with a
// few graphics, and the answers tests give to the questions the program would ask.
#include "shell/KMAbstractWindowController.h"
#include "shell/KMMorvaneDocument.h"

#include "KytoFoundation/Ref.h"

#include <QKeyCombination>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

class KMModel;
class MorvaneWindowController;
class QAction;
class QWidget;
class Window;

namespace ShellTestSupport {

// The temporary home of this test program: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point inside
// it from before the first test runs.
QString homeFolder();

// A document with the given number of canvases, each holding a rectangle and an oval.
Ref<KMMorvaneDocument> documentWithCanvases(int canvasCount);
// The document's archive as undo keeps it, for comparing before and after an edit: without the
// window's state (what the user looks at, which no undo takes back), without the previews drawn
// at each write (their PDF records the second it was made, so two writes differ) and without the
// modification date (the second of the last edit, or of the write when none is stamped yet:
// undoing an edit is an edit too).
QVariantMap undoableArchive(GraphDocument& document);
// The same as its XML text, for a readable difference when two do not match.
QByteArray undoableArchiveXML(GraphDocument& document);

// Adds a shape with an image large enough to need a package.
void addImageGraphic(KMModel* canvas, int side = 256);

// Renames the canvas as one undoable edit, as a user's command would.
void renameCanvas(KMModel* canvas, const QString& title);

// Makes window the active window with the keyboard focus, as a click on it would.
void activateWindow(QWidget* window);
// A key pressed and released on the active window as the window system delivers it: key
// equivalents of the window's menus are matched first, then the focused widget gets the key.
void pressKey(QWidget* window, QKeyCombination key);

// A one-canvas document (documentWithCanvases) in the document controller, shown in its document
// window, the window active and its canvas focused so that menu keys reach it; closed at the end.
struct ShownDocument {
    ShownDocument();
    ~ShownDocument();
    ShownDocument(const ShownDocument&) = delete;
    ShownDocument& operator=(const ShownDocument&) = delete;

    // The window's menu-bar item that sends action; null when none does.
    QAction* item(const QString& action) const;
    // Validates that item against the window's responder chain: whether it is enabled now.
    bool validated(const QString& action) const;

    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr;
    Window* window = nullptr;
};

// A window controller with a plain window, for documents in tests that need windows without
// the document window itself.
class PlainWindowController : public KMAbstractWindowController {
public:
    using KMAbstractWindowController::KMAbstractWindowController;
};

} // namespace ShellTestSupport
