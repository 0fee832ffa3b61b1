// The document controller: types from plug-in registrations, the one document per file, untitled
// documents from the default template, and which document is front-most.
#include "ShellTestSupport.h"

#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"

#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFBundleRegistry.h"
#include "document/KMModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Writes a new document into the folder through a real Save As and returns its address. The
// document object goes when the function returns, so a later open has to read the file. A failed
// save is only reported by EXPECT, since ASSERT cannot leave a function that returns a value; the
// caller then gets the URL of a file that may not be there.
QUrl savedDocument(const QTemporaryDir& folder, const QString& name, int canvases = 1)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(canvases);
    const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
    KMError error;
    EXPECT_TRUE(document->saveToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    return url;
}

// Closes from the end of the list until it is empty, which works because a closed document leaves
// that list. The controller is shared by all tests of the process, so a document left open would
// upset the counts and front-most checks of later tests.
void closeAll()
{
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    while (!controller.documents().isEmpty())
        controller.documents().last()->close();
}

} // namespace

// Registrations are static and are not taken back here, so the made-up extensions must not clash
// with those another test in the same process relies on.
TEST(KMDocumentController, ExtensionsFromRegistrationsFirstEntryWinsWithinOneLastRegistrationAcross)
{
    // Both entries claim "gva", and the one listed first keeps it. "shared" belongs to Graph A
    // alone until the second registration below.
    KMDocumentController::registerItemName(QStringLiteral("FirstImporter"), KFPluginBundle::builtInBundle(QStringLiteral("First"), {}),
        {{QStringLiteral("types"), QVariantList{
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Graph A")}, {QStringLiteral("extensions"), QVariantList{QStringLiteral("gva"), QStringLiteral("shared")}}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Graph B")}, {QStringLiteral("extensions"), QVariantList{QStringLiteral("gva")}}},
        }}});
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("gva")), QStringLiteral("Graph A"));
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("shared")), QStringLiteral("Graph A"));
    // A later registration takes over an extension that an earlier one holds: "shared" moves from
    // Graph A to Graph C.
    KMDocumentController::registerItemName(QStringLiteral("SecondImporter"), KFPluginBundle::builtInBundle(QStringLiteral("Second"), {}),
        {{QStringLiteral("types"), QVariantList{
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Graph C")}, {QStringLiteral("extensions"), QVariantList{QStringLiteral("shared")}}},
        }}});
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("shared")), QStringLiteral("Graph C"));
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("morvane")), GraphDocument::FormatTypeName);
    // An empty extension has a type of its own, the folder type, while an unknown one gives an
    // empty string. Callers can therefore tell "no extension" from "no type".
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QString()), KMDocumentController::FolderHierarchyType);
    EXPECT_TRUE(KMDocumentController::typeFromFileExtension(QStringLiteral("unknown")).isEmpty());
}

TEST(KMDocumentController, ImportPlugInTypesOpenByTheirExtensions)
{
    // An import plug-in keys its "types" by type name; its extensions must reach the open panel
    // and the type lookup, or its files are refused as "cannot open files of this type".
    const auto importDescription = [](const QString& type, const QStringList& extensions) {
        // Here "types" is a map from type name to details, not the list the document-class form
        // uses. The inner "name" differs from the key on purpose, so the lookups below show that
        // the key is what comes back.
        return QVariantMap{{QStringLiteral("types"),
                            QVariantMap{{type, QVariantMap{{QStringLiteral("name"), QStringLiteral("Shown name")},
                                                           {QStringLiteral("extensions"), QVariant(extensions)}}}}}};
    };
    // The empty string among the extensions has to be dropped on registration. It would otherwise
    // reach the registered extensions, and the lookup already gives the empty extension to
    // folders.
    KMDocumentController::registerImportTypes(importDescription(QStringLiteral("ListImportType"), {QStringLiteral("lst1"), QString()}));
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("lst1")), QStringLiteral("ListImportType"));
    EXPECT_TRUE(KMDocumentController::registeredExtensions().contains(QStringLiteral("lst1")));
    EXPECT_FALSE(KMDocumentController::registeredExtensions().contains(QString()));
    // As with document classes, the newest claim on an extension wins, so "lst1" changes its type.
    KMDocumentController::registerImportTypes(importDescription(QStringLiteral("NewerListImportType"), {QStringLiteral("lst1")}));
    EXPECT_EQ(KMDocumentController::typeFromFileExtension(QStringLiteral("lst1")), QStringLiteral("NewerListImportType"));
    // A list in the document-class form is not an import description and adds nothing.
    KMDocumentController::registerImportTypes({{QStringLiteral("types"), QVariantList{QStringLiteral("lst2")}}});
    EXPECT_TRUE(KMDocumentController::typeFromFileExtension(QStringLiteral("lst2")).isEmpty());
}

TEST(KMDocumentController, PlugInsOutsideTheApplicationsFoldersAreNeverLoaded)
{
    // A well-formed bundle with a module, but in a folder the application does not name.
    QTemporaryDir elsewhere;
    const QString bundlePath = elsewhere.filePath(QStringLiteral("Stranger.mvplugin"));
    ASSERT_TRUE(QDir().mkpath(bundlePath));
    QFile plist(bundlePath + QStringLiteral("/Registration.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // The plist names a module and an empty set of items, which is enough for the bundle to be
    // read.
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>Module</key><string>libStranger.so</string><key>Items</key><dict/></dict></plist>\n");
    plist.close();
    QFile module(bundlePath + QStringLiteral("/libStranger.so"));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.close();
    KMError bundleError;
    const Ref<KFPluginBundle> stranger = KFPluginBundle::bundleWithPath(bundlePath, &bundleError);
    // The bundle itself must be accepted. Without this check, the missing class below could come
    // from a malformed bundle instead of from the folder it lies in.
    ASSERT_TRUE(stranger) << bundleError.displayString().toStdString();
    // The item is called "Stranger" and its type "Strange". The lookup goes from the type to the
    // item, and from the item to the class registered under that item's name.
    KMDocumentController::registerItemName(QStringLiteral("Stranger"), stranger,
        {{QStringLiteral("types"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Strange")},
                                                            {QStringLiteral("extensions"), QVariantList{QStringLiteral("strange")}}}}}});
    // Asking for the class is the moment a plug-in would be loaded. The lookup has to come back
    // empty, and the bundle has to be still unloaded afterwards.
    EXPECT_FALSE(KMDocumentController::documentClassForType(QStringLiteral("Strange")));
    EXPECT_FALSE(stranger->isLoaded());
    // A class the plug-in's module registers is found once registered.
    KMDocumentController::registerDocumentClass(QStringLiteral("Stranger"), [] { return Ref<KMAbstractDocument>(KMMorvaneDocument::create()); });
    EXPECT_TRUE(KMDocumentController::documentClassForType(QStringLiteral("Strange")));
}

TEST(KMDocumentController, SecondOpenOfAFileReturnsTheSameDocument)
{
    QTemporaryDir folder;
    // Two canvases, because a document that starts empty has one: a count of 2 shows that the file
    // was really read.
    const QUrl url = savedDocument(folder, QStringLiteral("Plan.morvane"), 2);
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    KMError error;
    Ref<KMAbstractDocument> first = controller.openDocumentWithContentsOfURL(url, false, &error);
    ASSERT_TRUE(first) << error.displayString().toStdString();
    EXPECT_EQ(first->models().size(), 2);
    // The "/./" makes a different URL for the same file. Comparing the addresses as plain text
    // would open a second document, and edits in one would then be lost to the other.
    const QUrl sameFileOtherSpelling = QUrl::fromLocalFile(folder.path() + QLatin1String("/./Plan.morvane"));
    Ref<KMAbstractDocument> second = controller.openDocumentWithContentsOfURL(sameFileOtherSpelling, false, &error);
    EXPECT_EQ(second.get(), first.get());
    // The count covers the whole shared list, so it also relies on earlier tests having closed
    // their documents.
    EXPECT_EQ(controller.documents().size(), 1);
    closeAll();
}

TEST(KMDocumentController, OpeningErrorsAreReturnedAndAddNothing)
{
    QTemporaryDir folder;
    QFile broken(folder.filePath(QStringLiteral("Broken.morvane")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a document");
    broken.close();
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    struct Case {
        QString name;
        // The error code to expect, or -1 when any error will do.
        int code;
    };
    // Three ways to fail: no file at all, a known extension with contents that cannot be read, and
    // an extension without a type.
    const Case cases[] = {{QStringLiteral("Missing.morvane"), NSFileNoSuchFileError}, {QStringLiteral("Broken.morvane"), -1},
                          {QStringLiteral("Picture.unknown"), -1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        // The file with the unknown extension is created first, so that it fails for its type and
        // not for being missing. The missing case is never created.
        if (test.name.endsWith(QLatin1String(".unknown"))) {
            QFile other(folder.filePath(test.name));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        }
        // A fresh error each time round, or the one left by the case before would satisfy the
        // check.
        KMError error;
        EXPECT_FALSE(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(folder.filePath(test.name)), false, &error));
        EXPECT_FALSE(error.isNull());
        if (test.code >= 0) {
            EXPECT_EQ(error.code(), test.code);
        }
    }
    // Checked once after all the cases: a failed open must not leave a half-made document in the
    // list.
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST(KMDocumentController, UntitledDocumentsComeFromTheDefaultTemplateOrStartEmpty)
{
    QTemporaryDir folder;
    const QUrl templateURL = savedDocument(folder, QStringLiteral("Three.morvane"), 3);
    // The preference holds a plain local path, not a URL, and the value comes before the key.
    UserDefaults::standardUserDefaults().setObject(templateURL.toLocalFile(), NewDocumentTemplateKey);
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    KMError error;
    Ref<KMAbstractDocument> fromTemplate = controller.makeUntitledDocumentOfType(GraphDocument::FormatTypeName, &error);
    ASSERT_TRUE(fromTemplate);
    // Three canvases can only come from the template, as an empty start gives one.
    EXPECT_EQ(fromTemplate->models().size(), 3);
    // The copy must forget where it was read from, or the first Save would overwrite the template.
    // It also counts as unedited, so closing it at once has nothing to ask.
    EXPECT_TRUE(fromTemplate->fileURL().isEmpty());
    EXPECT_FALSE(fromTemplate->isDocumentEdited());

    QFile::resize(templateURL.toLocalFile(), 10); // unreadable now
    // A template that cannot be read must not stop the user from getting a new document: the
    // result is the empty one with a single canvas.
    Ref<KMAbstractDocument> empty = controller.makeUntitledDocumentOfType(GraphDocument::FormatTypeName, &error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->models().size(), 1);
}

TEST(KMDocumentController, TopmostDocumentIsTheOneWhoseWindowIsInFront)
{
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    // Holds only if the tests before this one closed their documents.
    EXPECT_EQ(controller.topmostDocument(), nullptr);
    Ref<KMMorvaneDocument> back = documentWithCanvases(1);
    Ref<KMMorvaneDocument> front = documentWithCanvases(1);
    Ref<KMMorvaneDocument> hidden = documentWithCanvases(1);
    // The third document is added last and has a window that is never shown, so taking the newest
    // entry of the list would give the wrong answer.
    for (const Ref<KMMorvaneDocument>& document : {back, front, hidden}) {
        controller.addDocument(document);
        document->addWindowController(std::make_unique<PlainWindowController>());
    }
    back->showWindows();
    front->showWindows();
    QApplication::setActiveWindow(front->windowControllers().first()->window());
    EXPECT_EQ(controller.topmostDocument(), front.get());
    EXPECT_EQ(KMDocumentController::mainWindowController(), front->windowControllers().first());
    // The front window was also the last one shown, so the first check alone could pass by order
    // of showing. Activating the older window proves that the active window decides.
    QApplication::setActiveWindow(back->windowControllers().first()->window());
    EXPECT_EQ(controller.topmostDocument(), back.get());
    closeAll();
    EXPECT_EQ(controller.topmostDocument(), nullptr);
}

TEST(KMDocumentController, StencilsTemplatesAndHiddenOpensStayOutOfTheRecentList)
{
    QTemporaryDir folder;
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    const QUrl plain = savedDocument(folder, QStringLiteral("Plain.morvane"));
    Ref<KMMorvaneDocument> templateDocument = documentWithCanvases(1);
    KMError error;
    const QUrl templateURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Form.mvtemplate")));
    ASSERT_TRUE(templateDocument->saveToURL(templateURL, GraphDocument::TemplateTypeName, KMAbstractDocument::SaveAsOperation, &error));
    controller.clearRecentDocuments(); // saving the fixtures entered them

    ASSERT_TRUE(controller.openDocumentWithContentsOfURL(plain, false, &error));
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty()) << "opened without display";
    closeAll();
    Ref<KMAbstractDocument> opened = controller.makeDocumentWithContentsOfURL(templateURL, GraphDocument::TemplateTypeName, &error);
    ASSERT_TRUE(opened);
    // The entry is asked for directly, so the list stays empty because the document is a template
    // and not because nobody tried to enter it.
    controller.noteNewRecentDocument(opened.get());
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty()) << "a template";
}

TEST(KMAbstractDocumentWindows, UntitledNamesAreNumberedAndTitlesFollowTheDocument)
{
    Ref<KMMorvaneDocument> first = documentWithCanvases(1);
    Ref<KMMorvaneDocument> second = documentWithCanvases(1);
    // The name is given on the first request and then stays. Asking the second document in between
    // shows that its numbering does not disturb the first.
    const QString firstName = first->displayName();
    EXPECT_TRUE(firstName.startsWith(QLatin1String("Untitled")));
    EXPECT_NE(second->displayName(), firstName);
    EXPECT_EQ(first->displayName(), firstName) << "a name once given is kept";

    first->addWindowController(std::make_unique<PlainWindowController>());
    KMAbstractWindowController* controller = first->windowControllers().first();
    EXPECT_EQ(controller->document(), first.get());
    controller->showWindow();
    // "[*]" is Qt's placeholder in a window title; Qt puts the modified mark there while the
    // window is flagged as modified.
    EXPECT_EQ(controller->window()->windowTitle(), firstName + QStringLiteral("[*]"));
    // Both documents are untitled and unsaved; what differs is that the first has a window on
    // screen.
    EXPECT_TRUE(first->shouldReopenAtNextLaunch());
    EXPECT_FALSE(second->shouldReopenAtNextLaunch());
    // This controller has no undo manager to hand out and throws, so callers must not expect a
    // null pointer.
    EXPECT_THROW(controller->undoManager(), std::logic_error);
    // Closing the document lets go of its window controllers, so the plain pointer taken above
    // must not be used from here on.
    first->close();
    EXPECT_TRUE(first->windowControllers().isEmpty());
}

// A stencil opened to be shown (from the desktop, or Open) has no browser to go to in this
// program: it shows in a window of its own, read-only, rather than leaving the program running
// with nothing on screen. Its file is not changed by that.
TEST(KMDocumentController, AStencilOpenedToBeShownGetsAReadOnlyWindow)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> stencil = documentWithCanvases(1);
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Shapes.mvstencil")));
    KMError error;
    // The type is given explicitly in the save, and the opening below has to find it again from
    // the file.
    ASSERT_TRUE(stencil->saveToURL(url, GraphDocument::StencilTypeName, KMAbstractDocument::SaveAsOperation, &error));
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();

    Ref<KMAbstractDocument> shown = controller.openDocumentWithContentsOfURL(url, true, &error);
    ASSERT_TRUE(shown) << qPrintable(error.displayString());
    ASSERT_TRUE(shown->isPalette());
    ASSERT_EQ(shown->windowControllers().size(), 1);
    EXPECT_TRUE(shown->windowControllers().first()->window()->isVisible());
    EXPECT_TRUE(shown->readOnly());
    EXPECT_EQ(shown->undoManager(), nullptr) << "no edit can be made";
    EXPECT_FALSE(shown->isDocumentEdited());
    // Needed before the second open: while the document is still open, opening its file again
    // returns that same object, with its window and its read-only state.
    closeAll();

    Ref<KMAbstractDocument> hidden = controller.openDocumentWithContentsOfURL(url, false, &error);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->windowControllers().isEmpty());
    // Read-only comes from being shown in a window, not from being a stencil: the same file opened
    // without display stays writable.
    EXPECT_FALSE(hidden->readOnly());
    closeAll();
}
