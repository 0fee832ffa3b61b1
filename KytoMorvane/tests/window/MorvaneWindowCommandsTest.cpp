// The document window's own commands: menu validation (read-only documents, the canvas view's
// say, retitled items, mixed layer states), the selection bracket around an undo, closing one of
// several windows, the layout progress in the status bar, and mailing a scrambled copy of the
// document through the desktop's mail composer.
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "layout/LayoutManager.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// The composer runs as a separate process, so the tests poll for the file it leaves. A wait ends
// as soon as that file exists, and the full time is spent only when a test fails.
constexpr int kChildWait = 10000; // ms: how long the mail composer may take to start and record


// An item of a context menu sending action, validated by the window as the menu opens.
struct ContextItem {
    ContextItem(const char* action, const QVariant& object = {})
        : item(MenuItem::add(&menu, QStringLiteral("item"), QString::fromLatin1(action), {}))
    {
        // An invalid QVariant leaves the item with no represented object at all, which is a
        // different case from an object of the wrong type.
        if (object.isValid())
            item.setRepresentedObject(object);
    }
    // Goes straight to the controller, not through the responder chain. Validation may change the
    // item's title and state, so tests read those from item after this call.
    bool validate(MorvaneWindowController* controller) { return controller->validateMenuItem(item); }
    // Must stay declared before item: members are initialised in declaration order, and item is
    // made by adding an entry to this menu.
    QMenu menu;
    MenuItem item;
};

// A layout that runs nowhere: only its progress is shown.
struct QuietLayout : LayoutManager {
    QuietLayout() = default;
};

// Replaces the clock shared by all window controllers. The lambda reads now at each call, so
// assigning to now moves the time. The destructor sets an empty function again, without which the
// controllers would keep a lambda pointing at a dead object.
struct FixedClock {
    FixedClock() { MorvaneWindowController::setClock([this] { return now; }); }
    ~FixedClock() { MorvaneWindowController::setClock({}); }
    qint64 now = 1000000;
};

} // namespace

TEST(MorvaneWindowCommands, ReadOnlyDocumentsRefuseCanvasAndLayerCommandsButKeepTheGuessPanel)
{
    ShownDocument shown;
    // Deleting is refused while a document has a single canvas, so a second one is needed for
    // deleteWorksheet: to pass the first loop.
    shown.document->addModel();
    const char* refused[] = {"newLayer:", "duplicateLayer:", "newSharedLayer:", "deleteWorksheet:", "newWorksheet:",
                             "duplicateWorksheet:", "selectAllInLayer:", "checkSpelling:"};
    // Each command is first seen enabled on the writable document, so the refusals in the second
    // loop come from the read-only state and not from some other missing condition.
    for (const char* action : refused)
        EXPECT_TRUE(shown.validated(QString::fromLatin1(action))) << action;
    shown.document->setReadOnly(true);
    for (const char* action : refused)
        EXPECT_FALSE(shown.validated(QString::fromLatin1(action))) << action;
    EXPECT_TRUE(shown.validated(QStringLiteral("showGuessPanel:")));
    shown.document->setReadOnly(false);
}

TEST(MorvaneWindowCommands, ItemsAreRetitledAndEnabledByTheDocumentsState)
{
    ShownDocument shown;
    MorvaneWindowController* controller = shown.controller;
    EXPECT_FALSE(shown.validated(QStringLiteral("deleteWorksheet:"))); // the only canvas
    EXPECT_EQ(shown.item(QStringLiteral("deleteWorksheet:"))->text(), QStringLiteral("Delete Canvas"));
    shown.document->addModel();
    EXPECT_TRUE(shown.validated(QStringLiteral("deleteWorksheet:")));
    // Adding a canvas does not change the one shown: the window is still on the first of two, so
    // there is a next canvas but no previous one.
    EXPECT_FALSE(shown.validated(QStringLiteral("previousWorksheet:")));
    EXPECT_TRUE(shown.validated(QStringLiteral("nextWorksheet:")));

    // A master canvas shown alone in its list: "Delete Master Canvas", off.
    Ref<KMModel> master = shown.document->addMasterModel();
    master->setSheetTitle(QStringLiteral("Logo"));
    controller->displayModel(master.get());
    // Two ordinary canvases exist by now, so this refusal shows that a master canvas is counted
    // apart from them.
    EXPECT_FALSE(shown.validated(QStringLiteral("deleteWorksheet:")));
    EXPECT_EQ(shown.item(QStringLiteral("deleteWorksheet:"))->text(), QStringLiteral("Delete Master Canvas"));
    // The result is dropped on purpose: the call is made because validation sets the title that
    // the next line reads.
    shown.validated(QStringLiteral("newWorksheet:"));
    EXPECT_EQ(shown.item(QStringLiteral("newWorksheet:"))->text(), QStringLiteral("New Shared Layer"));

    // Items about canvases of either kind, by their tag.
    ContextItem forCanvases("newWorksheet:");
    // The master canvas is still the one shown, and the untagged item above read "New Shared
    // Layer" there. With this tag the title is "New Canvas" whichever kind is shown.
    forCanvases.item.setTag(0x737562);
    forCanvases.validate(controller);
    EXPECT_EQ(forCanvases.item.title(), QStringLiteral("New Canvas"));

    KMModel* canvas = shown.document->models().first().get();
    controller->displayModel(canvas);
    KMLayerClone* clone = canvas->addMasterModel(master.get(), 0);
    // The type is spelled out because a QVariant remembers the static type it is given: a
    // KMLayerClone* would be stored as another type than the KMLayer* of the ordinary item below.
    ContextItem copies("deleteAllClones:", QVariant::fromValue<KMLayer*>(clone));
    EXPECT_TRUE(copies.validate(controller));
    EXPECT_EQ(copies.item.title(), QStringLiteral("Delete All Copies of Logo"));
    ContextItem ordinary("deleteAllClones:", QVariant::fromValue(canvas->layers().first().get()));
    EXPECT_FALSE(ordinary.validate(controller));
    EXPECT_EQ(ordinary.item.title(), QStringLiteral("Delete All Copies"));
    // A represented object that is no layer stands for none.
    ContextItem notALayer("duplicateLayer:", QVariant::fromValue(canvas));
    EXPECT_FALSE(notALayer.validate(controller));
    EXPECT_TRUE(shown.validated(QStringLiteral("displayDependentCanvas:")) == false);
    // The clone added above makes the first canvas depend on this master, which gives the command
    // somewhere to go. On the ordinary canvas, one line earlier, it was refused.
    controller->displayModel(master.get());
    EXPECT_TRUE(shown.validated(QStringLiteral("displayDependentCanvas:")));
    shown.item(QStringLiteral("displayDependentCanvas:"))->trigger();
    EXPECT_EQ(controller->currentModel(), canvas);
}

TEST(MorvaneWindowCommands, LayerFlagItemsShowMixedStatesAndChoosingThemSetsEveryChosenLayer)
{
    ShownDocument shown;
    KMModel* canvas = shown.document->models().first().get();
    canvas->addLayerAtIndex(0);
    canvas->addLayerAtIndex(0);
    QList<KFObject*> chosen;
    for (const Ref<KMLayer>& layer : canvas->layers())
        chosen.append(layer.get());
    // Of the three layers the middle one is now hidden and its neighbours are visible, which gives
    // the mixed state that the first step expects.
    canvas->layers().at(1)->setIsVisible(false);
    shown.controller->setCanvasOutlineSelection(chosen);
    ContextItem visible("setLayerVisible:");
    // The steps form a chain in which each leaves the layers as the next expects them: mixed turns
    // all visible, so the item reads on; choosing it hides all, so it reads off; choosing it again
    // shows all.
    const struct {
        int expectedState;
        bool allVisibleAfter;
    } steps[] = {{MenuItem::MixedState, true}, {MenuItem::OnState, false}, {MenuItem::OffState, true}};
    for (const auto& step : steps) {
        // The item is validated anew in each round, since its state is worked out from the layers
        // at that moment and does not follow them by itself.
        ASSERT_TRUE(visible.validate(shown.controller));
        EXPECT_EQ(visible.item.state(), step.expectedState);
        shown.controller->performAction(QStringLiteral("setLayerVisible:"), visible.item.qAction());
        for (const Ref<KMLayer>& layer : canvas->layers())
            EXPECT_EQ(layer->isVisible(), step.allVisibleAfter);
    }
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Layer Change"));
    // With no layer chosen the item stays enabled and reads off, and choosing it must then be
    // harmless.
    shown.controller->setCanvasOutlineSelection({});
    ASSERT_TRUE(visible.validate(shown.controller));
    EXPECT_EQ(visible.item.state(), MenuItem::OffState);
    const qsizetype before = canvas->layers().size();
    shown.controller->performAction(QStringLiteral("setLayerVisible:"), visible.item.qAction()); // nothing chosen: nothing
    EXPECT_EQ(canvas->layers().size(), before);
}

// Counts the selection notifications posted while one undo takes two selected graphics away.
// Without a bracket around the undo, each graphic leaving the selection could post its own.
TEST(MorvaneWindowCommands, AnUndoPostsOneSelectionChangePerWindow)
{
    ShownDocument shown;
    KMModel* canvas = shown.document->models().first().get();
    KMSelection* selection = shown.controller->graphicView()->selection();
    QList<Graphic*> both;
    for (const Ref<Graphic>& graphic : canvas->graphics())
        both.append(graphic.get());
    selection->clearAndSelectGraphics(both);
    // The copies are selected; undoing takes both off the canvas and out of the selection.
    shown.item(QStringLiteral("duplicate:"))->trigger();
    // Lets the duplication's event finish before the observer is added, so that its undo group is
    // closed and its late notifications are not counted.
    QCoreApplication::processEvents();
    int posts = 0;
    // The address of posts serves as the observer's identity, and passing selection limits the
    // count to this window's selection. The observer has to be removed before posts goes out of
    // scope, because the lambda refers to it.
    NotificationCenter::defaultCenter().addObserver(&posts, KMGraphicSelectionDidChangeNotification, selection,
                                                    [&posts](const Notification&) { ++posts; });
    ASSERT_EQ(selection->orderedSelectedGraphics().size(), 2);
    shown.document->documentUndo();
    NotificationCenter::defaultCenter().removeObserver(&posts);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(selection->orderedSelectedGraphics().isEmpty());
}

TEST(MorvaneWindowCommands, ClosingOneOfTwoWindowsKeepsTheDocument)
{
    ShownDocument shown;
    MorvaneWindowController* second = shown.controller->newEditorWindow();
    ASSERT_NE(second, nullptr);
    // The answer depends on the windows left: no for the second while the first is open, yes for
    // the first once it is alone.
    EXPECT_FALSE(second->shouldCloseDocument());
    second->window()->close();
    // From here on second must not be used: the document lets go of the closed window's
    // controller, as the count below shows.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.document->isClosed());
    ASSERT_EQ(shown.document->windowControllers().size(), 1);
    EXPECT_TRUE(shown.controller->shouldCloseDocument());
}

TEST(MorvaneWindowCommands, LayoutProgressShowsOnlyForALateUnfinishedLayoutThenFollowsEveryUpdate)
{
    ShownDocument shown;
    FixedClock clock;
    MorvaneWindowController* controller = shown.controller;
    Ref<QuietLayout> layout = makeRef<QuietLayout>();
    ASSERT_TRUE(controller->beginModalLayout(layout.get()));
    EXPECT_FALSE(controller->beginModalLayout(layout.get())); // one at a time
    QProgressBar* bar = controller->layoutProgressView();
    // The rows run in order on one layout, and the clock even steps back from 1000 to 100 ms.
    // Showing the bar takes both conditions: 1000 ms at 0.3 fails on progress, 100 ms at 0.1 on
    // time, and 300 ms at 0.1 meets both. At 0.9 the bar stays only because it is already up.
    const struct {
        qint64 after; // ms since the start
        float fraction;
        bool shown;
    } updates[] = {
        {1000, 0.3f, false}, // late, but nearly done
        {100, 0.1f, false},  // early
        {300, 0.1f, true},   // late and far from done
        {400, 0.9f, true},   // then every update moves the bar
    };
    // The clock has not moved since beginModalLayout, so this is also the time at which the layout
    // began.
    const qint64 start = clock.now;
    for (const auto& update : updates) {
        clock.now = start + update.after;
        controller->updateModalLayout(update.fraction);
        EXPECT_EQ(controller->isShowingLayoutProgress(), update.shown) << update.after;
        EXPECT_EQ(bar->isVisible(), update.shown) << update.after;
    }
    // The fraction is scaled by the bar's own maximum and cut to a whole number, so the check
    // holds for whatever range the bar uses.
    EXPECT_EQ(bar->value(), int(0.9f * bar->maximum()));
    controller->endModalLayout();
    EXPECT_FALSE(bar->isVisible());
    // The same layout that was refused above is accepted once the first run has ended.
    EXPECT_TRUE(controller->beginModalLayout(layout.get()));
    // Ended before the test leaves, because layout is declared after the window and so is released
    // before it.
    controller->endModalLayout();
}

namespace {

// Stand-ins for the desktop's mail tools, first on PATH while the object lives: xdg-email
// records its arguments in record, xdg-mime names the given mail composer.
struct FakeMailTools {
    explicit FakeMailTools(const QString& composer)
    {
        // The script writes one argument per line to a side file and then renames it. The record
        // therefore appears complete or not at all, and a test waiting for it to exist cannot read
        // half of it.
        write(QStringLiteral("xdg-email"),
              QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n").arg(record));
        write(QStringLiteral("xdg-mime"), QStringLiteral("echo '%1.desktop'\n").arg(composer));
        // The old PATH stays behind the new directory, since the scripts still need ordinary tools
        // such as mv.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
    }
    ~FakeMailTools() { qputenv("PATH", path); }
    void write(const QString& name, const QString& body) const
    {
        QFile script(bin.filePath(name));
        if (!script.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write " << name.toStdString();
        script.write("#!/bin/sh\n" + body.toUtf8());
        // Without the execute permission the script could not be started by name. The file is
        // flushed and closed when script goes out of scope, before anything runs it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    QStringList arguments() const
    {
        QFile recorded(record);
        if (!recorded.open(QIODevice::ReadOnly))
            return {};
        // An argument holding line breaks comes back as several entries and empty arguments are
        // dropped, so positions are reliable only next to a known option such as --attach.
        return QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Must stay declared before record, whose initialiser takes its path from this directory. The
    // directory and its contents are removed with the object.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("arguments"));
    // Read before the constructor's body changes PATH, so the destructor can put the original
    // value back.
    const QByteArray path = qgetenv("PATH");
};

} // namespace

TEST(MorvaneWindowCommands, FeedbackWithAComposerThatTakesNoAttachmentsGoesWithoutTheSheet)
{
    const FakeMailTools tools(QStringLiteral("mutt"));
    ShownDocument shown;
    shown.item(QStringLiteral("sendFeedback:"))->trigger();
    EXPECT_EQ(shown.controller->feedbackSheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tools.record); }, kChildWait));
    const QStringList arguments = tools.arguments();
    EXPECT_FALSE(arguments.contains(QStringLiteral("--attach")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("--body")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("--subject")));
}

TEST(MorvaneWindowCommands, MailingAScrambledCopyLeavesTheOpenDocumentAsItWas)
{
    const FakeMailTools tools(QStringLiteral("thunderbird"));
    const QString& record = tools.record;

    ShownDocument shown;
    // The archive says when it was written: one moment for the whole test.
    const QDateTime moment = QDateTime::currentDateTimeUtc();
    shown.document->setClock([moment] { return moment; });
    KMModel* canvas = shown.document->models().first().get();
    // The test relies on the fixture's first graphic being a ShapedGraphic with a text area.
    auto* shape = dynamic_cast<ShapedGraphic*>(canvas->graphics().first().get());
    shape->textArea()->setContents(QStringLiteral("Secret plans"));
    // Closes the undo group of the text change, so that the archive, undo name and edited flag
    // taken next are settled values to compare with at the end.
    QCoreApplication::processEvents();
    const QByteArray archive = undoableArchiveXML(*shown.document);
    const QString undoName = shown.document->undoManager()->undoActionName();
    const bool edited = shown.document->isDocumentEdited();

    shown.item(QStringLiteral("sendFeedback:"))->trigger();
    QDialog* sheet = shown.controller->feedbackSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The box has to be ticked before the button is clicked, since the click sends the document.
    QTest::mouseClick(sheet->findChild<QCheckBox*>(QStringLiteral("ScrambleCheckBox")), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("EmailDocumentButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, kChildWait));
    const QStringList arguments = tools.arguments();
    const qsizetype attach = arguments.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(attach, 0) << arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(arguments.contains(QStringLiteral("--body")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("--subject")));
    // The option and its value are separate arguments, so the file's path is the entry right after
    // --attach.
    const QString attachment = arguments.at(attach + 1);
    EXPECT_TRUE(attachment.endsWith(QStringLiteral(".morvane")));
    // Reading the attachment into a fresh document shows that the scrambled copy is still a
    // document that opens.
    Ref<KMMorvaneDocument> copy = makeRef<KMMorvaneDocument>();
    KMError error;
    ASSERT_TRUE(copy->readFromURL(QUrl::fromLocalFile(attachment), GraphDocument::FormatTypeName, &error));
    QStringList texts;
    for (const Ref<Graphic>& graphic : copy->models().first()->graphics())
        if (auto* solid = dynamic_cast<ShapedGraphic*>(graphic.get()))
            texts.append(solid->textArea()->contents()->string());
    // Letters become x and the space is kept, so "Secret plans" with its 6 and 5 letters turns
    // into "xxxxxx xxxxx".
    EXPECT_TRUE(texts.contains(QStringLiteral("xxxxxx xxxxx"))) << texts.join(QLatin1Char('|')).toStdString();

    // The archives can be equal only because the clock was fixed above: the time of writing is
    // part of them.
    EXPECT_EQ(undoableArchiveXML(*shown.document), archive);
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), undoName);
    EXPECT_EQ(shown.document->isDocumentEdited(), edited);
    EXPECT_EQ(shape->textArea()->contents()->string(), QStringLiteral("Secret plans"));
}
