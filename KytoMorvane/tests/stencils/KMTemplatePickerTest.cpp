// The template picker over a small template library (categories "Charts" and "Drawing"): what
// each of its three forms shows, the category list and the default template's tile, choosing by
// double click and with "always use", the blank entry and Help, and a cancel before the picker
// was ever shown.
#include "ShellTestSupport.h"

#include "stencils/KMAbstractReferenceView.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMSelectableCustomView.h"
#include "stencils/KMTemplatePicker.h"

#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"

#include "document/KMTemplateReference.h"

#include "AppKit/ScriptedEventSource.h"
#include "KytoAppKit/KAApplicationAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// The library: Alpha (1 canvas) and Gamma (3) under "Charts", Beta (2) under "Drawing", which
// the template list puts first. A new document's canvas count tells which template it came from.
class TemplatePickerTest : public ::testing::Test {
protected:
    // Prepares defaults and files so that each test starts from the same state, although the
    // picker, the controller and the defaults are shared by the whole process. The template files
    // are kept between tests, and the stored choices are reset each time.
    void SetUp() override
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        KMPreferences::setUpMorvaneDefaults(defaults);
        KMPreferences::registerApplicationDefaults(defaults);
        KMDocumentControllerServices::installAtLaunch();
        const QString library = QDir(homeFolder()).filePath(QStringLiteral("PickerTemplates"));
        // Only the first entry spells out std::tuple: it fixes the element type of the list, and
        // the other braces are converted to it.
        for (const auto& [category, name, canvases] : {std::tuple{"Charts", "Alpha", 1}, {"Drawing", "Beta", 2}, {"Charts", "Gamma", 3}}) {
            const QString path = QStringLiteral("%1/%2/%3.mvtemplate").arg(library, QLatin1String(category), QLatin1String(name));
            // Filled before the check for an existing file, so that the map is complete even when
            // nothing has to be written.
            paths.insert(QLatin1String(name), path);
            if (QFileInfo::exists(path))
                continue;
            QDir().mkpath(QFileInfo(path).absolutePath());
            KMError error;
            // The number of canvases saved here is what later tests count to tell which template a
            // document came from.
            ASSERT_TRUE(documentWithCanvases(canvases)->saveToURL(QUrl::fromLocalFile(path), GraphDocument::TemplateTypeName,
                                                                  KMAbstractDocument::SaveToOperation, &error));
        }
        // A single search folder, so the expected category and tile lists can be exact.
        defaults.setObject(QVariantList{library}, KMTemplateReference::TemplateSearchPathsKey);
        // With this off and the key below removed, no default template is in force and none is
        // preselected from an earlier test. Dropping the stored row makes the category list open
        // on "All".
        defaults.setObject(false, UseDocumentTemplateForNewDocuments);
        defaults.removeObject(NewDocumentTemplateKey);
        defaults.removeObject(QStringLiteral("LastTemplateCategoryRow"));
        ResourceReference::resetRegistry();
    }

    // Leaves the shared picker hidden and its "always use" box clear for the next test.
    void TearDown() override
    {
        // Keeps the teardown from touching the controls of a picker that was never loaded; the
        // test of an early cancel relies on the window staying unloaded.
        if (picker().isWindowLoaded()) {
            picker().window()->hide();
            picker().dontShowThisPanel()->setChecked(false);
        }
        // Loops over a copy, since closing a document changes the controller's own list.
        for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(controller().documents()))
            document->close();
    }

    static KMTemplatePicker& picker() { return KMTemplatePicker::sharedTemplatePicker(); }
    static KMDocumentController& controller() { return KMDocumentController::sharedDocumentController(); }

    // Titles in tile order, with the blank entry included where it shows.
    QStringList tileTitles() const
    {
        QStringList titles;
        for (KMAbstractReferenceView* tile : picker().templateView()->tiles())
            titles.append(tile->reference()->title());
        return titles;
    }
    // Gives an empty string when nothing is selected.
    QString selectedTitle() const
    {
        const Ref<ResourceReference> chosen = picker().selectedReference();
        return chosen ? chosen->title() : QString();
    }
    // The documents the user sees: those with windows (template documents open without).
    QList<KMAbstractDocument*> shownDocuments() const
    {
        // Plain pointers: the controller's references keep the documents alive, so the result is
        // good only until one of them is closed.
        QList<KMAbstractDocument*> shown;
        for (const Ref<KMAbstractDocument>& document : controller().documents())
            if (!document->windowControllers().isEmpty())
                shown.append(document.get());
        return shown;
    }

    QHash<QString, QString> paths;
};

} // namespace

// Cancelling must not load the window just to close it. This is tried directly and then through a
// document window, which cancels the picker as it loads.
TEST_F(TemplatePickerTest, CancelBeforeThePickerWasEverShownBuildsNothing)
{
    // Once loaded, the shared picker stays so for the rest of the process, and the test can no
    // longer show anything.
    if (picker().isWindowLoaded())
        GTEST_SKIP() << "an earlier test of this process showed the picker";
    picker().cancelAction(nullptr);
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->makeWindowControllers(); // a document window loading cancels the picker
    document->showWindows();
    EXPECT_FALSE(picker().isWindowLoaded());
    document->close();
}

// Opens the picker in each form and compares the visible controls with a table. The two chooser
// rows differ only in the default being in force, which swaps the "no default" text for the
// default's name and the unset button.
TEST_F(TemplatePickerTest, EachFormShowsItsOwnControls)
{
    const struct {
        KMTemplatePicker::Form form;
        bool useDefault;
        const char* title;
        bool closeButton, cancel, openExisting, windowAppears, editAndCustomize, noDefault, defaultText;
    } cases[] = {
        {KMTemplatePicker::Form::NewDocument, false, "Choose a template for your document", false, true, false, true, false, false, false},
        {KMTemplatePicker::Form::OpenUntitled, false, "Choose a template for your document", false, true, true, true, false, false, false},
        {KMTemplatePicker::Form::TemplateChooser, false, "Template Chooser", true, false, false, false, true, true, false},
        {KMTemplatePicker::Form::TemplateChooser, true, "Template Chooser", true, false, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        // Set before the picker is shown, as the chooser picks its texts by this value.
        UserDefaults::standardUserDefaults().setObject(c.useDefault, UseDocumentTemplateForNewDocuments);
        // Despite their names these calls return with the picker still showing, which is why the
        // checks can follow directly.
        switch (c.form) {
        case KMTemplatePicker::Form::NewDocument: picker().runModalNewDocumentPanel(); break;
        case KMTemplatePicker::Form::OpenUntitled: picker().runModelOpenUntitled(); break;
        case KMTemplatePicker::Form::TemplateChooser: picker().runModalTemplateChooserPanel(); break;
        }
        // The two new-document rows have the same title, so a failure message for them does not
        // tell which one it was; the chooser rows are told apart by the suffix.
        const std::string form = c.title + std::string(c.useDefault ? " (default in force)" : "");
        ASSERT_TRUE(picker().isVisible()) << form;
        EXPECT_EQ(picker().window()->windowTitle(), QLatin1String(c.title));
        EXPECT_EQ(picker().isCloseButtonEnabled(), c.closeButton) << form;
        EXPECT_EQ(picker().cancelButton()->isVisible(), c.cancel) << form;
        EXPECT_EQ(picker().openExistingButton()->isVisible(), c.openExisting) << form;
        EXPECT_EQ(picker().windowAppearsText()->isVisible(), c.windowAppears) << form;
        EXPECT_EQ(picker().editTemplateButton()->isVisible(), c.editAndCustomize) << form;
        EXPECT_EQ(picker().customizeButton()->isVisible(), c.editAndCustomize) << form;
        EXPECT_EQ(picker().noDefaultText()->isVisible(), c.noDefault) << form;
        EXPECT_EQ(picker().defaultTemplateText()->isVisible(), c.defaultText) << form;
        EXPECT_EQ(picker().unsetDefaultButton()->isVisible(), c.defaultText) << form;
        EXPECT_EQ(picker().window()->focusWidget(), picker().templateView()) << form;
        // The close button of the new-document forms does nothing.
        picker().window()->close();
        // A window with an enabled close button is gone after close(), the others are still there.
        EXPECT_EQ(picker().isVisible(), !c.closeButton) << form;
        // Needed for the forms that ignore close(), so that the next form starts from a hidden
        // picker.
        picker().window()->hide();
    }
    // Showing and closing the forms must not have made any document.
    EXPECT_TRUE(shownDocuments().isEmpty());
}

// Goes through the rows of the category list and checks tiles, selection and the remembered row
// together. The default template is selected wherever it is among the tiles; otherwise the first
// tile is.
TEST_F(TemplatePickerTest, CategoriesFilterTheTilesAndTheDefaultTemplateIsSelectedWhereItShows)
{
    // Only the path is stored, while the switch for using it stays off: preselection follows the
    // path alone.
    UserDefaults::standardUserDefaults().setObject(paths.value(QStringLiteral("Gamma")), NewDocumentTemplateKey);
    picker().runModalNewDocumentPanel();
    QListWidget* list = picker().sourceList();
    // "All" and the two categories.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("All"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Drawing"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Charts"));
    // "All" shows every template category by category, not by title, and then the blank entry.
    EXPECT_EQ(list->currentRow(), 0);
    const QString blank = QStringLiteral("Blank Document");
    // Sorted by title, Alpha would come first; Beta leads because its category Drawing does.
    EXPECT_EQ(tileTitles(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma"), blank}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Gamma"));

    // Row 1 lacks Gamma and falls back to Beta, row 2 has it as the second tile, and row 0 brings
    // back the full list. The blank entry belongs to "All" only.
    const struct {
        int row;
        QStringList titles;
        QString selected;
    } cases[] = {
        {1, {QStringLiteral("Beta")}, QStringLiteral("Beta")}, // the default is not here: the first tile
        {2, {QStringLiteral("Alpha"), QStringLiteral("Gamma")}, QStringLiteral("Gamma")},
        {0, {QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma"), blank}, QStringLiteral("Gamma")},
    };
    for (const auto& c : cases) {
        list->setCurrentRow(c.row);
        // Called by hand, as setting the row from code stands in for the user's click.
        picker().sourceListAction(list);
        EXPECT_EQ(tileTitles(), c.titles) << c.row;
        EXPECT_EQ(selectedTitle(), c.selected) << c.row;
        EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("LastTemplateCategoryRow")).toInt(), c.row);
    }

    // The remembered row comes back at the next showing; one past the list falls back to "All".
    list->setCurrentRow(2);
    picker().sourceListAction(list);
    picker().runModalNewDocumentPanel();
    EXPECT_EQ(picker().sourceList()->currentRow(), 2);
    // There are three rows, 0 to 2, so 9 names none of them.
    UserDefaults::standardUserDefaults().setObject(9, QStringLiteral("LastTemplateCategoryRow"));
    picker().runModalNewDocumentPanel();
    EXPECT_EQ(picker().sourceList()->currentRow(), 0);
}

// Plays a double click with scripted events and identifies the template by the three canvases of
// the new document.
TEST_F(TemplatePickerTest, ADoubleClickOnATileMakesTheDocumentFromThatTemplate)
{
    picker().runModelOpenUntitled();
    KMResourceSelectionMatrix* matrix = picker().templateView();
    ScriptedEventSource events;
    matrix->setEventSource(&events);
    // The tiles are Beta, Alpha, Gamma and the blank entry, so index 2 is Gamma.
    const QPointF gamma = QRectF(matrix->tiles().at(2)->geometry()).center();
    // Queued before the press is sent, because the matrix takes the release from its event source
    // while it is still handling the press. One release is enough for both presses.
    events.addEvent(Event::mouse(EventType::LeftMouseUp, gamma));
    // The last argument is the click count: 1 selects, and the 2 of the next press makes the
    // choice.
    matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, gamma, {}, 1));
    matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, gamma, {}, 2));
    // The matrix belongs to the shared picker and outlives the local event source, so it must not
    // keep the pointer.
    matrix->setEventSource(nullptr);

    EXPECT_FALSE(picker().isVisible());
    const QList<KMAbstractDocument*> shown = shownDocuments();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->models().size(), 3) << "made from Gamma";
    EXPECT_TRUE(shown.first()->fileURL().isEmpty()) << "an untitled copy, not the template itself";
}

// Follows the default template through its life: File > New asks, a choice with "always use"
// stores it, the next New uses it without asking, and unsetting it brings the picker back.
TEST_F(TemplatePickerTest, ChooseWithAlwaysUseStoresTheDefaultAndTheNextNewSkipsThePicker)
{
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    delegate.newMorvaneDocument(); // no default in force: File > New asks
    ASSERT_TRUE(picker().isVisible());
    EXPECT_EQ(picker().form(), KMTemplatePicker::Form::NewDocument);
    EXPECT_TRUE(shownDocuments().isEmpty());

    // Drawing comes first in the list, so its only template, Beta, is tile 0.
    picker().templateView()->setSelectedView(picker().templateView()->tiles().at(0)); // Beta
    picker().dontShowThisPanel()->setChecked(true);
    picker().okayAction(picker().chooseButton());
    EXPECT_FALSE(picker().isVisible());
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The switch and the path are stored apart, which lets unsetting the default later clear one
    // and keep the other.
    EXPECT_TRUE(defaults.objectForKey(UseDocumentTemplateForNewDocuments).toBool());
    EXPECT_EQ(defaults.objectForKey(NewDocumentTemplateKey).toString(), paths.value(QStringLiteral("Beta")));
    ASSERT_EQ(shownDocuments().size(), 1);

    delegate.newMorvaneDocument();
    EXPECT_FALSE(picker().isVisible());
    const QList<KMAbstractDocument*> shown = shownDocuments();
    ASSERT_EQ(shown.size(), 2);
    // The document made last is at the end of the list; Beta has 2 canvases.
    EXPECT_EQ(shown.last()->models().size(), 2) << "made from Beta";

    // Unsetting the default in the chooser keeps the path; New asks again, Beta selected.
    picker().runModalTemplateChooserPanel();
    EXPECT_TRUE(picker().defaultTemplateText()->text().endsWith(QStringLiteral("Beta")));
    // Turns off only the switch. The path stays, so the picker can still preselect Beta.
    picker().unsetDefaultAction(picker().unsetDefaultButton());
    EXPECT_FALSE(defaults.objectForKey(UseDocumentTemplateForNewDocuments).toBool());
    EXPECT_EQ(defaults.objectForKey(NewDocumentTemplateKey).toString(), paths.value(QStringLiteral("Beta")));
    delegate.newMorvaneDocument();
    EXPECT_TRUE(picker().isVisible());
    EXPECT_EQ(selectedTitle(), QStringLiteral("Beta"));
}

// The blank entry is a tile without a template behind it. It can be chosen like the others, but it
// cannot be made the default and leaves nothing stored.
TEST_F(TemplatePickerTest, TheBlankEntryMakesANewDocumentAndHelpOpensThePickersAnchor)
{
    QStringList asked;
    // Records the anchor instead of opening a page; returning true reports the help as opened.
    setHelpOpener([&asked](const QUrl& url) {
        asked.append(url.fragment());
        return true;
    });
    picker().runModalNewDocumentPanel();
    KMResourceSelectionMatrix* matrix = picker().templateView();
    KMAbstractReferenceView* blank = matrix->tiles().last();
    ASSERT_TRUE(dynamic_cast<KMSelectableCustomView*>(blank));
    // The tile must carry the picker's own blank entry, the same object and not an equal one.
    EXPECT_EQ(blank->reference(), picker().blankEntry().get());
    EXPECT_FALSE(blank->image().isNull());
    QTest::mouseClick(picker().helpButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{QStringLiteral("anchor:templatechooser")});
    // Replaced before the test ends, because the first opener refers to the local list.
    setHelpOpener([](const QUrl&) { return false; });

    // Not a template file: it cannot become the default.
    matrix->setSelectedView(blank);
    EXPECT_FALSE(picker().makeDefaultButton()->isEnabled());
    EXPECT_FALSE(picker().dontShowThisPanel()->isEnabled());
    // The first tile is Beta, a real template, so the button must come back on; being disabled
    // follows the selection and does not stick.
    matrix->setSelectedView(matrix->tiles().first());
    EXPECT_TRUE(picker().makeDefaultButton()->isEnabled());

    // Chosen by a double click, the document controller makes a new document.
    ScriptedEventSource events;
    matrix->setEventSource(&events);
    const QPointF centre = QRectF(blank->geometry()).center();
    // As with the Gamma tile, the release waits in the queue before the first press is handled.
    events.addEvent(Event::mouse(EventType::LeftMouseUp, centre));
    matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre, {}, 1));
    matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre, {}, 2));
    matrix->setEventSource(nullptr);
    EXPECT_FALSE(picker().isVisible());
    const QList<KMAbstractDocument*> shown = shownDocuments();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->fileURL().isEmpty());
    // SetUp removed the key, so an empty value shows that choosing the blank entry did not write
    // it.
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(NewDocumentTemplateKey), QVariant()) << "nothing stored";
}
