// The new-template and new-diagram-style choosers over small libraries (the user's folders and
// the application's own resources), and the diagram-style sheet of a document window reached
// through its menu command: what each selects, enables and makes, and what Choose, Unset and undo
// do to the window's current canvas.
#include "ShellTestSupport.h"

#include "stencils/KMAbstractReferenceView.h"
#include "stencils/KMDiagramStyleChooser.h"
#include "stencils/KMDiagramStyleSheetPicker.h"
#include "stencils/KMNewTemplateChooser.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMTemplatePickerCell.h"

#include "window/MorvaneWindowController.h"

#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "document/KMOutlineStyleReference.h"
#include "document/KMTemplateReference.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAApplicationAdditions.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// The choosers, the document controller, the user defaults and the resource registry are shared by
// the whole process, so SetUp brings them to a known state and TearDown closes what a test opened.
// A test names its own library with useSearchPaths before it shows a chooser.
class ResourceChoosersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        KMPreferences::setUpMorvaneDefaults(defaults);
        KMPreferences::registerApplicationDefaults(defaults);
        KMDocumentControllerServices::installAtLaunch();
        m_savedResources = ResourceReference::applicationResourcePath();
        ResourceReference::setApplicationResources(QStringLiteral(MORVANE_SOURCE_DIR "/KytoMorvane/resources"), KytoMorvaneBundleIdentifier);
        // With nothing remembered, the stored default decides which tile is preselected, so a
        // value left by an earlier test would change the selection.
        defaults.removeObject(NewDocumentTemplateKey);
        // Wherever this fixture changes the resource path or the search paths, a registry reset
        // follows, so that lookups do not answer from the earlier paths.
        ResourceReference::resetRegistry();
        // The shared choosers outlive a test. An empty last reference makes the next showing go by
        // the default instead of an earlier test's choice.
        KMNewTemplateChooser::sharedNewTemplateChooser().setLastReference({});
        KMDiagramStyleChooser::sharedDiagramStyleChooser().setLastReference({});
        // Keeps only the fragment of the address and reports success, so no help viewer is
        // started. The lambda holds this fixture's pointer and therefore must be replaced before
        // the fixture goes.
        setHelpOpener([this](const QUrl& url) {
            helpAsked.append(url.fragment());
            return true;
        });
    }

    void TearDown() override
    {
        // This opener captures nothing, so a later request for help cannot write into the list of
        // a destroyed fixture.
        setHelpOpener([](const QUrl&) { return false; });
        // The casts give both entries one pointer type, without which the braced list has no
        // deducible element type. A chooser that has no window is passed over.
        for (KMResourceChooser* chooser : {static_cast<KMResourceChooser*>(&KMNewTemplateChooser::sharedNewTemplateChooser()),
                                           static_cast<KMResourceChooser*>(&KMDiagramStyleChooser::sharedDiagramStyleChooser())})
            if (chooser->window())
                chooser->window()->hide();
        // Runs over a copy of the list, because closing a document may take it out of the
        // controller's own list during the loop.
        for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(controller().documents()))
            document->close();
        ResourceReference::setApplicationResources(m_savedResources, KytoMorvaneBundleIdentifier);
        ResourceReference::resetRegistry();
    }

    static KMDocumentController& controller() { return KMDocumentController::sharedDocumentController(); }

    // A library folder of the given files (category/name), each a document of one canvas, made once.
    static QString library(const QString& name, const QStringList& files, const QString& type, const QString& extension)
    {
        // Lies in the test home folder, so the files can be found again by the next call with the
        // same name.
        const QString folder = QDir(homeFolder()).filePath(name);
        for (const QString& file : files) {
            // For example "Charts/Alpha" with "mvtemplate" gives
            // ChooserTemplates/Charts/Alpha.mvtemplate. The subfolder is what the chooser shows as
            // a category.
            const QString path = QStringLiteral("%1/%2.%3").arg(folder, file, extension);
            // A file that exists is kept as it is. Changing what a library should contain
            // therefore needs another library name or the old files removed.
            if (QFileInfo::exists(path))
                continue;
            QDir().mkpath(QFileInfo(path).absolutePath());
            KMError error;
            // EXPECT and not ASSERT, because the fatal form returns without a value and does not
            // compile in a function that returns one.
            EXPECT_TRUE(documentWithCanvases(1)->saveToURL(QUrl::fromLocalFile(path), type, KMAbstractDocument::SaveToOperation, &error));
        }
        return folder;
    }
    static QString templates()
    {
        // Three categories and four templates: the source list then has 1 + 3 = 4 rows with "All",
        // and only Charts holds two tiles.
        return library(QStringLiteral("ChooserTemplates"),
                       {QStringLiteral("Charts/Alpha"), QStringLiteral("Charts/Gamma"), QStringLiteral("Drawing/Beta"), QStringLiteral("Maps/Delta")},
                       GraphDocument::TemplateTypeName, QStringLiteral("mvtemplate"));
    }
    static void useSearchPaths(const QString& key, const QVariantList& paths)
    {
        // The value comes first and the key second. The paths must be stored before the reset, so
        // that the next lookup starts from the new ones.
        UserDefaults::standardUserDefaults().setObject(paths, key);
        ResourceReference::resetRegistry();
    }

    // Keeps the order of the tiles, so the comparisons in the tests check the sorting as well as
    // the contents.
    static QStringList titles(const KMResourceChooser& chooser)
    {
        QStringList shown;
        for (KMAbstractReferenceView* tile : chooser.templateView()->tiles())
            shown.append(tile->reference()->title());
        return shown;
    }
    // No selection gives a null string, so comparing it with an expected title fails as an
    // ordinary expectation instead of dereferencing a null reference.
    static QString selectedTitle(const KMResourceChooser& chooser)
    {
        const Ref<ResourceReference> chosen = chooser.selectedReference();
        return chosen ? chosen->title() : QString();
    }
    // If no tile has the title, the selection stays as it was and nothing is reported; if several
    // have it, the last one wins. A test that depends on the selection should check selectedTitle
    // afterwards.
    static void selectTitled(KMResourceChooser& chooser, const QString& title)
    {
        for (KMAbstractReferenceView* tile : chooser.templateView()->tiles())
            if (tile->reference()->title() == title)
                chooser.templateView()->setSelectedView(tile);
    }
    // Leaves out documents that have no window controller. The order is the controller's own, and
    // the tests take last() for the document opened most recently. The pointers do not keep the
    // documents alive.
    static QList<KMAbstractDocument*> shownDocuments()
    {
        QList<KMAbstractDocument*> shown;
        for (const Ref<KMAbstractDocument>& document : controller().documents())
            if (!document->windowControllers().isEmpty())
                shown.append(document.get());
        return shown;
    }

    // One fragment for each help request, in the order asked.
    QStringList helpAsked;

private:
    // The resource path that stood before SetUp replaced it, put back by TearDown.
    QString m_savedResources;
};

} // namespace

TEST_F(ResourceChoosersTest, TheCategoryListIndentsCategoriesUnderAllAndATileSurvivesTheWayBackToAll)
{
    useSearchPaths(KMTemplateReference::TemplateSearchPathsKey, {templates()});
    KMNewTemplateChooser& chooser = KMNewTemplateChooser::sharedNewTemplateChooser();
    chooser.runModalNewTemplate();
    ASSERT_TRUE(chooser.isVisible());
    QListWidget* list = chooser.sourceList();
    ASSERT_EQ(list->count(), 4);
    // Starts at x = 0, so the left edge of a text rectangle is the inset itself.
    const QRectF row(0, 0, 170, 22);
    for (int i = 0; i < 4; ++i) {
        const int level = KMTemplatePickerCell::indentLevel(list->model()->index(i, 0));
        EXPECT_EQ(level, i == 0 ? 0 : 1) << i;
        // Level 0 starts at 3, and level 1 at 3 + 18 = 21.
        EXPECT_EQ(KMTemplatePickerCell::textRect(row, level).left(), i == 0 ? 3 : 21) << "18 points further in, " << i;
    }
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("All"));
    // Drawing comes before Charts, so the rows are not alphabetical. Selecting row 2 below relies
    // on this order.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Drawing"));
    // Asks the window for its own focus child, which is known even when the window is not the
    // active one.
    EXPECT_EQ(chooser.window()->focusWidget(), chooser.templateView());

    // "Charts", its second tile, then "All": the same template stays selected.
    list->setCurrentRow(2);
    // Moving the current row from code does not stand for a click, so the list's action is called
    // by hand.
    chooser.sourceListAction(list);
    EXPECT_EQ(titles(chooser), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    selectTitled(chooser, QStringLiteral("Gamma"));
    list->setCurrentRow(0);
    chooser.sourceListAction(list);
    EXPECT_EQ(titles(chooser).size(), 4);
    EXPECT_EQ(selectedTitle(chooser), QStringLiteral("Gamma"));
    // Shown again without Choose or Cancel in between, so merely selecting a tile must be enough
    // for it to be remembered.
    chooser.runModalNewTemplate();
    EXPECT_EQ(selectedTitle(chooser), QStringLiteral("Gamma")) << "remembered for the next showing";

    // Help asks for the chooser's anchor.
    QTest::mouseClick(chooser.helpButton(), Qt::LeftButton);
    EXPECT_EQ(helpAsked, QStringList{QStringLiteral("anchor:templatechooser")});
}

TEST_F(ResourceChoosersTest, TheDefaultIsPreselectedAndWhatLeftTheLibraryOrIsMissingSelectsNothing)
{
    const QString folder = templates();
    useSearchPaths(KMTemplateReference::TemplateSearchPathsKey, {folder});
    // SetUp cleared the last reference, so no remembered template takes precedence over this
    // default.
    UserDefaults::standardUserDefaults().setObject(folder + QStringLiteral("/Drawing/Beta.mvtemplate"), NewDocumentTemplateKey);
    KMNewTemplateChooser& chooser = KMNewTemplateChooser::sharedNewTemplateChooser();
    chooser.runModalNewTemplate();
    EXPECT_EQ(selectedTitle(chooser), QStringLiteral("Beta"));

    // A remembered template no longer in the library: no tile is selected, Choose does nothing.
    chooser.setLastReference(Ref<ResourceReference>(new KMTemplateReference(folder + QStringLiteral("/Gone.mvtemplate"), QString(), false)));
    // The stored default still names Beta, so this also shows that a remembered template that is
    // gone does not fall back to the default.
    chooser.runModalNewTemplate();
    EXPECT_EQ(chooser.templateView()->selectedView(), nullptr);
    EXPECT_FALSE(chooser.chooseButton()->isEnabled());
    EXPECT_FALSE(chooser.customizeButton()->isEnabled());

    // An empty library still lists "All", over no tiles.
    const QString empty = QDir(homeFolder()).filePath(QStringLiteral("NoTemplates"));
    QDir().mkpath(empty);
    useSearchPaths(KMTemplateReference::TemplateSearchPathsKey, {empty});
    // Drops the reference to the missing template, leaving only the default, and Beta does not lie
    // in this library either.
    chooser.setLastReference({});
    chooser.runModalNewTemplate();
    // Fatal, because item(0) is null on an empty list and is dereferenced next.
    ASSERT_EQ(chooser.sourceList()->count(), 1);
    EXPECT_EQ(chooser.sourceList()->item(0)->text(), QStringLiteral("All"));
    EXPECT_TRUE(chooser.templateView()->tiles().isEmpty());

    // Diagram styles without "Basic": nothing is selected by default.
    const QString styles = library(QStringLiteral("ChooserStyles"), {QStringLiteral("Fancy"), QStringLiteral("Plain")},
                                   GraphDocument::DiagramStyleTypeName, QStringLiteral("mvdiagramstyle"));
    useSearchPaths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, {styles});
    KMDiagramStyleChooser& styleChooser = KMDiagramStyleChooser::sharedDiagramStyleChooser();
    styleChooser.runModalNewDiagramStyle();
    EXPECT_EQ(titles(styleChooser), (QStringList{QStringLiteral("Fancy"), QStringLiteral("Plain")}));
    // Neither title is "Basic" and SetUp left nothing remembered, so no rule picks a tile, not
    // even the first one.
    EXPECT_EQ(styleChooser.templateView()->selectedView(), nullptr);
}

TEST_F(ResourceChoosersTest, CustomizeIsForTheUsersOwnTemplateAndOpensThatVeryFile)
{
    const QString folder = templates();
    // The key stands for the application's own resources, so one library mixes templates that
    // cannot be customized with the user's own that can.
    useSearchPaths(KMTemplateReference::TemplateSearchPathsKey, {ResourceReference::DefaultInternalStencilKey, folder});
    KMNewTemplateChooser& chooser = KMNewTemplateChooser::sharedNewTemplateChooser();
    chooser.runModalNewTemplate();
    EXPECT_EQ(selectedTitle(chooser), QStringLiteral("Blank")) << "the application's default template";
    EXPECT_FALSE(chooser.customizeButton()->isEnabled()) << "the application's own template";
    selectTitled(chooser, QStringLiteral("Delta"));
    // Checked first because selectTitled is silent when it finds no tile, and Blank would then
    // still be selected.
    ASSERT_EQ(selectedTitle(chooser), QStringLiteral("Delta"));
    EXPECT_TRUE(chooser.customizeButton()->isEnabled());

    QTest::mouseClick(chooser.customizeButton(), Qt::LeftButton);
    EXPECT_FALSE(chooser.isVisible());
    const QList<KMAbstractDocument*> shown = shownDocuments();
    // Fatal, since first() on an empty list is undefined.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->fileURL(), QUrl::fromLocalFile(folder + QStringLiteral("/Maps/Delta.mvtemplate"))) << "not a copy";
    EXPECT_TRUE(controller().recentDocumentURLs().contains(shown.first()->fileURL()));

    // Choose makes an untitled copy of the chosen template.
    chooser.runModalNewTemplate();
    selectTitled(chooser, QStringLiteral("Delta"));
    QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
    // The Delta opened by Customize is still open, so the new copy makes two.
    ASSERT_EQ(shownDocuments().size(), 2);
    // The empty file URL is what tells the copy from the template file opened above.
    EXPECT_TRUE(shownDocuments().last()->fileURL().isEmpty());
    EXPECT_TRUE(shownDocuments().last()->isTemplate());
}

TEST_F(ResourceChoosersTest, NewDiagramStyleStartsFromBasicAsAnUntitledStyle)
{
    useSearchPaths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, {ResourceReference::DefaultInternalStencilKey});
    KMDiagramStyleChooser& chooser = KMDiagramStyleChooser::sharedDiagramStyleChooser();
    chooser.runModalNewDiagramStyle();
    ASSERT_EQ(selectedTitle(chooser), QStringLiteral("Basic"));
    // Basic is one of the application's own styles, so like Blank it can be chosen but not
    // customized.
    EXPECT_FALSE(chooser.customizeButton()->isEnabled());
    QTest::mouseClick(chooser.helpButton(), Qt::LeftButton);
    EXPECT_EQ(helpAsked, QStringList{QStringLiteral("anchor:diagramstyles")});

    QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
    EXPECT_FALSE(chooser.isVisible());
    const QList<KMAbstractDocument*> shown = shownDocuments();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->isDiagramStyle());
    EXPECT_TRUE(shown.first()->fileURL().isEmpty());
    ASSERT_FALSE(shown.first()->models().isEmpty());
    // 5 shapes + 4 lines = 9. The count shows that the new document received the style's content
    // and is not an empty canvas.
    EXPECT_EQ(shown.first()->models().first()->graphics().size(), 9) << "Basic's outline of five shapes and four lines";
}

TEST_F(ResourceChoosersTest, TheSheetStylesExactlyTheCurrentCanvasAsOneUndoStep)
{
    useSearchPaths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, {ResourceReference::DefaultInternalStencilKey});
    ShownDocument shown;
    shown.document->addModelAtIndex(1);
    KMModel* current = shown.controller->currentModel();
    KMModel* other = shown.document->models().at(1).get();
    // Adding a canvas must not make it the current one, or the checks on "other" would prove
    // nothing.
    ASSERT_NE(current, other);
    UndoManager* undo = shown.document->undoManager();
    // Adding the canvas may have left undo steps. The stack is emptied so that canUndo() below
    // speaks only of the style.
    undo->removeAllActions();
    const auto archive = [&shown] { return undoableArchiveXML(*shown.document); };
    const QByteArray before = archive();
    // Two empty archives would compare equal, so the comparison after undo means something only if
    // this one has content.
    ASSERT_FALSE(before.isEmpty());

    // The window's command opens the sheet; a canvas without a style cannot be unset.
    QAction* command = shown.item(QStringLiteral("pickDiagramStyle:"));
    ASSERT_TRUE(command);
    command->trigger();
    KMDiagramStyleSheetPicker* picker = shown.controller->diagramStyleSheetPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->isSheetVisible());
    // The document's window is the parent of the sheet, so the sheet is destroyed with that window
    // at the latest.
    EXPECT_EQ(picker->sheet()->parentWidget(), static_cast<QWidget*>(shown.window));
    EXPECT_FALSE(picker->unsetButton()->isEnabled());
    KMAbstractReferenceView* basic = nullptr;
    for (KMAbstractReferenceView* tile : picker->templateView()->tiles())
        if (tile->reference()->title() == QStringLiteral("Basic"))
            basic = tile;
    ASSERT_TRUE(basic);
    picker->templateView()->setSelectedView(basic);
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    EXPECT_FALSE(picker->isSheetVisible());
    ASSERT_TRUE(current->outlineStyleReference());
    EXPECT_EQ(current->outlineStyleReference()->title(), QStringLiteral("Basic"));
    EXPECT_FALSE(other->outlineStyleReference()) << "only the current canvas";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Apply Style"));

    // Shown again: the canvas's style is selected and can be unset.
    command->trigger();
    // Compares the very same tile pointer, so the tiles must be kept from one showing to the next.
    EXPECT_EQ(picker->templateView()->selectedView(), basic);
    EXPECT_TRUE(picker->unsetButton()->isEnabled());
    // Cancel must not register anything for undo: a step added here would leave canUndo() true
    // after the single undo below.
    picker->cancelAction(nullptr);
    EXPECT_FALSE(picker->isSheetVisible());

    // One undo gives back the document as it was archived, byte for byte.
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(undo->canUndo()) << "one step";
    EXPECT_FALSE(current->outlineStyleReference());
    // The archive covers both canvases, so a change to the other canvas would show here too.
    EXPECT_EQ(archive(), before);

    // Unset takes the style away again.
    undo->redo();
    // Redo puts the style back, since Unset is enabled only for a canvas that has one and a click
    // on a disabled button does nothing.
    ASSERT_TRUE(current->outlineStyleReference());
    command->trigger();
    QTest::mouseClick(picker->unsetButton(), Qt::LeftButton);
    EXPECT_FALSE(current->outlineStyleReference());
    EXPECT_FALSE(picker->isSheetVisible());
}

TEST_F(ResourceChoosersTest, TheSheetLetsGoOfItsWindowControllerBeforeItGoes)
{
    useSearchPaths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, {ResourceReference::DefaultInternalStencilKey});
    KMDiagramStyleSheetPicker* picker = nullptr;
    // A QPointer becomes null when its object is destroyed, so it can still be asked after the
    // window is gone. The plain picker pointer must not be used past the inner block.
    QPointer<QDialog> sheet;
    {
        // Lives only in this block. Its end takes the window away while the sheet is still open,
        // which is the order under test.
        ShownDocument shown;
        shown.controller->performAction(QStringLiteral("pickDiagramStyle:"), nullptr);
        picker = shown.controller->diagramStyleSheetPicker();
        ASSERT_TRUE(picker);
        sheet = picker->sheet();
        ASSERT_TRUE(sheet);
    }
    // The window and its controller are gone (checked by the sanitizer: nothing reads them).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An object released with deleteLater goes only when its DeferredDelete event is delivered. No
    // event loop runs in the test body, so those events are sent by hand before this check.
    EXPECT_FALSE(sheet);
}
