// The selection pane and its grid of graphic kinds, in a shown document window: kinds by the
// filter, the updates that follow recolouring, merging, selecting, hiding layers and adding
// graphics, the search, the clicks and keys of the grid driven through events, and a style
// dropped on a kind.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/GraphicCell.h"
#include "inspectors/GraphicMatrix.h"
#include "inspectors/KMStyleCell.h"
#include "inspectors/SelectionInspector.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/ScriptedEventSource.h"
#include "AppKit/Window.h"
#include "Foundation/AttributedString.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "document/KMModelNotifications.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Checks how a grid of cells groups graphics that look alike, by reading the cells' contents,
// labels and states after each change. SelectionPane opens a document, empties its canvas and
// shows the pane with just the fill bit in the filter; tests then add or change graphics, settle
// so that pending updates run, and look at the cells. Mouse input goes through click, which queues
// the later events before it sends the press. For the grouping itself, plainScanKinds works out
// the expected kinds straight from the canvases, paneKinds reads the pane's in the same nested
// form, and expectPlainScanKinds compares the two under several filters.
const QString kSelectionPane = QStringLiteral("com.morvane.KytoMorvane.SelectionInspector");
const QString kStyleType = QStringLiteral("KytoMorvane Style Format");

// Takes the red, green and blue parts as fractions from 0 to 1; the alpha of the given colour is
// not carried over.
Color colour(const QColor& c) { return Color::colorWithCalibratedRed(c.redF(), c.greenF(), c.blueF()); }

struct SelectionPane {
    SelectionPane()
    {
        canvas = shown.controller->currentModel();
        UndoManager* undo = shown.document->undoManager();
        // Emptying the canvas is setup, so it is kept out of the undo stack.
        undo->disableUndoRegistration();
        for (const Ref<Graphic>& graphic : canvas->graphics())
            canvas->removeGraphic(graphic.get());
        undo->enableUndoRegistration();
        // Set before the pane is shown, so that each test starts from the same filter whatever an
        // earlier one chose. With the fill bit on, red and yellow rectangles are two kinds; with
        // filter 0 they would be one.
        UserDefaults::standardUserDefaults().setObject(qint64(1), SelectionInspector::SelectionFilterKey);
        // This may give null, so each test asserts the pane before it uses it.
        pane = InspectorTestSupport::showPaneFromInspectorList<SelectionInspector>(kSelectionPane);
        settle();
    }
    // Goes round the event loop three times, because handling one event can post another. It is
    // static so that the test on files can use it without building a SelectionPane.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Without a canvas given, the graphic goes on the fixture's own. The plain pointer handed back
    // relies on the canvas holding the graphic from then on.
    Graphic* add(const Ref<Graphic>& graphic, KMModel* on = nullptr)
    {
        (on ? on : canvas)->addGraphicToLayerIndex(graphic, 0);
        return graphic.get();
    }
    Graphic* rect(const QColor& fill, KMModel* on = nullptr)
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        // The place follows from how many graphics the canvas already has: the first starts at 10,
        // the second at 40, the third at 70. At 20 wide, they stand clear of each other as long as
        // none is removed in between.
        shape->reallySetBounds(QRectF(10 + 30 * (on ? on : canvas)->graphics().size(), 10, 20, 20));
        shape->style()->fillStyle()->setColor(colour(fill));
        return add(shape, on);
    }
    Graphic* line()
    {
        // Every line gets the same two points, so lines differ only in the style a test gives them
        // afterwards.
        Ref<LineGraphic> made = Graphic::create<LineGraphic>();
        made->addPoint(QPointF(0, 100));
        made->addPoint(QPointF(80, 140));
        return add(made);
    }
    // Recolours as a pane does: one change batch on the canvas.
    void recolour(Graphic* graphic, const QColor& fill)
    {
        InspectorPanel::changeInBatches({graphic->model()}, QStringLiteral("Set Fill Color"), false, [&] {
            graphic->style()->fillStyle()->setColor(colour(fill));
            return 1;
        });
        settle();
    }
    // The number of graphics of each kind, largest first within each section (shapes, lines).
    QList<int> kinds() const
    {
        QList<int> sizes;
        int start = 0;
        // The grid holds its cells in one run: shapes, then lines, then groups. Each count tells
        // how far its section reaches, and start carries the first index of the next one.
        for (const int count : {int(pane->uniqueShapes()), int(pane->uniqueLines()), int(pane->uniqueGroups())}) {
            QList<int> section;
            for (int i = start; i < start + count; ++i)
                section.append(pane->selectionMatrix()->cellAtIndex(i)->numberOfGraphics());
            // Sorted within the section, so that tests need not know the order of the kinds. Shape
            // kinds of 1 and 3 graphics and a line kind of 2 give 3, 1, 2: the line kind stays
            // behind the shapes.
            std::sort(section.begin(), section.end(), std::greater<int>());
            sizes.append(section);
            start += count;
        }
        return sizes;
    }
    // Answers null for a graphic that no cell holds. Kinds merge and vanish as graphics change, so
    // ask again after each change instead of keeping the pointer.
    GraphicCell* kindOf(const Graphic* graphic) const
    {
        for (int i = 0; i < pane->numberOfKinds(); ++i)
            if (pane->selectionMatrix()->cellAtIndex(i)->containsGraphic(graphic))
                return pane->selectionMatrix()->cellAtIndex(i);
        return nullptr;
    }
    // Each canvas has its own selection. This is the one of the fixture's canvas, and graphics on
    // a second canvas have to be looked up through the controller.
    KMSelection* selection() const { return shown.controller->selectionForModel(canvas); }
    QPointF pictureOf(int index) const
    {
        GraphicMatrix* matrix = pane->selectionMatrix();
        const int columns = matrix->numberOfColumns();
        // Turns the flat index into row and column: with 4 columns, index 6 is row 1, column 2.
        // The centre of the image well is used because the label strip of a cell behaves
        // differently, for drops at least.
        return QRectF(GraphicCell::imageWellFrameForCellFrame(matrix->cellFrameAtRow(index / columns, index % columns))).center();
    }
    // The later events must be in the source before the press is sent, since mouseDown follows the
    // drag from there before it returns. A caller that passes its own events has to end them with
    // the button up; for a click without any, it is added here.
    void click(int index, ModifierFlags flags, std::initializer_list<Event> after = {})
    {
        for (const Event& e : after)
            source.addEvent(e);
        // Only a plain click tracks the button up.
        if (after.size() == 0 && !flags)
            source.addEvent(Event::mouse(EventType::LeftMouseUp, pictureOf(index), flags));
        pane->selectionMatrix()->mouseDown(Event::mouse(EventType::LeftMouseDown, pictureOf(index), flags), source);
        settle();
    }
    QList<Graphic*> selected() const { return selection()->selectedGraphics(); }

    ShellTestSupport::ShownDocument shown;
    KMModel* canvas = nullptr;
    SelectionInspector* pane = nullptr;
    ScriptedEventSource source;
};

using Kinds = QList<QList<const Graphic*>>; // each kind's graphics in order, kinds in order

// The kinds a plain scan makes of the listed canvases: each graphic, in canvas order, joins the
// first kind of its section (shapes, lines, others) whose first graphic is like it.
QList<Kinds> plainScanKinds(const QList<KMModel*>& models, qint32 filter)
{
    // The three sections stand in the order of the pane's uniqueShapes, uniqueLines and
    // uniqueGroups, so that the lists can be compared one to one.
    QList<Kinds> sections(3);
    QSet<const Graphic*> seen;
    for (KMModel* model : models)
        for (const Ref<Graphic>& ref : model->graphics()) {
            const Graphic* graphic = ref.get();
            const KMLayer* layer = graphic->layer();
            // Graphics on a hidden or locked layer are left out, and one without a layer is kept.
            // A lock on the graphic itself plays no part here.
            if (seen.contains(graphic) || (layer && (!layer->isVisible() || layer->isLocked())))
                continue;
            seen.insert(graphic);
            Kinds& kinds = sections[dynamic_cast<const ShapedGraphic*>(graphic) ? 0 : dynamic_cast<const LineGraphic*>(graphic) ? 1 : 2];
            // Only the first graphic of a kind is compared, so the scan order matters wherever
            // likeness is not passed on. If b is like both a and c, but a is not like c, then the
            // order a, b, c gives one kind of a and b and another of c alone.
            auto kind = std::find_if(kinds.begin(), kinds.end(),
                                     [&](const QList<const Graphic*>& k) { return k.first()->isSimilarToGraphic(graphic, filter); });
            if (kind == kinds.end())
                kinds.append({graphic});
            else
                kind->append(graphic);
        }
    return sections;
}

// Reads the cells into the same nested lists as the plain scan. Nothing is sorted, so comparing
// the two checks the order of kinds and of graphics as well as who belongs together.
QList<Kinds> paneKinds(const SelectionInspector& pane)
{
    QList<Kinds> sections;
    int start = 0;
    for (const unsigned count : {pane.uniqueShapes(), pane.uniqueLines(), pane.uniqueGroups()}) {
        Kinds kinds;
        for (int i = start; i < start + int(count); ++i) {
            QList<const Graphic*> graphics;
            for (const Ref<Graphic>& graphic : pane.selectionMatrix()->cellAtIndex(i)->graphics())
                graphics.append(graphic.get());
            kinds.append(graphics);
        }
        sections.append(kinds);
        start += int(count);
    }
    return sections;
}

// The document as undo keeps it, but for its modification stamp: every undo group opened renews
// that, and a window being shown and activated may open one.
QVariantMap archiveWithoutStamp(KMMorvaneDocument& document)
{
    QVariantMap archive = ShellTestSupport::undoableArchive(document);
    archive.remove(QStringLiteral("ModificationDate"));
    return archive;
}

// Lists the window's canvases anew under each filter and compares the kinds with a plain scan's;
// the document stays as it was before anything was listed (before). Answers how many graphics
// were listed.
int expectPlainScanKinds(SelectionInspector* pane, KMMorvaneDocument& document, MorvaneWindowController* controller,
                         const QVariantMap& before)
{
    QList<KMModel*> models;
    QList<KFObject*> items;
    for (const Ref<KMModel>& model : document.models()) {
        models.append(model.get());
        items.append(model.get());
    }
    // The window lists the same canvases in the same order as the plain scan walks them; another
    // order could change the kinds and not just their places.
    controller->setCanvasOutlineSelection(items);
    // Adding the graphics may already have left something to undo, so the state is noted here and
    // compared later instead of being expected to be empty.
    const bool couldUndo = document.undoManager()->canUndo();
    int listed = 0;
    for (const qint32 filter : {0x0, 0x1, 0x20, 0xE3, 0x1E7, 0xFFFFFF}) {
        SCOPED_TRACE(filter);
        // Filter items switch bits on and off, so the filter is cleared before each round;
        // otherwise bits of the round before would stay in it. For a filter of 0 this call is all
        // that is needed, and the full mask is set through the item -1.
        pane->filterButtonAction(0);
        if (filter)
            pane->filterButtonAction(filter == 0xFFFFFF ? -1 : filter);
        pane->update();
        EXPECT_EQ(pane->filterStyles(), filter);
        const QList<Kinds> expected = plainScanKinds(models, filter);
        EXPECT_EQ(paneKinds(*pane), expected);
        // Starts anew for each filter, so the answer is the count of the last round. A filter only
        // regroups the graphics and drops none, so the count is the same in each round.
        listed = 0;
        for (const Kinds& section : expected)
            for (const QList<const Graphic*>& kind : section)
                listed += int(kind.size());
    }
    const QVariantMap after = archiveWithoutStamp(document);
    QStringList changed;
    // Walks the keys of both archives, so that an entry which appeared or vanished is found too.
    // Collecting just the names keeps a failure message readable.
    for (const QString& key : (before.keys() + after.keys()))
        if (before.value(key) != after.value(key) && !changed.contains(key))
            changed.append(key);
    EXPECT_EQ(changed, QStringList()) << "listing kinds changes no document";
    EXPECT_EQ(document.undoManager()->canUndo(), couldUndo);
    return listed;
}

} // namespace

// A graphic may start looking for its kind where the last graphic of the same settings found
// one. Each look-alike below differs from a plain rectangle or line (or from another look-alike)
// in one setting a similarity test reads, and comes between graphics without it: were that
// setting missing from what counts as the same settings, the later one would start past its kind. The kinds, their graphics
// and their order are those of a plain scan, there and on documents read from files.
TEST(SelectionPane, KindsAreThoseOfAPlainScanOnLookAlikesAndFixtureDocuments)
{
    {
        SelectionPane p;
        ASSERT_NE(p.pane, nullptr);
        using Shaped = std::function<void(ShapedGraphic&)>;
        const Shaped shapeChanges[] = {
            [](ShapedGraphic& g) { g.style()->fillStyle()->setColor(colour(QColor(255, 0, 1))); }, // near, not equal
            [](ShapedGraphic& g) { g.style()->fillStyle()->setColor(colour(Qt::blue)); },
            [](ShapedGraphic& g) { g.style()->fillStyle()->setDraws(false); },
            [](ShapedGraphic& g) { g.style()->fillStyle()->setFillType(FillStyleElement::LinearFill); },
            [](ShapedGraphic& g) {
                // Repeats the gradient fill of the entry before and adds an angle, so these two
                // look-alikes differ from each other in the angle alone.
                g.style()->fillStyle()->setFillType(FillStyleElement::LinearFill);
                g.style()->fillStyle()->setGradientAngle(45);
            },
            [](ShapedGraphic& g) { g.style()->strokeStyle()->setLineWidth(3); },
            [](ShapedGraphic& g) { g.style()->strokeStyle()->setLinePattern(2); },
            [](ShapedGraphic& g) { g.style()->strokeStyle()->setCornerRadius(6); },
            [](ShapedGraphic& g) {
                g.style()->strokeStyle()->setGapWidth(0.5f);
                g.style()->strokeStyle()->setGapColor(colour(Qt::green));
            },
            [](ShapedGraphic& g) { g.style()->shadowStyle()->setDraws(!g.style()->shadowStyle()->draws()); },
            [](ShapedGraphic& g) { g.style()->shadowStyle()->setShadowVector(QPointF(7, 9)); },
            [](ShapedGraphic& g) { g.setShape(Shape::shapeWithShapeName(QStringLiteral("Circle"))); },
            [](ShapedGraphic& g) { g.setTextContents(AttributedString(QStringLiteral("a"))); },
            [](ShapedGraphic& g) {
                // The same text as the entry before, so only the text's rotation sets the two
                // apart.
                g.setTextContents(AttributedString(QStringLiteral("a")));
                g.textPositionStyle()->setRotation(90);
            },
        };
        // Twice over, so that each look-alike also comes before the others.
        for (int round = 0; round < 2; ++round)
            for (const Shaped& change : shapeChanges) {
                // A plain rectangle goes in before each look-alike, so the search for a kind keeps
                // switching between settings. In the second round each look-alike has to find the
                // kind that its twin opened in the first.
                p.rect(Qt::red);
                change(*static_cast<ShapedGraphic*>(p.rect(Qt::red)));
            }
        p.rect(Qt::red);
        using Lined = std::function<void(LineStyleElement&)>;
        const Lined lineChanges[] = {
            [](LineStyleElement& s) { s.setColor(colour(Qt::blue)); },
            [](LineStyleElement& s) { s.setLineType(1); },
            [](LineStyleElement& s) { s.setHopType(1); },
            [](LineStyleElement& s) { s.setHeadArrow(LineEnd::lineEndWithName(QStringLiteral("FilledBall"))); },
            [](LineStyleElement& s) {
                // The same arrow as the entry before at another scale, so that the scale alone has
                // to part them.
                s.setHeadArrow(LineEnd::lineEndWithName(QStringLiteral("FilledBall")));
                s.setHeadScale(2);
            },
        };
        for (int round = 0; round < 2; ++round)
            for (const Lined& change : lineChanges) {
                p.line();
                change(*p.line()->style()->lineStyle());
            }
        p.line();
        const QVariantMap before = archiveWithoutStamp(*p.shown.document);
        // There are 14 shape changes and 5 line changes. Two rounds of pairs and one plain graphic
        // at the end make 2 x 14 x 2 + 1 = 57 shapes and 2 x 5 x 2 + 1 = 21 lines, 78 in all. The
        // lower bound shows that the comparison did not pass on empty lists.
        EXPECT_GT(expectPlainScanKinds(p.pane, *p.shown.document, p.shown.controller, before), 70);
    }
    const char* const fixtures[] = {
        MORVANE_TEST_DATA "/Sample.morvane",
        MORVANE_TEST_DATA "/window-sample.morvane",
        MORVANE_SOURCE_DIR "/KytoMorvane/resources/InternalStencils/Shapes.mvstencil",
        MORVANE_SOURCE_DIR "/KytoMorvane/resources/InternalStencils/Flowchart/Flowchart.mvstencil",
    };
    for (const char* path : fixtures) {
        SCOPED_TRACE(path);
        Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
        KMError error;
        ASSERT_TRUE(document->readFromURL(QUrl::fromLocalFile(QString::fromUtf8(path)), GraphDocument::FormatTypeName, &error))
            << error.displayString().toStdString();
        // Taken before the window exists, so that showing the document and the pane is held to
        // changing nothing, just like the listing.
        const QVariantMap before = archiveWithoutStamp(*document);
        KMDocumentController::sharedDocumentController().addDocument(document);
        document->makeWindowControllers();
        auto* controller = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
        controller->showWindow();
        ShellTestSupport::activateWindow(controller->window());
        auto* pane = InspectorTestSupport::showPaneFromInspectorList<SelectionInspector>(kSelectionPane);
        ASSERT_NE(pane, nullptr);
        SelectionPane::settle();
        EXPECT_GT(expectPlainScanKinds(pane, *document, controller, before), 1);
        // Closed before the next file is read, so that each round works with its own document.
        document->close();
    }
}

TEST(SelectionPane, KindsFollowTheFilterRecolouringMergingAndSelectingWithoutFullRebuilds)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    Graphic* red1 = p.rect(Qt::red);
    Graphic* red2 = p.rect(Qt::red);
    Graphic* red3 = p.rect(Qt::red);
    Graphic* blue = p.rect(Qt::blue);
    p.line();
    p.line();
    p.pane->filterButtonAction(0);
    p.settle();
    EXPECT_EQ(p.kinds(), (QList<int>{4, 2})) << "filter 0: only the kind of graphic counts";
    p.pane->filterButtonAction(1);
    p.settle();
    EXPECT_EQ(p.kinds(), (QList<int>{3, 1, 2})) << "the fill bit splits red from blue";
    EXPECT_EQ(p.pane->uniqueShapes(), 2u);
    EXPECT_EQ(p.pane->uniqueLines(), 1u);
    // Read after the last change of filter, so that the comparison further down covers only the
    // selecting and recolouring in between.
    const int rebuilds = p.pane->fullRebuildCount();

    p.selection()->selectGraphics({red1, red2});
    p.settle();
    EXPECT_EQ(p.kindOf(red1)->labelText(), QStringLiteral("2/3"));
    EXPECT_EQ(p.kindOf(red1)->state(), 0);
    // This adds to the selection and does not replace it: with the two selected before, all three
    // reds are on, and the state goes from 0 to 1.
    p.selection()->selectGraphic(red3);
    p.settle();
    EXPECT_EQ(p.kindOf(red1)->state(), 1) << "every graphic of the kind selected";

    // From here each step moves one graphic. Red goes from 3 to 2 while blue grows to 2; then
    // green opens a kind of its own; then the last red joins blue for 3 and 1; and at the end
    // green joins as well, which leaves one shape kind of 4. The lines stay a kind of 2
    // throughout.
    p.recolour(red1, Qt::blue);
    EXPECT_EQ(p.kindOf(red1), p.kindOf(blue)) << "a recoloured graphic joins the kind it now looks like";
    EXPECT_EQ(p.kinds(), (QList<int>{2, 2, 2}));
    p.recolour(red2, Qt::green);
    EXPECT_EQ(p.kinds(), (QList<int>{2, 1, 1, 2}));
    p.recolour(red3, Qt::blue);
    EXPECT_EQ(p.kinds(), (QList<int>{3, 1, 2})) << "the last red one empties its kind, which goes";
    p.recolour(red2, Qt::blue);
    EXPECT_EQ(p.kinds(), (QList<int>{4, 2})) << "kinds that come to look alike merge";
    EXPECT_EQ(p.pane->fullRebuildCount(), rebuilds) << "changes update only the kinds they touch";

    // Filter items: -1 sets every bit, a bit item twice restores the filter.
    const qint64 before = p.pane->filterStyles();
    p.pane->filterButtonAction(0x20);
    p.pane->filterButtonAction(0x20);
    EXPECT_EQ(p.pane->filterStyles(), before);
    p.pane->filterButtonAction(-1);
    EXPECT_EQ(p.pane->filterStyles(), 0xFFFFFF);
    EXPECT_TRUE(p.pane->filterItemIsChecked(0x100));
}

TEST(SelectionPane, AGraphicAddedToAListedCanvasGetsItsKindAtOnceAndHiddenLayersListNothing)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    p.rect(Qt::red);
    p.settle();
    ASSERT_EQ(p.kinds(), QList<int>{1});
    const int rebuilds = p.pane->fullRebuildCount();
    // The layer's own announcement held, as a batch import does: only the canvas names the
    // new graphic, which nothing listed yet.
    KMLayer* layer = p.canvas->layers().first().get();
    layer->disableNotifications();
    Graphic* added = p.rect(Qt::yellow);
    layer->enableNotifications();
    p.settle();
    EXPECT_EQ(p.kinds(), (QList<int>{1, 1})) << "a new graphic is listed at the next update";
    EXPECT_NE(p.kindOf(added), nullptr);
    EXPECT_EQ(p.pane->fullRebuildCount(), rebuilds);

    layer->setIsVisible(false);
    p.settle();
    EXPECT_TRUE(p.kinds().isEmpty()) << "graphics of a hidden layer have no kinds";
    // The title has a parent only while the message is on show, so the parent tells whether the
    // pane displays it.
    EXPECT_NE(p.pane->emptySelectionTitle()->parent(), nullptr) << "the empty message shows";
    layer->setIsVisible(true);
    p.settle();
    // Showing the layer again brings back the same two kinds with no graphic added anew.
    EXPECT_EQ(p.kinds(), (QList<int>{1, 1}));

    p.canvas->removeGraphic(added);
    p.settle();
    EXPECT_EQ(p.kinds(), QList<int>{1}) << "a deleted graphic leaves its kind";
}

TEST(SelectionPane, SearchSelectsMatchesOnEveryListedCanvasAndShowsACanvasThatHasThem)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    Ref<KMModel> second = p.shown.document->addModel();
    Graphic* here = p.rect(Qt::red);
    Graphic* there = p.rect(Qt::red, second.get());
    Graphic* noted = p.rect(Qt::blue, second.get());
    Graphic* data = p.rect(Qt::blue, second.get());
    // The three matches sit in different places: the text, the notes and a value in the user data.
    // They also show that case is ignored and that a part of a word is enough, as in "subtotal"
    // and "Totals".
    static_cast<ShapedGraphic*>(there)->setTextContents(AttributedString(QStringLiteral("Grand TOTAL")));
    noted->setNotes(AttributedString(QStringLiteral("subtotal")));
    data->setUserData(QVariantMap{{QStringLiteral("row"), QStringLiteral("Totals")}});
    // This text does not match, so the canvas on show has no hit, and the search has a reason to
    // bring up the other one.
    static_cast<ShapedGraphic*>(here)->setTextContents(AttributedString(QStringLiteral("nothing")));
    // Only canvases selected in the outline are listed and searched, so both are named here. The
    // two reds then form one kind although they lie on different canvases.
    p.shown.controller->setCanvasOutlineSelection({p.canvas, second.get()});
    p.settle();
    EXPECT_EQ(p.kinds(), (QList<int>{2, 2})) << "both canvases are listed";

    p.pane->startSearch(QStringLiteral("total"));
    p.settle();
    KMSelection* secondSelection = p.shown.controller->selectionForModel(second.get());
    EXPECT_EQ(secondSelection->selectedGraphics().size(), 3);
    EXPECT_TRUE(p.selection()->selectedGraphics().isEmpty());
    EXPECT_EQ(p.shown.controller->currentModel(), second.get()) << "the window shows the canvas with the matches";

    p.pane->startSearch(QString());
    EXPECT_TRUE(secondSelection->selectedGraphics().isEmpty()) << "an empty search deselects everything";
}

TEST(SelectionPane, ClicksDragsAndModifierClicksSelectWholeKinds)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    GraphicMatrix* matrix = p.pane->selectionMatrix();
    const int columns = matrix->numberOfColumns();
    // The drag below ends in column 2 of the second row, so at least three columns are needed. Two
    // rows then give at least six kinds, which also covers the clicks on index 4.
    ASSERT_GE(columns, 3);
    // Two full rows of kinds, two graphics each.
    for (int i = 0; i < 2 * columns; ++i) {
        // Spreads the hues evenly, so that each pair has a fill of its own: with 4 columns there
        // are 8 kinds, 45 degrees apart.
        const QColor c = QColor::fromHsv((i * 360) / (2 * columns), 200, 200);
        p.rect(c);
        p.rect(c);
    }
    p.settle();
    ASSERT_EQ(p.pane->numberOfKinds(), 2 * columns);
    // Lists the kinds with at least one graphic selected, not only those that are selected in
    // full.
    const auto kindsSelected = [&] {
        QList<int> on;
        for (int i = 0; i < p.pane->numberOfKinds(); ++i)
            if (matrix->cellAtIndex(i)->selectedCount() > 0)
                on.append(i);
        return on;
    };

    p.click(1, {});
    EXPECT_EQ(kindsSelected(), QList<int>{1});
    EXPECT_EQ(matrix->cellAtIndex(1)->labelText(), QStringLiteral("2/2"));
    EXPECT_EQ(p.selected().size(), 2);

    // A drag from (0, 0) to (1, 2) selects the six kinds of that rectangle; back to (0, 0) only the first.
    p.click(0, {}, {Event::mouse(EventType::LeftMouseDragged, p.pictureOf(columns + 2)),
                    Event::mouse(EventType::LeftMouseUp, p.pictureOf(columns + 2))});
    EXPECT_EQ(kindsSelected(), (QList<int>{0, 1, 2, columns, columns + 1, columns + 2}));
    // The selection follows the rectangle as it is at the moment. Kinds taken in on the way out
    // must be let go when the pointer comes back.
    p.click(0, {}, {Event::mouse(EventType::LeftMouseDragged, p.pictureOf(columns + 2)),
                    Event::mouse(EventType::LeftMouseDragged, p.pictureOf(0)), Event::mouse(EventType::LeftMouseUp, p.pictureOf(0))});
    EXPECT_EQ(kindsSelected(), QList<int>{0});

    p.click(2, ModifierFlag::Command);
    EXPECT_EQ(kindsSelected(), (QList<int>{0, 2})) << "Command adds a kind";
    p.click(0, ModifierFlag::Command);
    EXPECT_EQ(kindsSelected(), QList<int>{2}) << "and takes one away";

    p.click(1, {});
    p.click(4, ModifierFlag::Shift);
    EXPECT_EQ(kindsSelected(), (QList<int>{1, 2, 3, 4})) << "Shift runs from the first selected kind to the click";
    p.click(4, {});
    p.click(1, ModifierFlag::Shift);
    EXPECT_EQ(kindsSelected(), (QList<int>{1, 2, 3, 4})) << "and backwards";

    // The plain drags above only selected; none of them may have started to drag a graphic out.
    EXPECT_TRUE(p.source.drags().isEmpty());
    p.click(3, ModifierFlag::Option);
    EXPECT_EQ(kindsSelected(), QList<int>{3});
    ASSERT_EQ(p.source.drags().size(), 1) << "Option drags one graphic of the kind out";
    EXPECT_FALSE(p.source.drags().first().pasteboard.dataForType(QStringLiteral("KytoMorvane Graphic Format")).isEmpty());

    // A point on the matrix's top-left edge is in the first cell.
    EXPECT_EQ(matrix->rowUnderPoint(QPointF(0, 0)), 0);
    EXPECT_EQ(matrix->columnUnderPoint(QPointF(0, 0)), 0);
    // A point exactly on the line between two cells belongs to the cell on its left, so an x of
    // one cell width is still column 0.
    EXPECT_EQ(matrix->columnUnderPoint(QPointF(matrix->cellSize().width(), 1)), 0);
}

TEST(SelectionPane, LabelsCountSelectedOverAllOnTwoSmallerLinesWhenLong)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    // This cell stands on its own, outside the pane's grid. It needs the window controller to find
    // the selection, and nobody refreshes it, hence the recalculation by hand below.
    GraphicCell cell;
    cell.setWindowController(p.shown.controller);
    QList<Graphic*> graphics;
    for (int i = 0; i < 120; ++i) {
        graphics.append(p.rect(Qt::red));
        cell.addGraphic(graphics.last());
    }
    p.selection()->selectGraphics(graphics.mid(0, 100));
    cell.recalculateSelection();
    // With three digits on both sides the label breaks after the slash and takes the small font,
    // unlike a short one such as "2/3", which stays on one line.
    EXPECT_EQ(cell.labelText(), QStringLiteral("100/\n120"));
    EXPECT_TRUE(cell.labelUsesSmallFont());
    EXPECT_EQ(cell.state(), 0);
    // Setting the state acts on the document: it selects the 20 graphics that were still missing,
    // and the label follows without another recalculation.
    cell.setState(1);
    EXPECT_EQ(p.selected().size(), 120);
    EXPECT_EQ(cell.labelText(), QStringLiteral("120/\n120"));
}

TEST(SelectionPane, DeleteRemovesTheSelectedGraphicsOfEveryKindButThoseOfReadOnlyDocuments)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    Graphic* red1 = p.rect(Qt::red);
    Graphic* red2 = p.rect(Qt::red);
    Graphic* blue1 = p.rect(Qt::blue);
    Graphic* blue2 = p.rect(Qt::blue);
    p.settle();
    p.selection()->selectGraphics({red1, blue1});
    p.settle();
    p.shown.document->setReadOnly(true);
    // The key counts as handled even though nothing is deleted, so the answer alone does not tell
    // whether graphics went; the count on the canvas does.
    EXPECT_TRUE(p.pane->selectionMatrix()->keyDown(Event::key(EventType::KeyDown, EventKeys::Delete)));
    EXPECT_EQ(p.canvas->graphics().size(), 4) << "a read-only document keeps its graphics";
    p.shown.document->setReadOnly(false);
    // The same selection is still there, so the second key now removes one graphic of each kind
    // and leaves red2 and blue2.
    EXPECT_TRUE(p.pane->selectionMatrix()->keyDown(Event::key(EventType::KeyDown, EventKeys::ForwardDelete)));
    p.settle();
    EXPECT_EQ(p.canvas->graphics().size(), 2);
    EXPECT_EQ(p.kinds(), (QList<int>{1, 1}));
    EXPECT_NE(p.kindOf(red2), nullptr);
    EXPECT_NE(p.kindOf(blue2), nullptr);
    // Any key the grid has no use for, such as a letter, must be answered with false so that it
    // counts as not handled.
    EXPECT_FALSE(p.pane->selectionMatrix()->keyDown(Event::key(EventType::KeyDown, u'x')));
}

TEST(SelectionPane, AStyleDroppedOnAKindsPictureRestylesItsUnlockedGraphicsOnEveryCanvasInOneStep)
{
    SelectionPane p;
    ASSERT_NE(p.pane, nullptr);
    Ref<KMModel> second = p.shown.document->addModel();
    Graphic* a = p.rect(Qt::red);
    Graphic* locked = p.rect(Qt::red);
    Graphic* b = p.rect(Qt::red, second.get());
    Graphic* lone = p.rect(Qt::blue);
    // One of the three reds is locked, and so is the only blue. That gives a kind which can be
    // restyled in part and one which cannot be restyled at all.
    locked->setIsLocked(true);
    lone->setIsLocked(true);
    p.shown.controller->setCanvasOutlineSelection({p.canvas, second.get()});
    p.settle();
    // Locked graphics are still listed: the lock keeps them from being restyled, not from having a
    // kind.
    ASSERT_EQ(p.kinds(), (QList<int>{3, 1}));
    p.shown.document->undoManager()->removeAllActions();

    KMStyleCell swatch;
    // The green shape only lends its style to the swatch and is never put on a canvas, so it does
    // not turn up among the kinds.
    Ref<ShapedGraphic> green = Graphic::create<ShapedGraphic>();
    green->style()->fillStyle()->setColor(colour(Qt::green));
    swatch.setCellStyle(KMStyleCell::FillStyle, green);
    QVariantMap style;
    swatch.addPropertyListRepresentation(style);
    Pasteboard drag = Pasteboard::pasteboardWithUniqueName();
    drag.declareTypes({kStyleType});
    drag.setPropertyList(style, kStyleType);

    GraphicMatrix* matrix = p.pane->selectionMatrix();
    // Goes down from the centre of the picture by half the cell height less 4, which lands in the
    // label strip of the same cell.
    const QPointF label = p.pictureOf(0) + QPointF(0, GraphicCell::kCellHeight / 2.0 - 4);
    EXPECT_FALSE(matrix->acceptsDrop(drag, label)) << "the label strip takes no drop";
    EXPECT_FALSE(matrix->concludeDragOperation(drag, label));
    // The places of the two kinds are looked up through their graphics, so the test does not
    // depend on the order of the grid.
    const int reds = p.pane->selectionMatrix()->indexOfCell(p.kindOf(a));
    const int blues = p.pane->selectionMatrix()->indexOfCell(p.kindOf(lone));
    EXPECT_FALSE(matrix->acceptsDrop(drag, p.pictureOf(blues))) << "a kind whose graphics are all locked refuses";
    ASSERT_TRUE(matrix->acceptsDrop(drag, p.pictureOf(reds)));

    int announced = 0;
    QSet<const void*> canvases;
    // The observer is registered under the address of the counter and writes to locals, so it has
    // to be removed before they go out of scope.
    NotificationCenter::defaultCenter().addObserver(&announced, GraphicsDidChangeNotification, nullptr, [&](const Notification& n) {
        ++announced;
        canvases.insert(n.sender);
    });
    EXPECT_TRUE(matrix->concludeDragOperation(drag, p.pictureOf(reds)));
    NotificationCenter::defaultCenter().removeObserver(&announced);
    EXPECT_EQ(canvases, (QSet<const void*>{p.canvas, second.get()})) << "each canvas's batch is flushed";
    // Two canvases in the set and two announcements mean exactly one for each, so no canvas
    // reports its graphics one by one.
    EXPECT_EQ(announced, 2);
    for (Graphic* restyled : {a, b})
        EXPECT_TRUE(restyled->style()->fillStyle()->color() == colour(Qt::green));
    EXPECT_TRUE(locked->style()->fillStyle()->color() == colour(Qt::red));
    // The change reaches two canvases, yet both belong to one document with one undo manager, so a
    // single undo has to take all of it back.
    InspectorTestSupport::expectOneUndoStep(p.shown.document->undoManager(), "Set Style");
}
