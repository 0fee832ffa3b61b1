// The drawings the pickers share (category pill, gradient backdrop, action button) and what
// the tile containers add: a tile class per kind of reference, the selection view keeping one
// selected tile, and the focus ring shown only while the matrix has the keyboard focus.
#include "ShellTestSupport.h"

#include "stencils/KMContextButtonCell.h"
#include "stencils/KMCustomReference.h"
#include "stencils/KMDiagramCategoryButtonCell.h"
#include "stencils/KMDiagramPickerBackgroundView.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMResourceSelectionView.h"
#include "stencils/KMSelectableCustomView.h"
#include "stencils/KMSelectableOutlineStyleView.h"
#include "stencils/KMSelectableTemplateView.h"

#include "shell/KMDocumentControllerServices.h"

#include "document/KMOutlineStyleReference.h"
#include "document/KMTemplateReference.h"

#include "AppKit/ScriptedEventSource.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Checks the pickers' shared drawing down to single pixels, and the behaviour of the tile
// containers. Geometry goes through static functions that take plain rectangles, while drawing is
// painted into a QImage or grabbed from a widget and read back. The container tests hand
// references to setResources and look at the tiles, selection and focus ring that follow. The two
// functions here name paths under /nonexistent, and the selection view test writes template files
// instead. Events that follow a mouse press are queued in a ScriptedEventSource before the press
// itself is sent.
Ref<ResourceReference> templateReference(int i)
{
    return Ref<ResourceReference>(new KMTemplateReference(QStringLiteral("/nonexistent/T%1.mvtemplate").arg(i), QString(), false));
}

Ref<ResourceReference> styleReference(int i)
{
    return Ref<ResourceReference>(new KMOutlineStyleReference(QStringLiteral("/nonexistent/S%1.mvdiagramstyle").arg(i), QString(), false));
}

} // namespace

// The radius is half the height, rounded down, less one: 25 gives 12 - 1 = 11, the same as 24. The
// text stays one radius clear of each end, so a width of 100 leaves 100 - 2 * 11 = 78. A tall pill
// also loses four points at top and bottom, 24 - 8 = 16, but heights 16 and 10 keep all of theirs.
TEST(PickerDrawing, ACategoryPillIsRoundedByHalfItsHeightLessOne)
{
    const struct {
        qreal height;
        qreal radius;
        QRectF text; // for a frame 100 points wide at the origin
    } cases[] = {
        {24, 11, QRectF(11, 4, 78, 16)},
        {25, 11, QRectF(11, 4, 78, 17)},
        {16, 7, QRectF(7, 0, 86, 16)},
        {10, 4, QRectF(4, 0, 92, 10)}, // lower than a line of text: no vertical inset
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KMDiagramCategoryButtonCell::cornerRadius(c.height), c.radius) << c.height;
        EXPECT_EQ(KMDiagramCategoryButtonCell::textRect(QRectF(0, 0, 100, c.height)), c.text) << c.height;
    }

    // Drawn on, the pill's ends are round: the corner stays clear, the middle is grey 0.45.
    QImage image(100, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        KMDiagramCategoryButtonCell::draw(painter, QRectF(0, 0, 100, 24), QString(), true);
    }
    // Row 1 is the first row the pill covers, so a white pixel here comes from the rounding. Row 0
    // is clear along its whole length and would prove nothing about the corner.
    EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::white));
    EXPECT_NEAR(image.pixelColor(50, 12).redF(), 0.45, 0.01);
    EXPECT_EQ(image.pixelColor(50, 0), QColor(Qt::white)) << "inset by one point at the top";
}

TEST(PickerDrawing, TheBackdropFillsOneRowPerPointDarkestAtTheBottom)
{
    const struct {
        int height;
        int rows;
    } cases[] = {{100, 100}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        // A QImage of height 0 is null and cannot be painted on, so the image has at least one
        // row. The height of 0 reaches only fillRows.
        QImage image(10, std::max(c.height, 1), QImage::Format_ARGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        EXPECT_EQ(KMDiagramPickerBackgroundView::fillRows(painter, QRectF(0, 0, 10, c.height)), c.rows) << c.height;
    }

    KMDiagramPickerBackgroundView view;
    view.resize(20, 100);
    const QImage drawn = view.grab().toImage();
    // A grab on a high density screen has more pixels than points. Scaling it back gives one image
    // row for each point, as the row numbers below need.
    const QImage shown = drawn.scaled(20, 100);
    EXPECT_NEAR(shown.pixelColor(5, 99).redF(), 0.74, 0.01) << "the bottom row";
    // The top row lies 99 steps of 0.19 / 100 above the bottom one: 0.74 + 0.1881 = 0.9281, one
    // step short of 0.93.
    EXPECT_NEAR(shown.pixelColor(5, 0).redF(), 0.74 + 0.19 * 0.99, 0.01) << "the top row";
    // Equal neighbours are allowed: the gradient spans only about 48 of the 255 grey levels over
    // 100 rows, so adjacent rows often round to the same value.
    for (int y = 1; y < 100; ++y)
        ASSERT_GE(shown.pixelColor(5, y - 1).red(), shown.pixelColor(5, y).red()) << "lighter towards the top, row " << y;
}

TEST(PickerDrawing, TheActionButtonPutsItsImageAtFourAndTheArrowAtTheRightEdge)
{
    const QRectF image = KMContextButtonCell::imageFrame(QRectF(10, 3, 16, 16));
    EXPECT_EQ(image, QRectF(4, 3, 16, 16));
    // The arrow is 7 wide and starts at 30, so it ends at 37, three points short of the button's
    // right edge.
    EXPECT_EQ(KMContextButtonCell::arrowOrigin(QRectF(0, 0, 40, 22), image, QSizeF(7, 4)), QPointF(30, 8));
    EXPECT_FALSE(KMContextButtonCell::contextArrow().isNull());
}

TEST(PickerDrawing, EachKindOfReferenceGetsItsOwnSelectableTile)
{
    KMResourceSelectionMatrix matrix;
    matrix.resize(560, 400);
    const Ref<ResourceReference> custom(new KMCustomReference(QStringLiteral("Blank"), QStringLiteral("newDocument:"), QImage(40, 50, QImage::Format_ARGB32)));
    matrix.setResources(QList<Ref<ResourceReference>>{templateReference(0), styleReference(0), custom});
    ASSERT_EQ(matrix.tiles().size(), 3);
    EXPECT_TRUE(dynamic_cast<KMSelectableTemplateView*>(matrix.tiles().at(0)));
    // A dynamic_cast also succeeds for a derived class, so this second check rules out a template
    // tile that is really the custom kind.
    EXPECT_FALSE(dynamic_cast<KMSelectableCustomView*>(matrix.tiles().at(0)));
    EXPECT_TRUE(dynamic_cast<KMSelectableOutlineStyleView*>(matrix.tiles().at(1)));
    EXPECT_TRUE(dynamic_cast<KMSelectableCustomView*>(matrix.tiles().at(2)));
    // The custom tile shows its entry's image and title; both picker tiles take the selection mark.
    EXPECT_EQ(matrix.tiles().at(2)->image().size(), QSize(40, 50));
    EXPECT_EQ(matrix.tiles().at(2)->titleText(), QStringLiteral("Blank"));
    matrix.setSelectedView(matrix.tiles().at(1));
    EXPECT_TRUE(KMSelectableTemplateView::isSelectedInContainer(matrix.tiles().at(1)));
    EXPECT_FALSE(KMSelectableTemplateView::isSelectedInContainer(matrix.tiles().at(0)));
}

TEST(PickerDrawing, TheSelectionViewKeepsOneSelectedTileAcrossARebuild)
{
    // Tiles show a canvas of an opened document: real template files.
    KMDocumentControllerServices::installAtLaunch();
    QScrollArea area;
    area.resize(300, 500);
    auto* view = new KMResourceSelectionView;
    area.setWidget(view);
    view->resize(280, 100);
    QList<Ref<KFObject>> templates;
    const QString folder = ShellTestSupport::homeFolder() + QStringLiteral("/SelectionViewTemplates");
    QDir().mkpath(folder);
    for (int i = 0; i < 3; ++i) {
        const QString path = folder + QStringLiteral("/T%1.mvtemplate").arg(i);
        if (!QFileInfo::exists(path)) {
            KMError error;
            ASSERT_TRUE(ShellTestSupport::documentWithCanvases(1)->saveToURL(QUrl::fromLocalFile(path), GraphDocument::TemplateTypeName,
                                                                            KMAbstractDocument::SaveToOperation, &error));
        }
        templates.append(Ref<KFObject>(new KMTemplateReference(path, QString(), false)));
    }
    view->setResources(templates);
    ASSERT_EQ(view->tiles().size(), 3);
    EXPECT_TRUE(dynamic_cast<KMSelectableTemplateView*>(view->tiles().first()));
    EXPECT_EQ(view->selectedView(), view->tiles().first());

    // A press on the third tile selects it; a press dragged off every tile gives it back.
    ScriptedEventSource events;
    // The view reads the events after a press from this source. Each release has to be queued
    // before mouseDownEvent is called, because the selection is checked as soon as that call
    // returns.
    view->setEventSource(&events);
    const QPointF third = QRectF(view->tiles().at(2)->geometry()).center();
    events.addEvent(Event::mouse(EventType::LeftMouseUp, third));
    view->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, third));
    EXPECT_EQ(view->selectedView(), view->tiles().at(2));
    EXPECT_TRUE(KMSelectableTemplateView::isSelectedInContainer(view->tiles().at(2)));
    const QPointF outside(-50, -50);
    events.addEvents({Event::mouse(EventType::LeftMouseDragged, outside), Event::mouse(EventType::LeftMouseUp, outside)});
    // The press lands on the first tile while the third is selected. Since the pointer is released
    // outside, the third must be selected again, not the first and not none.
    view->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QRectF(view->tiles().at(0)->geometry()).center()));
    EXPECT_EQ(view->selectedView(), view->tiles().at(2));

    // Rebuilt with fewer references: exactly one tile is selected again, the first.
    view->setResources(templates.mid(1));
    ASSERT_EQ(view->tiles().size(), 2);
    // Counting the marks over all the tiles catches a rebuild that marks a new tile without
    // clearing another, which selectedView alone would not show.
    int selected = 0;
    for (KMAbstractReferenceView* tile : view->tiles())
        selected += KMSelectableTemplateView::isSelectedInContainer(tile) ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(view->selectedView(), view->tiles().first());
    view->setResources({});
    EXPECT_EQ(view->selectedView(), nullptr);
}

TEST(PickerDrawing, TheFocusRingShowsOnlyWhileTheMatrixHasTheKeyboardFocus)
{
    QWidget window;
    window.resize(600, 400);
    auto* area = new QScrollArea(&window);
    area->resize(560, 380);
    auto* matrix = new KMResourceSelectionMatrix;
    area->setWidget(matrix);
    QList<Ref<ResourceReference>> references;
    for (int i = 0; i < 12; ++i)
        references.append(templateReference(i));
    matrix->setResources(references);
    // Gives the focus somewhere to go, so that the matrix can lose it while the window stays
    // active.
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // A widget reports hasFocus only in the active window, so this has to come before the focus
    // checks.
    ShellTestSupport::activateWindow(&window);

    EXPECT_FALSE(matrix->isFocusRingShown());
    matrix->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(matrix->hasFocus());
    EXPECT_TRUE(matrix->isFocusRingShown());
    // The ring lies over the tiles, round what the scroll area shows.
    const QImage shown = area->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 100), QColor(Qt::blue));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(matrix->isFocusRingShown());
    // Grabbing again shows that the ring has gone from the drawing too, not just from the flag.
    EXPECT_NE(area->viewport()->grab().toImage().pixelColor(1, 100), QColor(Qt::blue));
}
