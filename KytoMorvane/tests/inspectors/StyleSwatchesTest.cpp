// The style swatches, the style tray and the style shelf: what a swatch reads and writes as a
// style dictionary, its titles, the clicks and drags of a swatch matrix driven through events,
// the tray's shared kinds for a selection, and the shelf's drops kept across launches.
#include "PictureComparison.h"

#include "inspectors/KMStyleCell.h"
#include "inspectors/KMStyleMatrix.h"
#include "inspectors/KMStyleShelfMatrix.h"
#include "inspectors/KMStyleWidgetController.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TableGroup.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "text/TextArea.h"
#include "Foundation/AttributedString.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kStyleType = QStringLiteral("KytoMorvane Style Format");

// The fill arrives as a QColor and is handed over as calibrated red, green and blue from 0 to 1,
// without its alpha. Two calls with the same arguments give separate graphics of equal styles,
// which the tray tests use to get shapes that share everything.
Ref<ShapedGraphic> rectangle(const QColor& fill = Qt::red, float strokeWidth = 1)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    shape->setBounds(QRectF(0, 0, 80, 40));
    shape->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(fill.redF(), fill.greenF(), fill.blueF()));
    shape->style()->strokeStyle()->setLineWidth(strokeWidth);
    return shape;
}

// The two points make a sloping line. Its default width of 1 equals that of rectangle(), so a line
// and a rectangle made with the defaults can share a stroke.
Ref<LineGraphic> line(float width = 1)
{
    Ref<LineGraphic> made = Graphic::create<LineGraphic>();
    made->addPoint(QPointF(0, 0));
    made->addPoint(QPointF(100, 50));
    made->lineElement()->setLineWidth(width);
    return made;
}

// Borrows the pointers without taking a share in the graphics, so the list passed in has to
// outlive the result. That is why the tests keep their graphics in a named list before calling
// this.
QList<Graphic*> plain(const QList<Ref<Graphic>>& graphics)
{
    QList<Graphic*> list;
    for (const Ref<Graphic>& graphic : graphics)
        list.append(graphic.get());
    return list;
}

// The kinds the tray shows: the all-styles cell's (0 when transparent), then each visible swatch's.
QList<quint32> trayKinds(const KMStyleWidgetController& tray)
{
    // The all-styles entry is put in whether or not its cell shows, so the list is never empty: a
    // tray with nothing to show reads {0}, and the kinds of the swatches start at index 1.
    QList<quint32> kinds{tray.allStylesMatrix()->cellAtIndex(0)->isTransparent() ? 0u : tray.allStylesMatrix()->cellAtIndex(0)->cellStyle()};
    for (int i = 0; i < tray.stylesMatrix()->numberOfCells(); ++i)
        if (const KMStyleCell* cell = tray.stylesMatrix()->cellAtIndex(i); !cell->isTransparent())
            kinds.append(cell->cellStyle());
    return kinds;
}

// A horizontal matrix of one swatch per kind, all of one graphic.
struct SwatchRow {
    // The cells have to be made by renewStyleRows before they are given kinds. Column i then shows
    // kinds[i], so a test's column numbers are the positions in the list it passed.
    explicit SwatchRow(const QList<quint32>& kinds, Ref<Graphic> source) : graphic(std::move(source))
    {
        matrix.renewStyleRows(1, int(kinds.size()));
        for (int i = 0; i < kinds.size(); ++i)
            matrix.cellAtIndex(i)->setCellStyle(kinds.at(i), graphic);
    }
    // The frame goes through QRectF because the centre of an integer rectangle is rounded to whole
    // pixels.
    QPointF centre(int column) const { return QRectF(matrix.cellFrameAtRow(0, column)).center(); }
    // Reads the selection as one flag per column, so a test compares the whole row and also
    // notices a swatch that should not have changed.
    QList<bool> states() const
    {
        QList<bool> on;
        for (int i = 0; i < matrix.numberOfCells(); ++i)
            on.append(matrix.cellAtIndex(i)->state());
        return on;
    }
    // A press at column with modifiers, then the scripted events, through the matrix's loop.
    void press(int column, ModifierFlags flags, std::initializer_list<Event> after, int clicks = 1)
    {
        // The later events are queued before the press, because mouseDown is given the source and
        // takes what follows from it before returning. Queued afterwards, the drag and the release
        // would come too late for this press.
        for (const Event& e : after)
            source.addEvent(e);
        matrix.mouseDown(Event::mouse(EventType::LeftMouseDown, centre(column), flags, clicks), source);
    }
    Ref<Graphic> graphic;
    KMStyleMatrix matrix;
    // One source serves all presses of a row, so the drags it records add up from press to press.
    ScriptedEventSource source;
};

} // namespace

TEST(StyleSwatches, DraggingOneOfThreeSelectedSwatchesWritesOneDictionaryOfTheirKindsAndTheSourcesType)
{
    Ref<ShapedGraphic> shape = rectangle(Qt::green);
    // The shadow is turned on so that the swatch read back at the end has something to show for
    // it; the green fill serves the same purpose for the colour.
    shape->style()->shadowStyle()->setDraws(true);
    SwatchRow row({KMStyleCell::FillStyle, KMStyleCell::StrokeStyle, KMStyleCell::ShadowStyle, KMStyleCell::ImageStyle}, shape);
    // A press dragged along the row selects the run of swatches it crosses.
    row.press(0, ModifierFlag::Shift, {Event::mouse(EventType::LeftMouseDragged, row.centre(1)),
                                      Event::mouse(EventType::LeftMouseUp, row.centre(2))});
    // The release counts as well as the drag: the dragged event reaches column 1 and the button
    // comes up over column 2, and both are selected along with column 0.
    ASSERT_EQ(row.states(), (QList<bool>{true, true, true, false}));
    // In a horizontal matrix a plain press that moves drags.
    row.press(1, {}, {Event::mouse(EventType::LeftMouseDragged, row.centre(1) + QPointF(0, 6)),
                      Event::mouse(EventType::LeftMouseUp, row.centre(1) + QPointF(0, 6))});
    // The count covers both presses, so it also says that the Shift press, though it moved over
    // the swatches, started no drag.
    ASSERT_EQ(row.source.drags().size(), 1);
    const Pasteboard& dragged = row.source.drags().first().pasteboard;
    EXPECT_EQ(dragged.types(), QStringList{kStyleType});
    const QVariantMap style = dragged.propertyListForType(kStyleType).toMap();
    // The press was on the stroke swatch alone, but the kinds of all three selected swatches are
    // joined as bits, giving 7. The image swatch is not selected and adds nothing.
    EXPECT_EQ(style.value(KMStyleCell::StyleTypeKey).toLongLong(), 7);
    EXPECT_EQ(style.value(KMStyleCell::GraphicTypeKey).toString(), QStringLiteral("ShapedGraphic"));
    EXPECT_EQ(row.states(), (QList<bool>{true, true, true, false})) << "dragging changes no selection";

    // The dictionary reads back as a swatch of those kinds whose style is the source's.
    KMStyleCell read;
    // A cell that was never given a style takes the dictionary, so the kinds and the graphic
    // checked below can come from nowhere else.
    ASSERT_TRUE(read.setPropertyListRepresentation(style));
    EXPECT_EQ(read.cellStyle(), 7u);
    EXPECT_TRUE(read.graphic()->style()->fillStyle()->color() == shape->style()->fillStyle()->color());
    EXPECT_TRUE(read.graphic()->style()->shadowStyle()->draws());
}

TEST(StyleSwatches, ClicksSelectToggleAndExtendWithoutEverLeavingALoneSwatchSelected)
{
    SwatchRow row({KMStyleCell::FillStyle, KMStyleCell::StrokeStyle, KMStyleCell::ShadowStyle, KMStyleCell::ImageStyle}, rectangle());
    // A plain press without Command or Shift is followed by its release at the same point, so it
    // counts as a click and not as a drag.
    row.press(1, {}, {Event::mouse(EventType::LeftMouseUp, row.centre(1))});
    EXPECT_EQ(row.states(), (QList<bool>{false, true, false, false}));
    // The Command presses are given no later events: the toggle is done by the press itself.
    row.press(3, ModifierFlag::Command, {});
    EXPECT_EQ(row.states(), (QList<bool>{false, true, false, true})) << "Command adds one, others stay";
    row.press(1, ModifierFlag::Command, {});
    EXPECT_EQ(row.states(), (QList<bool>{false, false, false, true})) << "and takes one away";
    // Before this press column 3 is the only one selected, so the run goes backwards from 3 to 0
    // and takes in columns 1 and 2, which were off.
    row.press(0, ModifierFlag::Shift, {Event::mouse(EventType::LeftMouseUp, row.centre(0))});
    EXPECT_EQ(row.states(), (QList<bool>{true, true, true, true})) << "Shift runs from the first selected to the click";
    EXPECT_TRUE(row.source.drags().isEmpty());

    // A matrix of one swatch behaves differently from the row above: the same plain click that
    // selected column 1 there leaves this swatch unselected.
    SwatchRow lone({KMStyleCell::AllStyles}, rectangle());
    lone.press(0, {}, {Event::mouse(EventType::LeftMouseUp, lone.centre(0))});
    EXPECT_EQ(lone.states(), QList<bool>{false});

    // A double click opens the panes of the swatch's kinds.
    EXPECT_EQ(KMStyleMatrix::preferredInspectorIdentifiers(KMStyleCell::LineEndsStyle),
              QStringList{QStringLiteral("com.morvane.KytoMorvane.StrokeLineInspector")});
    // Joined kinds give one pane for each kind, here fill before font. The font entry is the bare
    // name \"Font\", not an identifier of the program's own form.
    EXPECT_EQ(KMStyleMatrix::preferredInspectorIdentifiers(KMStyleCell::FillStyle | KMStyleCell::FontStyle),
              (QStringList{QStringLiteral("com.morvane.KytoMorvane.FillInspector"), QStringLiteral("Font")}));
}

TEST(StyleSwatches, ADictionaryReadsAsASwatchOnlyWhenItsEntriesHaveTheirTypes)
{
    // An empty dictionary is accepted, not refused: a missing kind reads as all styles and a
    // missing graphic type as a rectangle. Only entries that are present with a wrong type are
    // refused, as the cases further down show.
    KMStyleCell bare;
    ASSERT_TRUE(bare.setPropertyListRepresentation({}));
    EXPECT_EQ(bare.cellStyle(), quint32(KMStyleCell::AllStyles));
    auto* shape = dynamic_cast<ShapedGraphic*>(bare.graphic());
    ASSERT_NE(shape, nullptr) << "a dictionary naming no type is a rectangle's";
    EXPECT_EQ(shape->shape()->shapeName(), QStringLiteral("Rectangle"));

    KMStyleCell lineCell;
    ASSERT_TRUE(lineCell.setPropertyListRepresentation({{KMStyleCell::GraphicTypeKey, QStringLiteral("LineGraphic")},
                                                        {KMStyleCell::StyleTypeKey, qint64(KMStyleCell::StrokeStyle)}}));
    EXPECT_NE(dynamic_cast<LineGraphic*>(lineCell.graphic()), nullptr);

    // The smallest table dictionary that is accepted: both counts and a list of styles, which may
    // be empty. The refused tables below are made from this one.
    const QVariantMap table{{KMStyleCell::GraphicTypeKey, QStringLiteral("TableGroup")},
                            {QStringLiteral("TableStyle"), QVariantMap{{QStringLiteral("RowCount"), qint64(2)},
                                                                       {QStringLiteral("ColumnCount"), qint64(3)},
                                                                       {QStringLiteral("Styles"), QVariantList{}}}}};
    KMStyleCell tableCell;
    ASSERT_TRUE(tableCell.setPropertyListRepresentation(table));
    auto* made = dynamic_cast<TableGroup*>(tableCell.graphic());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->numberOfRows(), 2);
    EXPECT_EQ(made->numberOfColumns(), 3);

    // Changes one entry of the grid and leaves the rest valid, so a refusal can be put down to
    // that entry. The inner map is a copy, so it has to be put back into the outer one; the shared
    // table stays as it was for the next case.
    const auto tableWith = [&table](const QString& key, const QVariant& value) {
        QVariantMap grid = table.value(QStringLiteral("TableStyle")).toMap();
        grid.insert(key, value);
        QVariantMap changed = table;
        changed.insert(QStringLiteral("TableStyle"), grid);
        return changed;
    };
    // Each case breaks one thing. The numbers matter for the narrow types they end up in: -1
    // turned into an unsigned 32-bit value would have every bit set and look like all kinds at
    // once, and 1 << 40 cut to 32 bits would be 0, so the ranges have to be checked on the wide
    // value.
    const struct {
        const char* what;
        QVariantMap dictionary;
    } refused[] = {
        {"a type that is no string", {{KMStyleCell::GraphicTypeKey, qint64(3)}}},
        {"kinds that are no number", {{KMStyleCell::StyleTypeKey, QStringLiteral("7")}}},
        {"negative kinds", {{KMStyleCell::StyleTypeKey, qint64(-1)}}},
        {"a style that is no dictionary", {{QStringLiteral("Style"), QVariantList{}}}},
        {"a table without its grid", {{KMStyleCell::GraphicTypeKey, QStringLiteral("TableGroup")}}},
        {"a grid count that is text", tableWith(QStringLiteral("RowCount"), QStringLiteral("2"))},
        {"an empty grid", tableWith(QStringLiteral("ColumnCount"), qint64(0))},
        {"a huge grid", tableWith(QStringLiteral("RowCount"), qint64(1) << 40)},
    };
    for (const auto& c : refused) {
        KMStyleCell cell;
        // The cell starts as a fill swatch so that a refused dictionary has something to spoil.
        // The checks below compare the pointer of the graphic, not just its look, so even a
        // replacement by an equal graphic would be noticed.
        cell.setCellStyle(KMStyleCell::FillStyle, rectangle());
        Graphic* before = cell.graphic();
        EXPECT_FALSE(cell.setPropertyListRepresentation(c.dictionary)) << c.what;
        EXPECT_EQ(cell.graphic(), before) << c.what;
        EXPECT_EQ(cell.cellStyle(), quint32(KMStyleCell::FillStyle)) << c.what;
    }
}

TEST(StyleSwatches, TooltipsListTheTitlesOfTheKindsLowestFirst)
{
    Ref<ShapedGraphic> shape = rectangle(Qt::red);
    shape->style()->shadowStyle()->setDraws(true);
    KMStyleCell cell;
    // Two kinds in one cell give two lines of tooltip, split at the newline. The shadow kind is
    // the higher bit, so it comes second.
    cell.setCellStyle(KMStyleCell::FillStyle | KMStyleCell::ShadowStyle, shape);
    const QStringList lines = cell.toolTipString().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), cell.titleForStyle(KMStyleCell::FillStyle));
    EXPECT_EQ(lines.at(1), cell.titleForStyle(KMStyleCell::ShadowStyle));
    EXPECT_FALSE(lines.at(0).isEmpty());

    EXPECT_EQ(cell.titleForStyle(KMStyleCell::AllStyles), QStringLiteral("All Styles"));
    // The titles describe the cell's graphic and not only the kind asked for: this rectangle has
    // no image, and its shape title is checked just for the six characters it starts with.
    EXPECT_EQ(cell.titleForStyle(KMStyleCell::ImageStyle), QStringLiteral("No Image"));
    EXPECT_EQ(cell.titleForStyle(KMStyleCell::ShapeStyle).left(6), QStringLiteral("Shape:"));

    // Placement runs 0 top, 1 middle, 2 bottom; alignment 0 left, 1 centre, 2 right, 3 justified.
    // A middle value is left out of the title when the other one says something, so {2, 1} is
    // \"Bottom\" and {1, 2} is \"Right\", while {1, 1} is \"Centered\". A rotation is added after
    // a comma.
    const struct {
        qint32 placement, alignment;
        float rotation;
        const char* title;
    } positions[] = {{1, 1, 0, "Centered"}, {0, 0, 0, "Top-Left"}, {2, 1, 0, "Bottom"},
                     {1, 2, 0, "Right"},    {0, 3, 0, "Top-Justified"}, {1, 1, 30, "Centered, Rotated"}};
    for (const auto& p : positions) {
        Ref<ShapedGraphic> placed = rectangle();
        placed->setTextContents(AttributedString(QStringLiteral("text")));
        placed->setTextPlacement(p.placement);
        placed->textArea()->_setHorizontalAlignment(p.alignment);
        placed->textArea()->adjustAlignment();
        placed->setTextRotation(p.rotation);
        EXPECT_EQ(KMStyleCell::shortHumanReadableTextDescription(placed.get()), QString::fromLatin1(p.title)) << p.title;
    }
}

TEST(StyleSwatches, SwatchesMatchTheirReferencePictures)
{
    Ref<ShapedGraphic> shape = rectangle(QColor(40, 120, 220), 3);
    shape->style()->strokeStyle()->setColor(Color::colorWithCalibratedRed(0.8, 0.1, 0.1));
    // The line is much thicker than the rectangle's outline, so the same stroke kind is pictured
    // once for a shape and once for a line.
    Ref<LineGraphic> thick = line(12);
    // The table holds bare pointers; shape and thick above keep the graphics alive until the loop
    // is done.
    const struct {
        const char* name;
        quint32 kind;
        Graphic* graphic;
    } swatches[] = {{"fill", KMStyleCell::FillStyle, shape.get()},
                    {"stroke", KMStyleCell::StrokeStyle, shape.get()},
                    {"shape-all", KMStyleCell::AllStyles, shape.get()},
                    {"line-stroke", KMStyleCell::StrokeStyle, thick.get()}};
    const QDir data(QStringLiteral(MORVANE_SOURCE_DIR "/KytoMorvane/tests/data/style-swatches"));
    for (const auto& s : swatches) {
        KMStyleCell cell;
        cell.setCellStyle(s.kind, Ref<Graphic>(s.graphic));
        // The picture has twice the chit's side in pixels and a device pixel ratio of 2, so the
        // drawing is laid out in units of kChitSide at double resolution. The reference pictures
        // need the same pixel size.
        QImage chit(KMStyleCell::kChitSide * 2, KMStyleCell::kChitSide * 2, QImage::Format_ARGB32_Premultiplied);
        chit.setDevicePixelRatio(2);
        cell.drawStyleChit(chit);
        const QString path = data.filePath(QString::fromLatin1(s.name) + QStringLiteral(".png"));
        // With this variable set the run first overwrites the reference with the present drawing,
        // so the comparison below is then of the drawing with itself. Use it to accept an intended
        // change, and look at the new pictures before keeping them.
        if (qEnvironmentVariableIsSet("MORVANE_WRITE_REFERENCES"))
            chit.save(path);
        const QImage reference(path);
        // A reference that cannot be loaded ends the test here, before the comparison, since a
        // null image has no pixels to compare.
        ASSERT_FALSE(reference.isNull()) << s.name;
        // Both pictures are brought to the same unpremultiplied format first, because the drawing
        // is premultiplied and channel values would otherwise not correspond. The largest
        // difference allowed in a channel is 48 of 255.
        EXPECT_LE(PictureComparison::largestChannelDifference(chit.convertToFormat(QImage::Format_ARGB32),
                                                              reference.convertToFormat(QImage::Format_ARGB32)),
                  48)
            << s.name;
    }
}

TEST(StyleTray, ShowsTheKindsEverySelectedGraphicShares)
{
    KMStyleWidgetController tray;
    // The three rectangles differ in stroke width alone (1, 4 and 9), so the stroke swatch is
    // missing, the all-styles cell is transparent and reads 0, and the other kinds remain.
    const QList<Ref<Graphic>> sameFills{rectangle(Qt::red, 1), rectangle(Qt::red, 4), rectangle(Qt::red, 9)};
    tray.setGraphics(plain(sameFills));
    EXPECT_EQ(trayKinds(tray), (QList<quint32>{0, KMStyleCell::FillStyle, KMStyleCell::ImageStyle, KMStyleCell::ShadowStyle,
                                               KMStyleCell::ShapeStyle, KMStyleCell::TextPositionStyle}));
    // The swatch refers to the selected graphic itself, not to a copy, so the pointers can be
    // compared.
    EXPECT_EQ(tray.stylesMatrix()->cellAtIndex(0)->graphic(), sameFills.first().get()) << "the first graphic's fill";
    const int width = tray.stylesMatrix()->numberOfCells();

    // Fewer shared kinds leave the surplus cells transparent; the matrix keeps its size.
    const QList<Ref<Graphic>> mixed{rectangle(Qt::red), rectangle(Qt::blue), line()};
    // Red and blue rule out the fill, and the line has no shape to share with the rectangles. The
    // stroke stays because both helpers use a width of 1 by default.
    tray.setGraphics(plain(mixed));
    EXPECT_EQ(trayKinds(tray), (QList<quint32>{0, KMStyleCell::StrokeStyle}));
    EXPECT_EQ(tray.stylesMatrix()->numberOfCells(), width);

    // With nothing to tell the two apart the all-styles cell becomes visible, where the two
    // selections above left it transparent.
    const QList<Ref<Graphic>> alike{rectangle(Qt::red), rectangle(Qt::red)};
    tray.setGraphics(plain(alike));
    EXPECT_EQ(trayKinds(tray).first(), quint32(KMStyleCell::AllStyles));
    tray.setGraphics({});
    EXPECT_EQ(trayKinds(tray), QList<quint32>{0});
}

TEST(StyleTray, TablesLeadOrEmptyTheTrayPlainGroupsAreSkippedAndTheBackgroundShowsFourKinds)
{
    // Builds a table of two rows and two columns from four equal rectangles, a new one at each
    // call.
    const auto table = [] {
        const QList<Ref<Graphic>> members{rectangle(), rectangle(), rectangle(), rectangle()};
        return Ref<Graphic>(TableGroup::tableWithGraphics(plain(members), 2, 2));
    };
    KMStyleWidgetController tray;
    // When the selection starts with a table the tray offers all styles and no single kinds, and
    // keeps both tables as its graphics.
    const QList<Ref<Graphic>> tables{table(), table()};
    tray.setGraphics(plain(tables));
    EXPECT_EQ(trayKinds(tray), QList<quint32>{KMStyleCell::AllStyles});
    EXPECT_EQ(tray.graphics().size(), 2);

    // The order decides: with the table second, the tray shows nothing and drops the rectangle
    // too, so its list of graphics is empty.
    const QList<Ref<Graphic>> shapeFirst{rectangle(), table()};
    tray.setGraphics(plain(shapeFirst));
    EXPECT_EQ(trayKinds(tray), QList<quint32>{0});
    EXPECT_TRUE(tray.graphics().isEmpty());

    // The group is passed first and still does not lead: it is left out, and the tray shows the
    // kinds of the line as if that were selected alone. These include line type and line ends, but
    // no fill, image or shape.
    Ref<Group> group = Graphic::create<Group>();
    Ref<LineGraphic> alone = line();
    tray.setGraphics({group.get(), alone.get()});
    EXPECT_EQ(tray.graphics(), QList<Graphic*>{alone.get()});
    EXPECT_EQ(trayKinds(tray), (QList<quint32>{KMStyleCell::AllStyles, KMStyleCell::StrokeStyle, KMStyleCell::ShadowStyle,
                                               KMStyleCell::LineTypeStyle, KMStyleCell::LineEndsStyle}));

    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // A canvas is needed before first() is called, which must not be done on an empty list.
    if (document->models().isEmpty())
        document->addModel();
    KMModel* canvas = document->models().first().get();
    Ref<ShapedGraphic> background = rectangle();
    // The rectangle is an ordinary one; being the canvas's background is what cuts its kinds down.
    // Selected as a plain shape it would also have shadow, shape and text position.
    canvas->setBackgroundGraphic(background);
    ASSERT_EQ(canvas->backgroundGraphic(), background.get());
    tray.setGraphics({background.get()});
    EXPECT_EQ(trayKinds(tray), (QList<quint32>{KMStyleCell::AllStyles, KMStyleCell::FillStyle, KMStyleCell::StrokeStyle,
                                               KMStyleCell::ImageStyle}));
}

TEST(StyleShelf, ADropOnTheThirdCellComesBackAtTheNextLaunchAndBadDataChangesNothing)
{
    // This folder stands in for the user's preferences on disk. It has to outlive both halves of
    // the test, since the second UserDefaults reads what the first one wrote there.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Declared outside the block so that the dictionary dropped in the first launch can be
    // compared with what the second one reads.
    QVariantMap dropped;
    {
        // The block is the first launch. The shelf is given a pointer to the preferences, which
        // are built on the defaults, so they are declared in this order and go away in the reverse
        // one.
        UserDefaults defaults(QStringLiteral("Morvane"), home.path());
        KFPreferenceWrapper preferences(defaults);
        KMStyleShelfMatrix shelf(&preferences, 5);
        ScriptedEventSource source;
        // A click on an empty cell, or on a full one without moving, selects nothing.
        source.addEvent(Event::mouse(EventType::LeftMouseUp, QRectF(shelf.cellFrameAtRow(0, 2)).center()));
        shelf.mouseDown(Event::mouse(EventType::LeftMouseDown, QRectF(shelf.cellFrameAtRow(0, 2)).center()), source);

        Ref<ShapedGraphic> shape = rectangle(QColor(10, 200, 30));
        KMStyleCell swatch;
        swatch.setCellStyle(KMStyleCell::FillStyle, shape);
        swatch.addPropertyListRepresentation(dropped);
        Pasteboard drag = Pasteboard::pasteboardWithUniqueName();
        // The type is declared before its data is set, as on any pasteboard.
        drag.declareTypes({kStyleType});
        drag.setPropertyList(dropped, kStyleType);
        const QPointF third = QRectF(shelf.cellFrameAtRow(0, 2)).center();
        ASSERT_TRUE(shelf.concludeDragOperation(drag, third));
        EXPECT_FALSE(shelf.cellAtIndex(2)->state());

        // Data that is no style dictionary, or a dictionary with entries of the wrong types.
        const QVariantList stored = preferences.objectForKey(KMStyleShelfMatrix::StyleShelfKey).toList();
        Pasteboard bad = Pasteboard::pasteboardWithUniqueName();
        // The four fail at different points: text that does not parse, a list where a dictionary
        // is expected, a dictionary whose kinds are a word, and one whose graphic type is a list.
        for (const QByteArray& data : {QByteArray("not a property list {"), QByteArray("( 1, 2 )"), QByteArray("{ StyleType = seven; }"),
                                       QByteArray("{ GraphicType = (a); }")}) {
            bad.declareTypes({kStyleType});
            bad.setData(data, kStyleType);
            // The drops are aimed at the first cell, which is still empty, so one wrongly accepted
            // would show up as a graphic there.
            EXPECT_FALSE(shelf.concludeDragOperation(bad, QRectF(shelf.cellFrameAtRow(0, 0)).center())) << data.constData();
            EXPECT_EQ(shelf.cellAtIndex(0)->graphic(), nullptr) << data.constData();
        }
        EXPECT_EQ(preferences.objectForKey(KMStyleShelfMatrix::StyleShelfKey).toList(), stored);
        // Writes the defaults out to the folder before the block ends, so that the relaunch below
        // finds them.
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults relaunched(QStringLiteral("Morvane"), home.path());
    KFPreferenceWrapper preferences(relaunched);
    const QVariantList stored = preferences.objectForKey(KMStyleShelfMatrix::StyleShelfKey).toList();
    // All five cells are stored, the empty ones too, because the position in the list is what
    // brings a swatch back to its own cell.
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored.at(0).toMap(), QVariantMap()) << "an empty cell is stored as an empty dictionary";
    KMStyleShelfMatrix shelf(&preferences, 5);
    // Just the cell with index 2 may have a graphic: for the others both sides of the comparison
    // are false.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shelf.cellAtIndex(i)->graphic() != nullptr, i == 2) << i;
    EXPECT_EQ(shelf.cellAtIndex(2)->cellStyle(), quint32(KMStyleCell::FillStyle));
    QVariantMap again;
    shelf.cellAtIndex(2)->addPropertyListRepresentation(again);
    EXPECT_EQ(again.value(QStringLiteral("Style")), dropped.value(QStringLiteral("Style")));

    // Dragging the shelf's swatch out carries the same dictionary.
    ScriptedEventSource source;
    const QPointF third = QRectF(shelf.cellFrameAtRow(0, 2)).center();
    // The pointer moves 8 to the side before the release, which makes this press a drag; the click
    // at the start of the test did not move and dragged nothing.
    source.addEvent(Event::mouse(EventType::LeftMouseDragged, third + QPointF(8, 0)));
    source.addEvent(Event::mouse(EventType::LeftMouseUp, third + QPointF(8, 0)));
    shelf.mouseDown(Event::mouse(EventType::LeftMouseDown, third), source);
    ASSERT_EQ(source.drags().size(), 1);
    EXPECT_EQ(source.drags().first().pasteboard.propertyListForType(kStyleType).toMap(), again);
}
