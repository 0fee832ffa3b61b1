// The canvas size pane and its scale controls: sizes on paper and in pages with mixed values,
// page counts and multiples (a refused multiple changes no canvas), the print scale, the origin,
// read-only documents; the scale menu's sections and presets, converting against resetting a
// scale, the custom entry and the ruler units.
#include "CanvasPaneFixture.h"

#include "inspectors/CanvasSizeInspector.h"
#include "inspectors/KMPageUnitTextField.h"
#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMScaleUIController.h"
#include "inspectors/UnitTextField.h"

#include "geometry/KMScale.h"
#include "graphics/ShapedGraphic.h"

#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Canvases of 612 by 792 points, 8.5 by 11 in, with the pane already inspecting them, since the
// base constructor does that before this body runs. There are two by default, so that tests can
// make values mixed and check that an entry reaches both. After changing a model directly, a test
// calls settleSetUp, which lets the pane refresh and clears the history, so that the next undo
// check sees only what the user did.
struct Fixture : CanvasPaneFixture<CanvasSizeInspector> {
    explicit Fixture(int count = 2) : CanvasPaneFixture<CanvasSizeInspector>(count, QStringLiteral("test.CanvasSize"))
    {
        // Lengths in inches, on paper and on the rulers, and no drawing scale.
        for (const Ref<KMModel>& model : document->models()) {
            // With one inch shown as one inch, each typed inch is 72 points. The scale is switched
            // off afterwards, so the scale menu starts at "No scale".
            model->displayScale()->setDisplay(1, KMScale::Inches, 1, KMScale::Inches);
            model->displayScale()->setScaleEnabled(false);
            model->setCanvasSize(QSizeF(612, 792));
        }
        settleSetUp();
    }
    KMScaleUIController* scales() const { return pane->scaleController(); }
    // The titles of the scale menu in order, without the tags that tell apart entries of different
    // kinds.
    QStringList scaleTitles() const
    {
        QStringList titles;
        for (const auto& item : scales()->scaleMenuItems())
            titles.append(item.first);
        return titles;
    }
    // The user chooses the item of the scale pop-up with this title.
    void chooseScale(const QString& title)
    {
        // The match has to be exact: "1 in = 12 ft" converts the scale while "1 in = 12 ft " with
        // a trailing space resets it, and a looser search could pick the wrong one.
        const int index = scales()->scalePopUp()->findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_GE(index, 0) << title.toStdString();
        // QComboBox sends activated only for a choice made by the user, so the signal is emitted
        // by hand.
        emit scales()->scalePopUp()->activated(index);
        settle();
    }
    // Puts a shape on the canvas and forgets the insertion in the undo history. The lock is set
    // last, once the bounds are in place and the shape is on the canvas. The caller keeps the
    // reference to read the bounds later.
    Ref<ShapedGraphic> addShape(KMModel* model, const QRectF& bounds, bool locked = false)
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setBounds(bounds);
        model->insertGraphic(shape, 0, nullptr);
        shape->setIsLocked(locked);
        settleSetUp();
        return shape;
    }
};

} // namespace

TEST(CanvasSizeInspector, WithoutAnEditableCanvasEveryControlIsOffAndEmpty)
{
    Fixture f(1);
    // The pane already shows the canvas as editable at this point, so it has to inspect again to
    // take up the read-only state.
    f.document->setReadOnly(true);
    f.inspectCanvases();
    CanvasSizeInspector& pane = *f.pane;
    // The casts give the list one element type; a braced list of different widget classes would
    // not compile.
    for (QWidget* control : {static_cast<QWidget*>(pane.widthField()), static_cast<QWidget*>(pane.heightField()),
                             static_cast<QWidget*>(pane.sizeToFitButton()), static_cast<QWidget*>(pane.printOnOnePageButton()),
                             static_cast<QWidget*>(pane.orientationPopUpButton()), static_cast<QWidget*>(pane.canvasOriginXTextField()),
                             static_cast<QWidget*>(f.scales()->scalePopUp()), static_cast<QWidget*>(f.scales()->fractionUnitsPopUp())})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(pane.widthField()->text().isEmpty());
    EXPECT_TRUE(pane.canvasOriginYTextField()->text().isEmpty());
    EXPECT_EQ(pane.canvasSizeIntegralPaperSizeButton()->checkState(), Qt::Unchecked);
    EXPECT_EQ(pane.orientationPopUpButton()->currentIndex(), 0);
    // The presets and the custom entry are gone too, leaving a single title.
    EXPECT_EQ(f.scaleTitles(), QStringList{QStringLiteral("No scale")});
}

TEST(CanvasSizeInspector, ATypedLengthSetsEveryCanvasOnPaperAndAnEmptyFieldChangesNothing)
{
    Fixture f;
    // The canvases are made to differ in two ways: one sizes itself and the other does not, and
    // the widths are 612 and 792. The width field then shows the mixed marker and the box is half
    // checked.
    f.canvas(0)->setAutoAdjustCanvasSize(true);
    f.canvas(1)->setCanvasSize(QSizeF(792, 792));
    f.settleSetUp();
    f.inspectCanvases();
    CanvasSizeInspector& pane = *f.pane;
    EXPECT_EQ(pane.widthField()->text(), QStringLiteral("--"));
    EXPECT_EQ(pane.sizeToFitButton()->checkState(), Qt::PartiallyChecked);

    f.type(pane.widthField(), QStringLiteral("10 in"));
    // 10 x 72 = 720 for both canvases. The typed length also ends the automatic sizing of the
    // first one.
    for (int i : {0, 1}) {
        EXPECT_FLOAT_EQ(float(f.canvas(i)->canvasSize().width()), 720) << i;
        EXPECT_FALSE(f.canvas(i)->autoAdjustCanvasSize()) << i;
    }
    EXPECT_FLOAT_EQ(pane.widthField()->floatValue(), 720);
    f.expectOneStep("Resize Canvas");

    // An empty entry has to bring back the text shown before as well as leave the canvas alone.
    const QString heightShown = pane.heightField()->text();
    const QSizeF before = f.canvas(1)->canvasSize();
    f.type(pane.heightField(), QString());
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(f.canvas(1)->canvasSize(), before);
    EXPECT_EQ(pane.heightField()->text(), heightShown);
}

TEST(CanvasSizeInspector, InPageModeTheFieldsCountPagesAndALengthLeavesPageMode)
{
    Fixture f;
    // One page across and three down, so the singular and the plural wording both appear in the
    // fields.
    for (int i : {0, 1})
        f.canvas(i)->setHorizontalPagesVerticalPages(1, 3);
    f.settleSetUp();
    f.inspectCanvases();
    CanvasSizeInspector& pane = *f.pane;
    EXPECT_EQ(pane.widthField()->text(), QStringLiteral("1 page"));
    EXPECT_EQ(pane.heightField()->text(), QStringLiteral("3 pages"));
    EXPECT_EQ(pane.canvasSizeIntegralPaperSizeButton()->checkState(), Qt::Checked);

    // In page mode a bare number is a page count just like one with the unit written out. A count
    // above the limit is not refused but cut to it: 20000 becomes kMaximumPageCount.
    const struct {
        const char* typed;
        unsigned across;
    } counts[] = {{"3", 3}, {"2 pages", 2}, {"20000", CanvasSizeInspector::kMaximumPageCount}};
    // expectOneStep leaves the change done, so each count starts from the one before it: 1 to 3, 3
    // to 2, then 2 to the maximum. The three pages down must survive each of them.
    for (const auto& c : counts) {
        f.type(pane.widthField(), QString::fromUtf8(c.typed));
        for (int i : {0, 1}) {
            EXPECT_TRUE(f.canvas(i)->canvasSizeIsMeasuredInPages()) << c.typed;
            EXPECT_EQ(f.canvas(i)->horizontalPages(), c.across) << c.typed;
            EXPECT_EQ(f.canvas(i)->verticalPages(), 3u) << c.typed;
        }
        f.expectOneStep("Resize Canvas");
    }

    f.type(pane.widthField(), QStringLiteral("12 in"));
    for (int i : {0, 1}) {
        // A length takes both canvases out of page mode, at 12 x 72 = 864 points.
        EXPECT_FALSE(f.canvas(i)->canvasSizeIsMeasuredInPages());
        EXPECT_FLOAT_EQ(float(f.canvas(i)->canvasSize().width()), 864);
    }

    // One canvas counting pages and one not: lengths, and the whole-pages box mixed.
    f.canvas(0)->setHorizontalPagesVerticalPages(1, 1);
    // The canvases are not inspected again; the refresh that runs while settling must notice the
    // change in the model.
    f.settleSetUp();
    EXPECT_EQ(pane.canvasSizeIntegralPaperSizeButton()->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(pane.widthField()->usePages());
}

TEST(CanvasSizeInspector, ARefusedMultipleOfThePageChangesNoCanvasAndLeavesNoUndoStep)
{
    Fixture f;
    // The first canvas counts pages and the second has a plain length, so one entry has to be
    // worked out in two different ways.
    f.canvas(0)->setHorizontalPagesVerticalPages(2, 2);
    f.settleSetUp();
    f.inspectCanvases();
    const QSizeF first = f.canvas(0)->canvasSize();
    const QSizeF second = f.canvas(1)->canvasSize();
    // Zero pages, and a count beyond what a 32-bit unsigned number can hold. Both are refused
    // outright, unlike the 20000 that page mode cuts to its limit.
    for (const char* refused : {"0 pages", "20000000000 pages"}) {
        // The fixture's counter runs on through the whole test, so each entry is measured against
        // the count just before it.
        const int beeps = f.beeps;
        f.type(f.pane->widthField(), QString::fromUtf8(refused));
        EXPECT_EQ(f.beeps, beeps + 1) << refused;
        // The refusal covers the whole entry: neither canvas may change, not even one that could
        // have taken the value by itself.
        EXPECT_EQ(f.canvas(0)->canvasSize(), first) << refused;
        EXPECT_EQ(f.canvas(0)->horizontalPages(), 2u) << refused;
        EXPECT_EQ(f.canvas(1)->canvasSize(), second) << refused;
        EXPECT_FALSE(f.undo()->canUndo()) << refused;
    }

    // An accepted multiple: the canvas counting pages takes the count, the other the multiple of
    // its page width.
    f.type(f.pane->widthField(), QStringLiteral("3 pages"));
    // Both canvases change through different settings, and expectOneStep below still wants them
    // undone together.
    EXPECT_EQ(f.canvas(0)->horizontalPages(), 3u);
    EXPECT_NEAR(f.canvas(1)->canvasSize().width(), 3 * f.canvas(1)->pageSize().width(), 0.01);
    f.expectOneStep("Resize Canvas");
}

TEST(CanvasSizeInspector, SizesAreShownOnPaperUnderAPrintScaleAndTheOriginTakesNegativeLengths)
{
    Fixture f(1);
    // At a print scale of 0.5 a canvas 1224 points wide covers 1224 x 0.5 = 612 points of paper,
    // and the field shows the paper length.
    f.canvas()->setCanvasScale(0.5f);
    f.canvas()->setCanvasSize(QSizeF(1224, 792));
    f.settleSetUp();
    f.inspectCanvases();
    CanvasSizeInspector& pane = *f.pane;
    EXPECT_FLOAT_EQ(pane.widthField()->floatValue(), 612); // 8.5 in on paper
    // The entry is converted back the other way: 4 in is 288 points on paper, and 288 / 0.5 = 576
    // on the canvas.
    f.type(pane.widthField(), QStringLiteral("4 in"));
    EXPECT_FLOAT_EQ(float(f.canvas()->canvasSize().width()), 576);
    f.type(pane.widthField(), QStringLiteral("8.5 in"));
    EXPECT_FLOAT_EQ(float(f.canvas()->canvasSize().width()), 1224);

    // Clears the two width entries, which would otherwise still be in the history when the origin
    // is checked for being one step.
    f.settleSetUp();
    f.type(pane.canvasOriginXTextField(), QStringLiteral("-2 in"));
    // The print scale does not enter into the origin: -2 x 72 = -144, without the division by 0.5
    // that the width gets.
    EXPECT_EQ(f.canvas()->canvasOrigin(), QPointF(-144, 0));
    f.expectOneStep("Change Origin");
    // The mixed marker entered again changes nothing.
    pane.canvasOriginYTextField()->setStringValue(QStringLiteral("--"));
    // The field's action is called directly with the field as its argument, so the marker is
    // handled as an entry without going through the keyboard.
    pane.setCanvasOrigin(pane.canvasOriginYTextField());
    EXPECT_EQ(f.canvas()->canvasOrigin(), QPointF(-144, 0));
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(CanvasSizeInspector, TheCheckBoxesAndOrientationSetEveryCanvasAsOneStep)
{
    Fixture f;
    // Each setting stays done after its undo check, so the later controls act on canvases that
    // already carry the earlier changes.
    CanvasSizeInspector& pane = *f.pane;
    pane.canvasSizeIntegralPaperSizeButton()->click();
    f.settle();
    EXPECT_TRUE(f.canvas(0)->canvasSizeIsMeasuredInPages() && f.canvas(1)->canvasSizeIsMeasuredInPages());
    f.expectOneStep("Canvas fits Paper");

    pane.printOnOnePageButton()->click();
    f.settle();
    EXPECT_TRUE(f.canvas(1)->printCanvasOnOnePage());
    f.expectOneStep("Page Printing");

    // Setting the index does not send activated, so the choice takes both calls: the index for
    // what the box shows, the signal for what the user did.
    pane.orientationPopUpButton()->setCurrentIndex(1);
    emit pane.orientationPopUpButton()->activated(1);
    f.settle();
    EXPECT_EQ(f.canvas(0)->pageOrientation(), 1);
    EXPECT_EQ(f.canvas(1)->pageOrientation(), 1);
    f.expectOneStep("Orientation");

    pane.sizeToFitButton()->click();
    f.settle();
    // By now both canvases are measured in pages, and the box must still turn automatic sizing on
    // for each.
    EXPECT_TRUE(f.canvas(0)->autoAdjustCanvasSize() && f.canvas(1)->autoAdjustCanvasSize());
    f.expectOneStep("Size to Fit");
}

// ---- The scale controls ----------------------------------------------------------------------

TEST(KMScaleUIController, TheMenuOffersThePresetsOfThePaperUnitsAndSectionsOnlyForAScale)
{
    Fixture f(1);
    // Without a scale there is nothing to convert or reset, so the menu is one flat list with no
    // section headers.
    EXPECT_EQ(f.scaleTitles(), (QStringList{QStringLiteral("No scale"), QStringLiteral("1 in = 1 in"), QStringLiteral("1 in = 1 ft"),
                                            QStringLiteral("1 in = 8 ft"), QStringLiteral("1 in = 10 ft"), QStringLiteral("1 in = 12 ft"),
                                            QStringLiteral("Custom\u2026")}));

    // Giving the canvas a scale string also turns its scale on, which is what brings the sections
    // into the menu.
    f.canvas()->displayScale()->setScaleString(QStringLiteral("1 in = 8 ft"));
    f.settleSetUp();
    const QList<QPair<QString, int>> items = f.scales()->scaleMenuItems();
    using T = KMScaleUIController;
    // The current scale comes first and is left out of the presets in both sections. The entries
    // under "Reset Scale To:" repeat the titles above them with a trailing space, which keeps
    // titles unique; the tag shows which kind of change an entry makes.
    const QList<QPair<QString, int>> expected{
        {QStringLiteral("1 in = 8 ft"), T::ScaleTag},       {QStringLiteral("Reset Scale"), T::ResetTag},
        {QStringLiteral("Convert Scale To:"), T::HeaderTag}, {QStringLiteral("1 in = 1 in"), T::ScaleTag},
        {QStringLiteral("1 in = 1 ft"), T::ScaleTag},        {QStringLiteral("1 in = 10 ft"), T::ScaleTag},
        {QStringLiteral("1 in = 12 ft"), T::ScaleTag},       {QStringLiteral("Custom\u2026"), T::CustomTag},
        {QStringLiteral("Reset Scale To:"), T::HeaderTag},   {QStringLiteral("1 in = 1 in "), T::ResetToScaleTag},
        {QStringLiteral("1 in = 1 ft "), T::ResetToScaleTag}, {QStringLiteral("1 in = 10 ft "), T::ResetToScaleTag},
        {QStringLiteral("1 in = 12 ft "), T::ResetToScaleTag}, {QStringLiteral("Custom\u2026 "), T::ResetToCustomTag}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(f.scales()->scalePopUp()->currentIndex(), 0);
    // The presets follow the paper units and can be asked for without any canvas: centimeters have
    // a shorter list of their own.
    EXPECT_EQ(KMScaleUIController::scaleStringsForUnits(KMScale::Centimeters),
              (QStringList{QStringLiteral("1 cm = 1 cm"), QStringLiteral("1 cm = 8 m")}));
}

TEST(KMScaleUIController, MixedScalesAndUnitsShowAsSuch)
{
    Fixture f;
    // The first canvas keeps having no scale, so "mixed" here means one canvas with a scale and
    // one without.
    f.canvas(1)->displayScale()->setScaleString(QStringLiteral("1 in = 8 ft"));
    f.settleSetUp();
    EXPECT_TRUE(f.scales()->mixedScale());
    EXPECT_EQ(f.scales()->scaleMenuItems().first(), qMakePair(QStringLiteral("Mixed scales"), int(KMScaleUIController::MixedTag)));
    // One scaled canvas among those inspected is enough for the reset section to appear.
    EXPECT_TRUE(f.scaleTitles().contains(QStringLiteral("Reset Scale To:")));
    // Choosing the mixed item changes nothing.
    f.chooseScale(QStringLiteral("Mixed scales"));
    EXPECT_FALSE(f.canvas(0)->displayScale()->scaleEnabled());
    EXPECT_FALSE(f.undo()->canUndo());

    f.canvas(1)->displayScale()->setRepresentativeFractionUnits(KMScale::Centimeters);
    f.settleSetUp();
    EXPECT_TRUE(f.scales()->mixedUnits());
    // An index of -1 means that no entry is selected, so the box is blank instead of showing the
    // units of one of the canvases.
    EXPECT_EQ(f.scales()->fractionUnitsPopUp()->currentIndex(), -1);
    EXPECT_EQ(f.scales()->fractionUnitsPopUp()->currentText(), QString());
}

TEST(KMScaleUIController, ConvertingRescalesUnlockedGraphicsAndResettingKeepsThemOnPaper)
{
    Fixture f(1);
    // 1 in = 8 ft is a ratio of 1 to 96, and the 1 in = 4 ft typed below is 1 to 48. Drawn things
    // therefore become 96 / 48 = 2 times as large on paper: 72 by 36 turns into 144 by 72.
    f.canvas()->displayScale()->setScaleString(QStringLiteral("1 in = 8 ft"));
    const Ref<ShapedGraphic> shape = f.addShape(f.canvas(), QRectF(72, 72, 72, 36));
    const Ref<ShapedGraphic> locked = f.addShape(f.canvas(), QRectF(300, 72, 72, 36), true);

    // Typed into the custom field, 1 in = 4 ft doubles every unlocked graphic on paper.
    f.scales()->editCustomScale();
    ASSERT_TRUE(f.scales()->isEditingCustomScale());
    f.type(f.scales()->scaleTextField(), QStringLiteral("1 in = 4 ft"));
    // An accepted entry closes the custom field by itself.
    EXPECT_FALSE(f.scales()->isEditingCustomScale());
    EXPECT_EQ(f.canvas()->displayScale()->scaleString(), QStringLiteral("1 in = 4 ft"));
    EXPECT_NEAR(shape->bounds().width(), 144, 0.01);
    EXPECT_NEAR(shape->bounds().height(), 72, 0.01);
    // The locked shape keeps its 72 points, although the scale of its canvas has changed.
    EXPECT_NEAR(locked->bounds().width(), 72, 0.01);
    // The new scale and the resized shape have to be undone together. Both are redone afterwards,
    // so the shape is 144 wide for the checks that follow.
    f.expectOneStep("Scale");

    // The same kind of change under "Reset Scale To:" leaves the graphics as they are on paper.
    f.chooseScale(QStringLiteral("1 in = 12 ft "));
    EXPECT_EQ(f.canvas()->displayScale()->scaleString(), QStringLiteral("1 in = 12 ft"));
    // Converting from 4 ft to 12 ft would have shrunk the shape to a third, 144 / 3 = 48. The
    // unchanged 144 shows that the reset entry was the one chosen.
    EXPECT_NEAR(shape->bounds().width(), 144, 0.01);

    f.chooseScale(QStringLiteral("Reset Scale"));
    // Resetting without naming a new scale turns the scale off, and the shape again keeps its
    // size.
    EXPECT_FALSE(f.canvas()->displayScale()->scaleEnabled());
    EXPECT_NEAR(shape->bounds().width(), 144, 0.01);
}

TEST(KMScaleUIController, AnAltClickOpensTheCustomFieldPrefilledAndEscapeOrSpacesChangeNothing)
{
    Fixture f(1);
    KMPopUpButton* popUp = f.scales()->scalePopUp();
    // A canvas without a scale gets a proposal of 1 in = 1 ft; one with a scale gets its own scale
    // to edit.
    const struct {
        const char* scale;      // the canvas's scale before
        const char* prefilled;  // what the field proposes
    } cases[] = {{"No scale", "1 in = 1 ft"}, {"1 in = 10 ft", "1 in = 10 ft"}};
    for (const auto& c : cases) {
        f.canvas()->displayScale()->setScaleString(QString::fromUtf8(c.scale));
        f.settleSetUp();
        // With Alt held down, the click opens the text field in place of the menu.
        QTest::mouseClick(popUp, Qt::LeftButton, Qt::AltModifier);
        f.settle();
        ASSERT_TRUE(f.scales()->isEditingCustomScale()) << c.scale;
        EXPECT_EQ(f.scales()->scaleTextField()->text(), QString::fromUtf8(c.prefilled));
        EXPECT_TRUE(f.scales()->scaleTextField()->hasFocus());
        // A character is typed first, so that Escape has an edited text to throw away and not just
        // the untouched proposal.
        QTest::keyClicks(f.scales()->scaleTextField(), QStringLiteral("3"));
        QTest::keyClick(f.scales()->scaleTextField(), Qt::Key_Escape);
        f.settle();
        EXPECT_FALSE(f.scales()->isEditingCustomScale()) << c.scale;
        EXPECT_TRUE(popUp->isVisible());
        // This reads back the string that was set, so a canvas without a scale answers "No scale"
        // here.
        EXPECT_EQ(f.canvas()->displayScale()->scaleString(), QString::fromUtf8(c.scale));
        EXPECT_FALSE(f.undo()->canUndo());
    }

    // Only spaces: the field closes and the scale stays; a text the grammar refuses keeps it open.
    f.scales()->editCustomScale();
    f.type(f.scales()->scaleTextField(), QStringLiteral("   "));
    EXPECT_FALSE(f.scales()->isEditingCustomScale());
    // The scale is still the one left by the last case above.
    EXPECT_EQ(f.canvas()->displayScale()->scaleString(), QStringLiteral("1 in = 10 ft"));
    f.scales()->editCustomScale();
    const int beeps = f.beeps;
    f.type(f.scales()->scaleTextField(), QStringLiteral("one inch"));
    // A text that cannot be read as a scale beeps once and leaves the field open, so the user can
    // correct it.
    EXPECT_TRUE(f.scales()->isEditingCustomScale());
    EXPECT_EQ(f.beeps, beeps + 1);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(KMScaleUIController, ChoosingPicasSetsTheRulerUnitsOfEveryCanvas)
{
    Fixture f;
    QComboBox* units = f.scales()->fractionUnitsPopUp();
    // Each entry carries its unit code under kTagRole, so units are compared and found by code and
    // not by title.
    EXPECT_EQ(units->itemData(units->currentIndex(), KMScaleUIController::kTagRole).toInt(), int(KMScale::Inches));
    EXPECT_TRUE(units->itemText(units->currentIndex()).endsWith(QLatin1Char('*')));
    const int picas = units->findData(int(KMScale::Picas), KMScaleUIController::kTagRole);
    // findData answers -1 when no entry carries the code, and that must not be sent on as a
    // choice.
    ASSERT_GE(picas, 0);
    emit units->activated(picas);
    f.settle();
    for (int i : {0, 1})
        EXPECT_EQ(f.canvas(i)->displayScale()->displayUnits(), int(KMScale::Picas));
    // The signal alone does not move the selection; the pane's refresh has to select the new
    // units.
    EXPECT_EQ(units->currentIndex(), picas);
    f.expectOneStep("Ruler Units");
}

TEST(CanvasSizeInspector, ACanvasSizedInThePaneExportsAPDFPageOfThatSize)
{
    // The PDF comes from dataOfType of a KMMorvaneDocument, while the fixture builds a plain
    // GraphDocument, so the pane and its host are set up by hand here.
    const Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    canvas->displayScale()->setDisplay(1, KMScale::Inches, 1, KMScale::Inches);
    // Automatic sizing starts switched on, so the typed lengths have to end it for the canvas to
    // keep 720 by 360.
    canvas->setAutoAdjustCanvasSize(true);
    QWidget host;
    const Ref<CanvasSizeInspector> pane = InspectorTestSupport::registered(makeRef<CanvasSizeInspector>(), QStringLiteral("test.CanvasSize"));
    pane->inspectionView()->setParent(&host);
    host.show();
    pane->inspectObjects({InspectorTestSupport::inspected(canvas)});
    QCoreApplication::processEvents();
    // The fixture's typing helper is static and can be used without building a fixture.
    Fixture::type(pane->widthField(), QStringLiteral("10 in"));
    Fixture::type(pane->heightField(), QStringLiteral("5 in"));
    EXPECT_EQ(canvas->canvasSize(), QSizeF(720, 360));

    // The whole canvas, as chosen in the export panel.
    const int area = KMPreferences::exportAreaType();
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    KMError error;
    const QByteArray pdf = document->dataOfType(KMAbstractDocument::PDFDataType, &error);
    // The export area is a shared preference. It is put back straight after the export and before
    // the next assertion, so a failure there cannot leave it changed for other tests.
    KMPreferences::setExportAreaType(area);
    ASSERT_FALSE(pdf.isEmpty()) << error.localizedDescription().toStdString();
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("canvas.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing writes out what is still buffered, so the other process reads a complete file.
    file.close();
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {file.fileName()});
    // pdfinfo is a separate program that must be installed where the tests run. The wait fails if
    // it cannot be started or takes longer than 30 seconds.
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // The run of spaces belongs to the column layout pdfinfo prints. One canvas point comes out as
    // one PDF point, so the page has the size that was typed.
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       720 x 360 pts"))) << info.toStdString();
    // A Qt parent deletes its children, so the view is taken out of the host before the host goes
    // out of scope.
    pane->inspectionView()->setParent(nullptr);
}
