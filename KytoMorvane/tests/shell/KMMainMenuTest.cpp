// The menu bar of a document window: its menus and key equivalents, items enabled only for
// commands that exist and apply now (with titles from the undo history), and the keyboard
// driving saving, undo past a save, selection, zoom and quitting with unsaved changes.
#include "ShellTestSupport.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMainMenu.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/MenuItem.h"
#include "AppKit/SpellChecker.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"
#include "AppKit/PrintInfo.h"
#include "Foundation/UndoManager.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "text/TextArea.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>

#include <vector>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

constexpr int kWindowWait = 5000; // ms: how long a shown window may take to paint

TEST(KMMainMenu, DocumentWindowsCarryTheStandardMenusAndKeyEquivalents)
{
    ShownDocument shown;
    QStringList titles;
    for (QAction* menu : shown.window->menuBar()->actions())
        titles.append(QString(menu->text()).remove(QLatin1Char('&'))); // the letters Alt opens them with
    // The whole list is compared, so a menu that is added, dropped or moved fails here.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Arrange"),
                                   QStringLiteral("Canvas"), QStringLiteral("Format"), QStringLiteral("Layout"), QStringLiteral("Insert"), QStringLiteral("Window"), QStringLiteral("Help"),
                                   QStringLiteral("Diagnostics")}));

    // One row for each item: the menu it must be in, its action and its key equivalent. An empty
    // key means that the item must have no shortcut, since an empty string gives an empty key
    // sequence.
    const struct {
        const char* menu;
        const char* action;
        const char* key;
    } items[] = {
        {"File", "newMorvaneDocument:", "Ctrl+N"}, {"File", "newFromTemplate:", "Ctrl+Shift+N"},
        {"File", "openDocument:", "Ctrl+O"},
        {"File", "performClose:", "Ctrl+W"},       {"File", "saveDocument:", "Ctrl+S"},
        {"File", "saveDocumentAs:", "Ctrl+Shift+S"}, {"File", "revertDocumentToSaved:", ""},
        {"File", "printDocument:", "Ctrl+P"},      {"File", "terminate:", "Ctrl+Q"},
        {"Edit", "documentUndo:", "Ctrl+Z"},       {"Edit", "documentRedo:", "Ctrl+Shift+Z"},
        {"Edit", "cut:", "Ctrl+X"},                {"Edit", "copy:", "Ctrl+C"},
        {"Edit", "paste:", "Ctrl+V"},              {"Edit", "delete:", "Del"},
        {"Edit", "selectAll:", "Ctrl+A"},          {"Edit", "duplicate:", "Ctrl+D"},
        {"Edit", "pasteAsPlainText:", "Ctrl+Alt+Shift+V"}, {"View", "zoomIn:", "Ctrl+="},
        {"View", "zoomTo100Percent:", "Ctrl+0"},   {"Window", "performMiniaturize:", "Ctrl+M"},
        {"Arrange", "group:", "Ctrl+G"},           {"Arrange", "ungroup:", "Ctrl+Shift+G"},
        {"Layout", "autoLayout:", ""},             {"Layout", "autoLayoutSelection:", ""},
        {"Layout", "addChild:", ""},               {"Layout", "addSibling:", ""},
        {"Layout", "addParent:", ""},              {"Layout", "addAunt:", ""},
        {"Layout", "addSpouse:", ""},              {"Layout", "reapplyStyle:", ""},
        {"Layout", "synchronizeStyle:", ""},       {"Arrange", "unionShapes:", ""},
        {"Arrange", "intersectShapes:", ""},       {"Arrange", "subtractShapes:", ""},
        {"Arrange", "toggleShapePointsEditable:", ""}, {"Arrange", "removePointsAction:", ""},
    };
    for (const auto& expected : items) {
        // The item is looked up by action alone and its menu is checked separately, so an item put
        // into the wrong menu is reported as such. The lines after the assertion use the item,
        // hence ASSERT for the null check.
        QAction* item = shown.item(QString::fromLatin1(expected.action));
        ASSERT_NE(item, nullptr) << expected.action;
        EXPECT_EQ(MenuItem(item).menu(), KMMainMenu::menuTitled(shown.window, QString::fromLatin1(expected.menu))) << expected.action;
        EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(expected.key))) << expected.action;
    }
}

TEST(KMMainMenu, ItemsAreEnabledOnlyForCommandsThatExistAndApplyNow)
{
    ShownDocument shown;
    EXPECT_EQ(shown.window->focusWidget(), shown.controller->graphicView()) << "the canvas is the first responder";
    // Built and applicable now.
    for (const char* action : {"newMorvaneDocument:", "openDocument:", "performClose:", "saveDocument:", "saveDocumentAs:",
                               "runPageLayout:", "printDocument:", "terminate:", "selectAll:", "deselectAll:", "zoomIn:", "zoomOut:",
                               "toggleFitInWindow:", "performMiniaturize:", "orderFrontStandardAboutPanel:"})
        EXPECT_TRUE(shown.validated(QString::fromLatin1(action))) << action;
    // Not applicable now: nothing to undo or redo, never saved, nothing selected, already at 100%,
    // one canvas to print.
    for (const char* action : {"documentUndo:", "documentRedo:", "revertDocumentToSaved:", "zoomToSelection:",
                               "zoomTo100Percent:", "printCanvases:"})
        EXPECT_FALSE(shown.validated(QString::fromLatin1(action))) << action;
    // Nothing selected and nothing on the clipboard: the clipboard commands are disabled.
    for (const char* action : {"cut:", "copy:", "paste:", "delete:", "duplicate:"})
        EXPECT_FALSE(shown.validated(QString::fromLatin1(action))) << action;

    // The rename is an undoable change. The action name is set after it, so it goes to the undo
    // step that the rename has just made.
    renameCanvas(shown.document->models().first().get(), QStringLiteral("Renamed"));
    shown.document->undoManager()->setActionName(QStringLiteral("Rename"));
    // Validation comes before the title is read, because the title depends on the state of the
    // undo history: "Undo" plus the action name gives "Undo Rename".
    EXPECT_TRUE(shown.validated(QStringLiteral("documentUndo:")));
    EXPECT_EQ(MenuItem(shown.item(QStringLiteral("documentUndo:"))).title(), QStringLiteral("Undo Rename"));
    shown.controller->graphicView()->selectAll();
    EXPECT_TRUE(shown.validated(QStringLiteral("zoomToSelection:")));
    // The expected value is worked out from the selection itself: these three commands are enabled
    // exactly when something is selected.
    for (const char* action : {"cut:", "copy:", "duplicate:"})
        EXPECT_EQ(shown.validated(QString::fromLatin1(action)), !shown.controller->graphicView()->selectedGraphics().isEmpty()) << action;

    // Again validated before the title is read. The title holds the document's display name
    // between curly quotation marks.
    ASSERT_TRUE(shown.validated(QStringLiteral("newEditorWindow:")));
    EXPECT_EQ(MenuItem(shown.item(QStringLiteral("newEditorWindow:"))).title(),
              QStringLiteral("New Window on \u201c%1\u201d").arg(shown.document->displayName()));
    shown.item(QStringLiteral("newEditorWindow:"))->trigger();
    // The new controller goes to the end of the list, so the last one is the window just opened.
    // It sits 22 pixels right of and below the first: a window at (100, 80) gets a second one at
    // (122, 102), which keeps both title bars in reach.
    ASSERT_EQ(shown.document->windowControllers().size(), 2);
    EXPECT_TRUE(shown.document->windowControllers().last()->window()->isVisible());
    EXPECT_EQ(shown.document->windowControllers().last()->window()->pos(), shown.window->pos() + QPoint(22, 22));

    // A read-only document refuses Select All.
    shown.document->setReadOnly(true);
    EXPECT_FALSE(shown.validated(QStringLiteral("selectAll:")));
    // Zooming to the selection changes the view and not the document, so it stays available, and
    // the selection made earlier is still there.
    EXPECT_TRUE(shown.validated(QStringLiteral("zoomToSelection:")));
}

TEST(KMMainMenu, TheKeyboardSavesSelectsZoomsAndUndoesPastTheSaveOnlyWhenAllowed)
{
    ShownDocument shown;
    GraphicView* view = shown.controller->graphicView();
    const QString path = homeFolder() + QStringLiteral("/Keyboard/Saved.morvane");
    int panels = 0;
    // Stands in for the save panel and answers with a fixed path. It captures locals of this test
    // by reference, so it has to be taken out again before they go.
    KMAbstractDocument::setSavePanelRunner([&](KMAbstractDocument&, unsigned operation) {
        ++panels;
        // An untitled document has no file to write to, so plain Save turns into a Save As.
        EXPECT_EQ(operation, unsigned(KMAbstractDocument::SaveAsOperation));
        return std::optional<KMAbstractDocument::SaveDestination>(
            KMAbstractDocument::SaveDestination{QUrl::fromLocalFile(path), GraphDocument::FormatTypeName});
    });

    pressKey(view, Qt::ControlModifier | Qt::Key_A);
    // The shown document has two graphics on its canvas, and Ctrl+A takes both.
    EXPECT_EQ(view->selectedGraphics().size(), 2);
    pressKey(view, Qt::ControlModifier | Qt::Key_Equal);
    // One step in doubles the zoom, from 1.0 to 2.0, and Ctrl+0 brings it back to exactly 1.0.
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 2.0);
    pressKey(view, Qt::ControlModifier | Qt::Key_0);
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 1.0);

    // This edit has to come before the save: it becomes the undo step that lies on the far side of
    // it.
    renameCanvas(shown.document->models().first().get(), QStringLiteral("Renamed"));
    ASSERT_TRUE(shown.document->isDocumentEdited());
    pressKey(view, Qt::ControlModifier | Qt::Key_S); // untitled: Save asks where
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(shown.document->isDocumentEdited());
    EXPECT_EQ(shown.document->fileURL(), QUrl::fromLocalFile(path));
    // value(0) gives an empty URL when the list is empty, so a missing entry fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(KMDocumentController::sharedDocumentController().recentDocumentURLs().value(0), QUrl::fromLocalFile(path))
        << "Open Recent offers what was saved";
    // Removes the runner that refers to this test's locals.
    KMAbstractDocument::setSavePanelRunner({});

    int asked = 0;
    bool allow = false;
    // Replaces the question asked when an undo would go back past the last save. The answer is
    // read from "allow" at the time of the question, so the test can change it between key
    // presses.
    KMAbstractDocument::setUndoPastSaveQuestion([&](const KMAbstractDocument&) {
        ++asked;
        return allow;
    });
    // The save left the undo history in place, and its newest step is the rename. The question is
    // asked, the answer is no, and the name stays.
    pressKey(view, Qt::ControlModifier | Qt::Key_Z);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown.document->models().first()->sheetTitle(), QStringLiteral("Renamed")) << "\"Don't Undo\"";
    allow = true;
    pressKey(view, Qt::ControlModifier | Qt::Key_Z);
    // The refusal was neither remembered nor did it use up the undo step: the second press asks
    // again and this time goes through.
    EXPECT_EQ(asked, 2);
    EXPECT_NE(shown.document->models().first()->sheetTitle(), QStringLiteral("Renamed"));
    // The file holds the new name and the document the old one, so undoing past a save leaves
    // unsaved changes.
    EXPECT_TRUE(shown.document->isDocumentEdited());
    pressKey(view, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
    EXPECT_EQ(shown.document->models().first()->sheetTitle(), QStringLiteral("Renamed")) << "redone";
    // As with the panel, the question refers to locals and must not outlive them.
    KMAbstractDocument::setUndoPastSaveQuestion({});
}

// A new document has no saved window state: the View menu alone shows the rulers and makes
// guides, one at a time, each where the visible part of the canvas has room for it.
TEST(KMMainMenu, TheViewMenuShowsRulersAndMakesGuidesInANewDocument)
{
    ShownDocument shown;
    KMModel* canvas = shown.document->models().first().get();
    // The starting state that the rest depends on: with the rulers already shown, the trigger
    // below would hide them.
    ASSERT_FALSE(shown.controller->rulersShouldBeVisible());
    QAction* rulers = shown.item(QStringLiteral("toggleRulers:"));
    ASSERT_NE(rulers, nullptr);
    EXPECT_EQ(MenuItem(rulers).menu(), KMMainMenu::menuTitled(shown.window, QStringLiteral("View")));
    EXPECT_EQ(rulers->text(), QStringLiteral("Show Rulers"));
    // Validated first, so that the check mark read next reflects the present state.
    ASSERT_TRUE(shown.validated(QStringLiteral("toggleRulers:")));
    EXPECT_FALSE(rulers->isChecked());
    rulers->trigger();
    EXPECT_TRUE(shown.controller->rulersShouldBeVisible());
    // Validated again, because the rulers have changed since the check mark was last brought up to
    // date.
    ASSERT_TRUE(shown.validated(QStringLiteral("toggleRulers:")));
    EXPECT_TRUE(rulers->isChecked());

    // Each command is triggered once, and the counts below show that each made one guide of its
    // own direction.
    for (const char* action : {"newVerticalGuide:", "newHorizontalGuide:"}) {
        QAction* item = shown.item(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        EXPECT_EQ(MenuItem(item).menu(), KMMainMenu::menuTitled(shown.window, QStringLiteral("View"))) << action;
        EXPECT_TRUE(shown.validated(QString::fromLatin1(action))) << action;
        item->trigger();
    }
    ASSERT_EQ(canvas->verticalGuides().size(), 1);
    ASSERT_EQ(canvas->horizontalGuides().size(), 1);
    const QRectF visible = shown.controller->graphicView()->visibleRect();
    // A vertical guide has only an x position, so the middle of the visible part supplies the y to
    // make a point that can be tested. With 400 by 300 visible from the origin and a guide at 120,
    // the point is (120, 150). The horizontal guide is tested the other way round.
    EXPECT_TRUE(visible.contains(QPointF(canvas->verticalGuides().first()->position(), visible.center().y())));
    EXPECT_TRUE(visible.contains(QPointF(visible.center().x(), canvas->horizontalGuides().first()->position())));

    // The same item also turns the rulers off again.
    rulers->trigger();
    EXPECT_FALSE(shown.controller->rulersShouldBeVisible());
}

// Check Spelling from the menu with nothing being edited walks the document's texts: the first
// misspelled word is selected in the in-place editor; with none, the user is told so.
TEST(KMMainMenu, CheckSpellingSelectsTheFirstMisspellingOrSaysThereIsNone)
{
    // Without a dictionary no word can be called misspelled, so the test is skipped and not
    // failed.
    if (!SpellChecker::sharedSpellChecker().isAvailable())
        GTEST_SKIP() << "no dictionary installed";
    ShownDocument shown;
    QStringList told;
    // Collects the messages instead of showing an alert. It refers to a local list, so it is
    // removed at the end of the test.
    MorvaneWindowController::setSpellingAlertPresenter([&told](const QString& text) { told.append(text); });
    QList<SolidGraphic*> shapes;
    for (const Ref<Graphic>& graphic : shown.document->models().first()->graphics())
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic.get()))
            shapes.append(solid);
    // Exactly two, as the lines below take the first and the last as two different shapes.
    ASSERT_EQ(shapes.size(), 2);
    // The rectangle comes first in reading order (its top is higher).
    SolidGraphic* rectangle = shapes.first()->bounds().top() < shapes.last()->bounds().top() ? shapes.first() : shapes.last();
    SolidGraphic* oval = rectangle == shapes.first() ? shapes.last() : shapes.first();
    // Both texts start out correct, so the first check has to run through the whole document and
    // find nothing.
    rectangle->textArea()->setContents(QStringLiteral("The cat sat"));
    oval->textArea()->setContents(QStringLiteral("A dog ran"));

    ASSERT_TRUE(shown.validated(QStringLiteral("checkSpelling:")));
    shown.item(QStringLiteral("checkSpelling:"))->trigger();
    EXPECT_EQ(told, QStringList{QStringLiteral("No misspelled words were found.")});

    // The mistake goes into the shape that comes second in reading order, so the check has to pass
    // over the correct text in the rectangle to reach it.
    oval->textArea()->setContents(QStringLiteral("A dgo ran"));
    shown.item(QStringLiteral("checkSpelling:"))->trigger();
    // Still the single message of the first run: when a word is found, it is selected and nothing
    // is announced.
    EXPECT_EQ(told.size(), 1);
    GraphicView* view = shown.controller->graphicView();
    EXPECT_EQ(view->editingGraphic(), oval);
    auto* editor = dynamic_cast<GraphTextView*>(view->editorView());
    ASSERT_NE(editor, nullptr);
    // In "A dgo ran" the "A" is at 0 and the space at 1, so "dgo" starts at 2 and is 3 characters
    // long.
    EXPECT_EQ(editor->selectedRange(), (NSRange{2, 3}));
    // Closes the in-place editor while the document and its window still exist.
    view->endEditing();
    MorvaneWindowController::setSpellingAlertPresenter({});
}

// The menus' items are made only after a window's first paint, which shows just the titles; a
// key equivalent pressed before it still reaches its item.
TEST(KMMainMenu, ItemsFollowTheFirstPaintYetKeyEquivalentsWorkBeforeIt)
{
    // Opens the window without letting the event loop run, so it has not painted when the caller
    // gets it. The controller belongs to the document, and the pointer is good only until that is
    // closed.
    const auto openWindow = [](const Ref<KMMorvaneDocument>& document) {
        KMDocumentController::sharedDocumentController().addDocument(document);
        document->makeWindowControllers();
        auto* controller = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
        controller->showWindow();
        return controller;
    };
    // Counts the items of the first menu, File.
    const auto fileMenuItems = [](Window* window) { return window->menuBar()->actions().first()->menu()->actions().size(); };

    const Ref<KMMorvaneDocument> keyed = documentWithCanvases(1);
    MorvaneWindowController* controller = openWindow(keyed);
    // Qt matches a shortcut against the active window, so without this the key press would not
    // reach the menu.
    QApplication::setActiveWindow(controller->window());
    // If the items were already there, the key press below would prove nothing.
    ASSERT_EQ(fileMenuItems(controller->window()), 0) << "nothing has painted yet";
    pressKey(controller->window(), Qt::ControlModifier | Qt::Key_A);
    EXPECT_EQ(controller->graphicView()->selectedGraphics().size(), 2);
    // Select All is in the Edit menu, yet File has its items now too: the key press filled more
    // than the menu it needed.
    EXPECT_GT(fileMenuItems(controller->window()), 0);
    // Closed before the pointer is reused for the second window.
    keyed->close();

    const Ref<KMMorvaneDocument> painted = documentWithCanvases(1);
    controller = openWindow(painted);
    // The spy is connected before any events are handled, so the signal cannot be missed. wait()
    // then runs the event loop until the paint or the time limit.
    QSignalSpy firstPaint(controller->window(), &Window::firstPaintDone);
    ASSERT_TRUE(firstPaint.wait(kWindowWait));
    // The items come after the paint and not during it, so pending events get another turn before
    // they are counted.
    QCoreApplication::processEvents();
    EXPECT_GT(fileMenuItems(controller->window()), 0);
    painted->close();
}

// A text variable of the tests' own with an order.
class OrderedTag : public TextTag {
public:
    // The name serves as the menu text as well, so a layout can be written as a row of names.
    OrderedTag(QString name, float order) : m_name(std::move(name)), m_order(order) {}
    QString tagString() const override { return m_name; }
    float tagOrder() const override { return m_order; }

private:
    QString m_name;
    float m_order;
};

// The order of a tag decides whether it is listed and where a separator goes.
TEST(KMMainMenu, InsertMenuGroupsVariablesWhoseOrdersLieFarApart)
{
    // The first tag is measured from 0. In the first case the step from 20 to 150 is 130 and gets
    // a separator, while steps of 10 do not. In the second, 120 is far enough from 0 for a
    // separator at the very top. In the third, order 0 keeps the tag out, 50 is too near to 0 to
    // be parted, and the step of 101 from 50 to 151 is parted.
    const struct {
        std::vector<std::pair<const char*, float>> tags;
        const char* layout; // "|" a separator
    } cases[] = {
        {{{"a", 10}, {"b", 20}, {"c", 150}, {"d", 160}}, "a b | c d"},
        {{{"first", 120}, {"next", 130}}, "| first next"},
        {{{"hidden", 0}, {"shown", 50}, {"far", 151}}, "shown | far"},
    };
    for (const auto& test : cases) {
        QList<Ref<TextTag>> tags;
        for (const auto& [name, order] : test.tags)
            tags.append(Ref<TextTag>(new OrderedTag(QString::fromLatin1(name), order)));
        QMenu menu;
        KMMainMenu::setupInsertMenu(&menu, tags);
        QStringList layout;
        for (QAction* item : menu.actions()) {
            layout.append(item->isSeparator() ? QStringLiteral("|") : item->text());
            if (!item->isSeparator()) {
                // The items share one action, so the represented object is what tells the command
                // which variable to insert.
                EXPECT_EQ(MenuItem(item).action(), QStringLiteral("insertTextTag:"));
                EXPECT_EQ(MenuItem(item).representedObject().toString(), item->text());
            }
        }
        EXPECT_EQ(layout.join(QLatin1Char(' ')), QString::fromLatin1(test.layout));
    }
}

TEST(KMMainMenu, ProofingDevicesListInReverseAfterTheirTitleAndRebuildWithoutDuplicates)
{
    QMenu proof;
    // The fixed part of the menu, two items with a separator between them. The device list goes in
    // after that separator.
    MenuItem::add(&proof, QStringLiteral("Working CMYK"), QStringLiteral("chooseProofingDevice:"), {});
    proof.addSeparator();
    MenuItem::add(&proof, QStringLiteral("Proof Colors"), QStringLiteral("toggleSoftProofing:"), {});
    // Writes the menu out as one line with "|" for a separator, so that order and grouping are
    // compared together.
    const auto layout = [&proof] {
        QStringList items;
        for (QAction* item : proof.actions())
            items.append(item->isSeparator() ? QStringLiteral("|") : item->text());
        return items.join(QLatin1Char(','));
    };
    // The second round runs on a menu that already has a device list. The old one, with its title
    // and separator, must be removed first, or the items would be there twice.
    for (int build = 0; build < 2; ++build) {
        KMMainMenu::buildProofDeviceMenu(&proof, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        EXPECT_EQ(layout(), QStringLiteral("Working CMYK,|,Printing & Proofing Devices,C,B,A,|,Proof Colors"));
    }
    // Position 3 is the first device, after Working CMYK, the separator and the title. Its
    // represented object carries the device name for the action that all choices share.
    EXPECT_EQ(MenuItem(proof.actions().at(3)).representedObject().toString(), QStringLiteral("C"));
    EXPECT_EQ(MenuItem(proof.actions().at(3)).action(), QStringLiteral("chooseProofingDevice:"));
    // The title at position 2 is only a heading and must not be choosable.
    EXPECT_FALSE(proof.actions().at(2)->isEnabled());
    // With no devices, the title and the extra separator go as well, which leaves the menu as it
    // was built by hand.
    KMMainMenu::buildProofDeviceMenu(&proof, {});
    EXPECT_EQ(layout(), QStringLiteral("Working CMYK,|,Proof Colors"));
}

TEST(KMMainMenu, DockMenuOffersNewAndOpenThroughTheLauncher)
{
    QStringList items;
    // Each entry becomes title, action and command-line flag joined by "=", so one comparison
    // covers all three and the order.
    for (const MorvaneAppDelegate::DockMenuItem& item : MorvaneAppDelegate::applicationDockMenu())
        items.append(item.title + QLatin1Char('=') + item.action + QLatin1Char('=') + item.commandLineFlag);
    EXPECT_EQ(items, (QStringList{QStringLiteral("New=newMorvaneDocument:=--new"), QStringLiteral("Open\u2026=openDocument:=--open")}));
    // A flag that no entry has is turned down with false.
    EXPECT_FALSE(MorvaneAppDelegate::sharedDelegate().performLauncherAction(QStringLiteral("--bogus")));
}

TEST(KMMainMenu, SpellingTogglesFlipTheirPreferenceAndShowItAsACheckMark)
{
    ShownDocument shown;
    for (const char* action : {"toggleContinuousSpellChecking:", "toggleGrammarChecking:"}) {
        SCOPED_TRACE(action);
        QAction* item = shown.item(QLatin1String(action));
        ASSERT_TRUE(item);
        // Picks the preference that belongs to the action. Comparing with a QLatin1String compares
        // the text, where two plain character pointers would compare addresses.
        const bool before = action == QLatin1String("toggleGrammarChecking:") ? KMPreferences::checkGrammarWithSpelling()
                                                                             : KMPreferences::continuallyCheckSpelling();
        EXPECT_TRUE(shown.validated(QLatin1String(action)));
        // Read after validation, so the mark must agree with the stored preference before anything
        // is toggled.
        EXPECT_EQ(item->isChecked(), before);
        item->trigger();
        const bool after = action == QLatin1String("toggleGrammarChecking:") ? KMPreferences::checkGrammarWithSpelling()
                                                                            : KMPreferences::continuallyCheckSpelling();
        EXPECT_EQ(after, !before);
        // Called for its effect on the item, not for its result: the check mark is compared only
        // after the item has been validated again.
        shown.validated(QLatin1String(action));
        EXPECT_EQ(item->isChecked(), after);
    }
}

TEST(KMMainMenu, PageSetupIsAnUndoableChangeOfTheDocument)
{
    ShownDocument shown;
    const QPageLayout::Orientation before = shown.document->printInfo()->pageLayout().orientation();
    // Always the other orientation than the present one, so the chosen layout is a real change
    // whatever the default page is.
    const QPageLayout::Orientation turned = before == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Stands in for the page setup dialog. It changes the orientation and hands the rest of the
    // layout back as it came, and it is removed right after the key press because it refers to a
    // local.
    KMAbstractDocument::setPageLayoutRunner([&](const QPageLayout& current) {
        QPageLayout chosen = current;
        chosen.setOrientation(turned);
        return std::optional<QPageLayout>(chosen);
    });
    pressKey(shown.controller->graphicView(), Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_P);
    KMAbstractDocument::setPageLayoutRunner({});
    QCoreApplication::processEvents(); // the undo group of the key press closes with its event
    EXPECT_EQ(shown.document->printInfo()->pageLayout().orientation(), turned);
    EXPECT_TRUE(shown.document->isDocumentEdited()) << "quitting asks about it";
    // The window's modified flag is looked at only after another turn of the event loop, as it
    // follows the document's state with a delay. The same wait comes before the check after the
    // undo.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.window->isWindowModified()) << "the title shows the unsaved change";
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Page Setup"));
    // The change is the only step in the history, so undoing it restores the orientation and also
    // makes the document unedited again.
    shown.document->undoManager()->undo();
    EXPECT_EQ(shown.document->printInfo()->pageLayout().orientation(), before);
    EXPECT_FALSE(shown.document->isDocumentEdited());
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.window->isWindowModified());
    // Redo has to bring back the turned page, so the undo must have recorded the layout it
    // replaced.
    shown.document->undoManager()->redo();
    EXPECT_EQ(shown.document->printInfo()->pageLayout().orientation(), turned);
}

TEST(KMMainMenu, QuitWithUnsavedChangesAsksAndCancelKeepsEverythingOpen)
{
    ShownDocument shown;
    // Without an unsaved change there would be nothing to ask about on quitting.
    renameCanvas(shown.document->models().first().get(), QStringLiteral("Unsaved"));
    // The answers are used up in order, one for each question. There are just two, so a quit that
    // asked twice about the same document would run out of them.
    QList<KMAbstractDocument::SaveChangesAnswer> answers{KMAbstractDocument::CancelClosing, KMAbstractDocument::DiscardChanges};
    QStringList asked;
    KMAbstractDocument::setSaveChangesQuestion([&](const KMAbstractDocument& document) {
        asked.append(document.displayName());
        return answers.takeFirst();
    });
    // Cancelling has to stop the whole quit: the document stays open and its window stays on
    // screen.
    pressKey(shown.controller->graphicView(), Qt::ControlModifier | Qt::Key_Q);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(shown.document->isClosed()) << "cancelled";
    EXPECT_TRUE(shown.window->isVisible());

    // The cancelled quit leaves nothing behind that would skip the question: the same key asks
    // again, and this time the changes are discarded.
    pressKey(shown.controller->graphicView(), Qt::ControlModifier | Qt::Key_Q);
    EXPECT_EQ(asked.size(), 2);
    // The test still holds its own reference to the document, so it can be asked about its state
    // after closing.
    EXPECT_TRUE(shown.document->isClosed()) << "\"Don't Save\" lets the program quit";
    // The question refers to the local lists of answers and names, so it is removed before they
    // go.
    KMAbstractDocument::setSaveChangesQuestion({});
}

} // namespace
