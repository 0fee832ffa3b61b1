// Find, replace and spelling over the texts of a whole document, as the find panel and the
// menus drive them: the walk from the edited text once round, wrapping from the last text to
// the first and back, the texts left out (hidden layers, master canvases) and those only found
// (locked layers), and Replace All that does not loop on its own replacement.
#include "CanvasViewTestSupport.h"
#include "ShellTestSupport.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/SpellChecker.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAFindPanel.h"
#include "KytoAppKit/KAFindPattern.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// A document window whose canvases hold one text each per entry, top to bottom in the order
// given.
struct Texts : ShownDocument {
    explicit Texts(const QList<QStringList>& canvases)
    {
        document->undoManager()->disableUndoRegistration();
        // The fixture's own shapes go: only the texts given are searched.
        for (const Ref<Graphic>& graphic : document->models().first()->graphics())
            graphic->deleteGraphic();
        while (document->models().size() < canvases.size())
            document->addModel();
        for (qsizetype c = 0; c < canvases.size(); ++c) {
            QList<ShapedGraphic*> row;
            for (qsizetype t = 0; t < canvases[c].size(); ++t) {
                Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(20, 20 + 60 * t, 200, 40));
                shape->textArea()->setContents(canvases[c][t]);
                document->models().at(c)->addGraphicToLayerIndex(shape, 0);
                row.append(shape.get());
            }
            shapes.append(row);
        }
        document->undoManager()->enableUndoRegistration();
        QCoreApplication::processEvents();
        document->clearUndo();
    }
    GraphicView* view() const { return controller->graphicView(); }
    GraphTextView* editor() const { return dynamic_cast<GraphTextView*>(view()->editorView()); }
    TextArea* text(int canvas, int index) const { return shapes[canvas][index]->textArea(); }
    // Starts editing the text with range selected.
    void edit(int canvas, int index, NSRange range)
    {
        controller->displayModel(document->models().at(canvas).get());
        view()->editTextArea(text(canvas, index));
        ASSERT_NE(editor(), nullptr);
        editor()->setSelectedRange(range);
    }
    // The edited text and its selection after a find: which canvas and text, and where.
    struct Hit {
        int canvas = -1;
        int index = -1;
        NSRange range{};
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    Hit hit() const
    {
        for (int c = 0; c < shapes.size(); ++c)
            for (int t = 0; t < shapes[c].size(); ++t)
                if (view() && view()->editingTextArea() == text(c, t) && editor())
                    return {c, t, editor()->selectedRange()};
        return {};
    }
    QList<QList<ShapedGraphic*>> shapes;
};

KAFindPattern pattern(const QString& find, const QString& replace = {})
{
    KAFindPattern made(find, replace);
    made.setIgnoresCase(false);
    return made;
}

} // namespace

TEST(MorvaneWindowFind, FindingForwardsWrapsFromTheLastTextToTheFirstOnAnotherCanvas)
{
    Texts shown({{QStringLiteral("one word here")}, {QStringLiteral("nothing"), QStringLiteral("the word again")}});
    shown.edit(1, 1, {4, 4}); // "word" of the last text selected
    ASSERT_TRUE(shown.controller->findPattern(pattern(QStringLiteral("word")), false, false));
    EXPECT_EQ(shown.controller->currentModel(), shown.document->models().first().get());
    EXPECT_EQ(shown.hit(), (Texts::Hit{0, 0, {4, 4}}));
    // The match found is marked until the selection moves on.
    EXPECT_EQ(shown.editor()->findIndicatorRange(), NSMakeRange(4, 4));
    shown.editor()->setSelectedRange({0, 0});
    EXPECT_EQ(shown.editor()->findIndicatorRange().location, NSNotFound);
}

TEST(MorvaneWindowFind, TheOnlyOccurrenceAlreadySelectedIsFoundAgain)
{
    Texts shown({{QStringLiteral("alpha"), QStringLiteral("a lone needle"), QStringLiteral("omega")}});
    for (bool backwards : {false, true}) {
        shown.edit(0, 1, {7, 6});
        EXPECT_TRUE(shown.controller->findPattern(pattern(QStringLiteral("needle")), backwards, true)) << backwards;
        EXPECT_EQ(shown.hit(), (Texts::Hit{0, 1, {7, 6}})) << backwards;
        EXPECT_EQ(shown.editor()->findIndicatorRange().location, NSNotFound) << "only selected again";
    }
    EXPECT_FALSE(shown.controller->findPattern(pattern(QStringLiteral("absent")), false, true));
}

TEST(MorvaneWindowFind, FindingBackwardsVisitsTheEditedTextsStartThenEarlierTextsThenWrapsToItsRest)
{
    // Text 2 is edited with "x" selected in its middle; each find goes on from the last hit.
    Texts shown({{QStringLiteral("x0"), QStringLiteral("x1"), QStringLiteral("ax x xb"), QStringLiteral("x3")}});
    shown.edit(0, 2, {3, 1});
    const Texts::Hit expected[] = {
        {0, 2, {1, 1}}, // the part before the selection
        {0, 1, {0, 1}}, {0, 0, {0, 1}}, // the texts before, nearest first
        {0, 3, {0, 1}},                 // wrapped round to the end
        {0, 2, {5, 1}},                 // the edited text from its selection on
    };
    for (const Texts::Hit& next : expected) {
        ASSERT_TRUE(shown.controller->findPattern(pattern(QStringLiteral("x")), true, true));
        EXPECT_EQ(shown.hit(), next) << next.canvas << " " << next.index << " " << next.range.location;
    }
}

TEST(MorvaneWindowFind, HiddenLayersAndMasterCanvasesAreNeverFoundAndLockedLayersAreFoundButNotReplaced)
{
    Texts shown({{QStringLiteral("visible cat")}, {QStringLiteral("hidden cat")}, {QStringLiteral("locked cat")}});
    shown.document->models().at(1)->layers().first()->setIsVisible(false);
    shown.document->models().at(2)->layers().first()->setIsLocked(true);
    Ref<KMModel> master = shown.document->addMasterModel();
    Ref<ShapedGraphic> onMaster = CanvasViewTest::rectangle(QRectF(0, 0, 50, 50));
    onMaster->textArea()->setContents(QStringLiteral("master cat"));
    master->addGraphicToLayerIndex(onMaster, 0);

    QList<TextArea*> expectedAll{shown.text(0, 0), shown.text(2, 0)};
    EXPECT_EQ(shown.controller->allText(), expectedAll);
    EXPECT_EQ(shown.controller->allEditableText(), QList<TextArea*>{shown.text(0, 0)});
    // Editing the master canvas's text starts the walk as if nothing were edited.
    shown.controller->displayModel(master.get());
    shown.view()->editTextArea(onMaster->textArea());
    ASSERT_TRUE(shown.controller->findPattern(pattern(QStringLiteral("cat")), false, true));
    EXPECT_EQ(shown.hit(), (Texts::Hit{0, 0, {8, 3}}));
    ASSERT_TRUE(shown.controller->findPattern(pattern(QStringLiteral("cat")), false, true));
    EXPECT_EQ(shown.hit(), (Texts::Hit{2, 0, {7, 3}}));
    EXPECT_FALSE(shown.controller->isSelectedTextEditable());

    shown.view()->endEditing();
    shown.controller->replaceAllOfPattern(pattern(QStringLiteral("cat"), QStringLiteral("dog")));
    EXPECT_EQ(shown.text(0, 0)->contents()->string(), QStringLiteral("visible dog"));
    EXPECT_EQ(shown.text(1, 0)->contents()->string(), QStringLiteral("hidden cat"));
    EXPECT_EQ(shown.text(2, 0)->contents()->string(), QStringLiteral("locked cat"));
    EXPECT_EQ(onMaster->textArea()->contents()->string(), QStringLiteral("master cat"));
}

TEST(MorvaneWindowFind, ReplaceAllReplacesEachOccurrenceOnceAndIsOneUndoStep)
{
    Texts shown({{QStringLiteral("cat cat"), QStringLiteral("no match"), QStringLiteral("catcat")}, {QStringLiteral("a cat")}});
    const struct {
        const char* find;
        const char* replace;
        QStringList expected;
    } cases[] = {
        {"cat", "big cat", {"big cat big cat", "no match", "big catbig cat", "a big cat"}},
        {"", "x", {"cat cat", "no match", "catcat", "a cat"}}, // nothing to find is no match
        {"cat", "", {" ", "no match", "", "a "}},
    };
    for (const auto& c : cases) {
        shown.controller->replaceAllOfPattern(pattern(QString::fromUtf8(c.find), QString::fromUtf8(c.replace)));
        QCoreApplication::processEvents();
        const QStringList got{shown.text(0, 0)->contents()->string(), shown.text(0, 1)->contents()->string(),
                              shown.text(0, 2)->contents()->string(), shown.text(1, 0)->contents()->string()};
        EXPECT_EQ(got, c.expected) << c.find << " → " << c.replace;
        if (*c.find) { // with nothing replaced there is no step to name
            EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Replace All"));
        }
        shown.document->documentUndo();
        EXPECT_EQ(shown.text(0, 0)->contents()->string(), QStringLiteral("cat cat")) << c.find;
        EXPECT_EQ(shown.text(1, 0)->contents()->string(), QStringLiteral("a cat")) << c.find;
    }
}

TEST(MorvaneWindowFind, ReplaceAllIsUndoneAndRedoneToTheSameArchive)
{
    Texts shown({{QStringLiteral("cat and cat"), QStringLiteral("no match"), QStringLiteral("cat")}, {QStringLiteral("the cat sat")}});
    const QDateTime moment = QDateTime::currentDateTimeUtc(); // the archive says when it was written
    shown.document->setClock([moment] { return moment; });
    const auto archive = [&] {
        QVariantMap dictionary = shown.document->dictionaryForDocument();
        dictionary.remove(QStringLiteral("WindowInfo")); // what the user looks at, not what undo restores
        return PropertyList::writeXML(dictionary);
    };
    const QByteArray before = archive();
    shown.controller->replaceAllOfPattern(pattern(QStringLiteral("cat"), QStringLiteral("dog")));
    QCoreApplication::processEvents();
    const QByteArray replaced = archive();
    ASSERT_NE(replaced, before);
    EXPECT_EQ(shown.text(1, 0)->contents()->string(), QStringLiteral("the dog sat"));
    UndoManager* undo = shown.document->undoManager();
    shown.document->documentUndo();
    QCoreApplication::processEvents();
    EXPECT_EQ(archive(), before);
    EXPECT_FALSE(undo->canUndo()); // one step for every text
    shown.document->documentRedo();
    QCoreApplication::processEvents();
    EXPECT_EQ(archive(), replaced);
    shown.document->documentUndo();
    QCoreApplication::processEvents();
    EXPECT_EQ(archive(), before);
}

// Replace All changes a word inside a stretch of one style without splitting it, and otherwise
// gives the new characters the style of the first one replaced: a styled match at a text's
// start, one at its end inside a longer stretch, one across two stretches, a whole text, each
// with a longer, a shorter and an empty replacement. Undo and redo give back every text's runs
// exactly, and the canvas repaints where each changed text stood and stands.
TEST(MorvaneWindowFind, ReplaceAllKeepsEachTextsStylesAndUndoAndRedoRestoreThemExactly)
{
    Texts shown({{QStringLiteral("cat at start"), QStringLiteral("ends with cat"), QStringLiteral("the cat runs"),
                  QStringLiteral("cat"), QStringLiteral("no match")}});
    const TextAttributes plain = shown.text(0, 0)->contents()->attributesAtIndex(0);
    TextAttributes underlined = plain;
    underlined.insert(NSUnderlineStyleAttributeName, 1);
    const auto styled = [](const QList<std::pair<QString, TextAttributes>>& pieces) {
        AttributedString text;
        for (const auto& [string, attributes] : pieces)
            text.appendAttributedString(AttributedString(string, attributes));
        return text;
    };
    UndoManager* undo = shown.document->undoManager();
    undo->disableUndoRegistration();
    shown.text(0, 0)->setContents(styled({{"cat", underlined}, {" at start", plain}}));
    shown.text(0, 1)->setContents(styled({{"ends ", plain}, {"with cat", underlined}}));
    shown.text(0, 2)->setContents(styled({{"the ", plain}, {"ca", underlined}, {"t runs", plain}}));
    undo->enableUndoRegistration();
    shown.document->clearUndo();
    QCoreApplication::processEvents();
    QList<AttributedString> original;
    QList<QRectF> drewBefore;
    for (int t = 0; t < 5; ++t) {
        original.append(shown.text(0, t)->contents()->realTextStorage());
        drewBefore.append(shown.shapes[0][t]->drawingBounds());
    }

    for (const QString& with : {QStringLiteral("a much longer lion"), QStringLiteral("ox"), QString()}) {
        CanvasViewTest::PaintedRegion region(shown.view());
        shown.controller->replaceAllOfPattern(pattern(QStringLiteral("cat"), with));
        QCoreApplication::processEvents();
        const QList<AttributedString> expected{
            styled({{with, underlined}, {" at start", plain}}),
            styled({{"ends ", plain}, {"with " + with, underlined}}),
            styled({{"the ", plain}, {with, underlined}, {" runs", plain}}), // the first replaced one's style
            styled({{with, plain}}),
            original[4],
        };
        QList<AttributedString> replaced;
        for (int t = 0; t < 5; ++t) {
            replaced.append(shown.text(0, t)->contents()->realTextStorage());
            EXPECT_TRUE(replaced[t] == expected[t]) << t << " ← " << with.toStdString() << ": "
                                                    << replaced[t].string().toStdString();
        }
        // The window shows the first texts whole and may cut the later ones: each is checked
        // where it is on screen.
        const QRectF shownArea = shown.view()->visibleRect();
        ASSERT_TRUE(shownArea.contains(drewBefore[0]));
        for (int t = 0; t < 4; ++t) {
            EXPECT_FALSE(region.leaves(drewBefore[t] & shownArea)) << t << " not repainted where it stood";
            EXPECT_FALSE(region.leaves(shown.shapes[0][t]->drawingBounds() & shownArea)) << t << " not repainted where it stands";
        }
        for (int round = 0; round < 2; ++round) {
            shown.document->documentUndo();
            for (int t = 0; t < 5; ++t)
                EXPECT_TRUE(shown.text(0, t)->contents()->realTextStorage() == original[t]) << t << " undone";
            EXPECT_FALSE(undo->canUndo()); // one step for every text
            shown.document->documentRedo();
            for (int t = 0; t < 5; ++t)
                EXPECT_TRUE(shown.text(0, t)->contents()->realTextStorage() == replaced[t]) << t << " redone";
        }
        shown.document->documentUndo();
        QCoreApplication::processEvents();
    }
}

// A shape that grows with its text is repainted over all it covers once Replace All made the
// text longer: the reach its text had in the smaller shape does not hold for the larger one.
TEST(MorvaneWindowFind, ReplaceAllRepaintsAShapeThatGrowsWithItsTextWhereItNowStands)
{
    Texts shown({{QStringLiteral("cat")}});
    ShapedGraphic* shape = shown.shapes[0][0];
    UndoManager* undo = shown.document->undoManager();
    undo->disableUndoRegistration();
    shape->setTextFlow(TextArea::FlowResizeGraphic);
    undo->enableUndoRegistration();
    shown.document->clearUndo();
    QCoreApplication::processEvents();
    const QRectF before = shape->bounds();
    CanvasViewTest::PaintedRegion region(shown.view());
    shown.controller->replaceAllOfPattern(pattern(QStringLiteral("cat"), QStringLiteral("a cat\nthat\ngrew\nfive\nlines")));
    QCoreApplication::processEvents();
    ASSERT_GT(shape->bounds().height(), before.height());
    EXPECT_FALSE(region.leaves(shape->drawingBounds() & shown.view()->visibleRect()));
}

TEST(MorvaneWindowFind, TheFindPanelReplacesTheSelectionAndFindsTheNext)
{
    Texts shown({{QStringLiteral("red fox"), QStringLiteral("red hen")}});
    KAFindPanel& panel = KAFindPanel::sharedFindPanel();
    panel.setFindString(QStringLiteral("red"));
    panel.setReplaceString(QStringLiteral("blue"));
    ASSERT_TRUE(shown.controller->performFindPanelAction(KAFindPanelActionNext));
    EXPECT_EQ(shown.hit(), (Texts::Hit{0, 0, {0, 3}}));
    EXPECT_TRUE(shown.controller->performFindPanelAction(KAFindPanelActionReplaceAndFind));
    EXPECT_EQ(shown.hit(), (Texts::Hit{0, 1, {0, 3}}));
    shown.view()->endEditing();
    EXPECT_EQ(shown.text(0, 0)->contents()->string(), QStringLiteral("blue fox"));
    // Read-only documents are searched but never changed.
    shown.document->setReadOnly(true);
    shown.controller->replaceAllOfPattern(pattern(QStringLiteral("red"), QStringLiteral("x")));
    EXPECT_EQ(shown.text(0, 1)->contents()->string(), QStringLiteral("red hen"));
    EXPECT_TRUE(shown.controller->selectedString().isNull());
    shown.document->setReadOnly(false);
    panel.close();
}

TEST(MorvaneWindowFind, CheckSpellingFromMidTextChecksItsRestThenTheFollowingTextsThenItsStart)
{
    if (!SpellChecker::sharedSpellChecker().isAvailable())
        GTEST_SKIP() << "no dictionary installed";
    MorvaneWindowController::setSpellingAlertPresenter([](const QString&) {});
    Texts shown({{QStringLiteral("helo and wrld"), QStringLiteral("fine text")}, {QStringLiteral("a tpyo")}});
    shown.edit(0, 0, {5, 3}); // "and" selected: the check starts after it
    const Texts::Hit expected[] = {
        {0, 0, {9, 4}},  // the rest of the edited text
        {1, 0, {2, 4}},  // the following texts, on their canvas
        {0, 0, {0, 4}},  // round to the start of the first
    };
    for (const Texts::Hit& next : expected) {
        ASSERT_TRUE(shown.controller->checkSpelling());
        EXPECT_EQ(shown.hit(), next) << next.canvas << " " << next.range.location;
    }
    MorvaneWindowController::setSpellingAlertPresenter({});
}
