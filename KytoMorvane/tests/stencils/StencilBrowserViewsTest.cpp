// The stencil browser's own views: the source-list outline (selection bands, context menus,
// Delete keys), the graphics pane and its panels (the placeholder, the texts and the drag of a
// graphic), the picture of the compact source list (a folder dragged as copies that stay inside
// the destination), the status bar and the thin divider.
#include "../ShellTestSupport.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "stencils/KMMultipleStencilGraphicView.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMResourceOutlineViewDelegate.h"
#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilGraphicView.h"
#include "stencils/KMStencilImageView.h"
#include "stencils/KMStencilPaletteView.h"
#include "tools/PasteboardHelper.h"
#include "window/KMThinSplitView.h"

#include "document/KMStencilReference.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/AttributedString.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The tests build each view by itself, without the browser's controller, and check what it draws,
// reports or offers for dragging. Drawing goes into an image whose pixels are compared as greys.
// For a drag, a scripted event source is given the dragged event before the mouse press is
// delivered, and afterwards holds the drags that were started. Delegates and event sources are
// locals that the views point to, so they are detached at the end of a test. The delegate here
// records what the outline asks of it.
struct RecordingDelegate : KMResourceOutlineViewDelegate {
    QMenu* menuForResourceOutline(KMResourceOutlineView*, const QList<int>& rows) override
    {
        // The rows are kept per request, so an empty list still counts as a request. Returning no
        // menu keeps a pop-up from opening during the test.
        asked.append(rows);
        return nullptr;
    }
    void keyDown(QKeyEvent* event) override { keys.append(event->key()); }
    QList<QList<int>> asked;
    QList<int> keys;
};

QString writeFile(const QString& path)
{
    // The folders on the way are created first, since opening a file for writing does not make
    // them. The content is a mere placeholder: the tests need a file that exists and can be
    // copied. The path is returned so that a call can stand in an initializer.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stencil");
    return path;
}

int grey(const QImage& image, int x, int y)
{
    // One weighted grey per pixel lets two colours be compared as lighter or darker with a plain
    // less-than.
    return qGray(image.pixel(x, y));
}

} // namespace

TEST(KMResourceOutlineViewTest, EachRunOfSelectedRowsIsOneBandAndMenusAreAskedForTheRowsUnderThePointer)
{
    QWidget host;
    host.resize(220, 400);
    auto* outline = new KMResourceOutlineView(&host);
    outline->setGeometry(0, 0, 220, 400);
    outline->setColumnCount(1);
    for (int i = 0; i < 8; ++i)
        new QTreeWidgetItem(outline, {QStringLiteral("row %1").arg(i)});
    // This field exists to take the keyboard focus away from the outline, which then draws its
    // selection in the inactive style.
    auto* elsewhere = new QLineEdit(&host);
    elsewhere->setGeometry(0, 380, 100, 20);
    ShellTestSupport::activateWindow(&host);
    elsewhere->setFocus();
    // The expected positions below are multiples of this height, which relies on all rows being as
    // high as the first.
    const int rowHeight = outline->visualItemRect(outline->itemAtRow(0)).height();

    // Rows 2 and 3 touch and form one band, while row 6 stands alone and forms the second.
    outline->selectRowIndexes({2, 3, 6});
    QList<KMResourceOutlineView::SelectionBand> bands = outline->selectionBands();
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(std::pair(bands[0].firstRow, bands[0].lastRow), std::pair(2, 3));
    // With rows 20 points high the band would start at 40 and be 40 high, across the full width of
    // the viewport.
    EXPECT_EQ(bands[0].band, QRectF(0, 2 * rowHeight, outline->viewport()->width(), 2 * rowHeight));
    EXPECT_TRUE(bands[0].hasTopLine);
    EXPECT_EQ(std::pair(bands[1].firstRow, bands[1].lastRow), std::pair(6, 6));
    // Drawn inactive (the focus is elsewhere): an edge line above and below the gradient.
    QImage picture(outline->viewport()->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&picture);
        outline->highlightSelectionInClipRect(painter);
    }
    EXPECT_EQ(grey(picture, 5, 2 * rowHeight), qGray(QColor::fromRgbF(0.7f, 0.7f, 0.7f).rgb()));
    // The last pixel line of row 3 lies just above the start of row 4: with rows of 20 points, the
    // band covers 40 to 79.
    EXPECT_EQ(grey(picture, 5, 4 * rowHeight - 1), qGray(QColor::fromRgbF(0.7f, 0.7f, 0.7f).rgb()));
    EXPECT_GT(grey(picture, 5, 2 * rowHeight + 1), grey(picture, 5, 2 * rowHeight));

    // A run from the first row has no top line.
    outline->selectRowIndexes({0, 1});
    bands = outline->selectionBands();
    ASSERT_EQ(bands.size(), 1);
    EXPECT_FALSE(bands[0].hasTopLine);
    // The picture is wiped so that the bands of the earlier selection don't show in it.
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        outline->highlightSelectionInClipRect(painter);
    }
    // Where the edge line would be, the first pixel line must be lighter than the edge's grey.
    EXPECT_GT(grey(picture, 5, 0), qGray(QColor::fromRgbF(0.7f, 0.7f, 0.7f).rgb()));

    // Context menus: an unselected row alone, a selected row the selection, nothing below the rows.
    RecordingDelegate delegate;
    outline->setDelegate(&delegate);
    // The event goes to the viewport because the item rectangles are in its coordinates. It is
    // delivered before the call returns, so the delegate's record can be read at once.
    const auto rightClick = [outline](QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline->viewport()->mapToGlobal(at));
        QApplication::sendEvent(outline->viewport(), &event);
    };
    rightClick(outline->visualItemRect(outline->itemAtRow(5)).center());
    rightClick(outline->visualItemRect(outline->itemAtRow(1)).center());
    rightClick(QPoint(10, 8 * rowHeight + 20));
    // Rows 0 and 1 are selected. Row 5 is outside the selection and comes alone, row 1 brings both
    // selected rows, and a point below the eighth row gives an empty list.
    EXPECT_EQ(delegate.asked, (QList<QList<int>>{{5}, {0, 1}, {}}));
    // The right click on row 5 must not have moved the selection there.
    EXPECT_EQ(outline->selectedRows(), (QList<int>{0, 1}));

    // Delete and forward delete reach the delegate first.
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Backspace);
    QTest::keyClick(outline, Qt::Key_Delete);
    QTest::keyClick(outline, Qt::Key_A);
    // The letter key is missing from the record: of the three keys pressed, only the two delete
    // keys are passed on.
    EXPECT_EQ(delegate.keys, (QList<int>{Qt::Key_Backspace, Qt::Key_Delete}));
    // The delegate was declared after the host and is destroyed before it, so the outline must let
    // go of it first.
    outline->setDelegate(nullptr);
}

TEST(KMMultipleStencilGraphicViewTest, PanelsShowNoSelectionOrOneGraphicEachSizedByTheirTexts)
{
    QScrollArea scroll;
    scroll.resize(320, 260);
    auto* pane = new KMMultipleStencilGraphicView;
    scroll.setWidget(pane);
    // The window is shown before the pane is filled, so the viewport has its real height when the
    // placeholder is sized to it.
    ShellTestSupport::activateWindow(&scroll);

    pane->setGraphics({});
    // An empty list of graphics still makes one panel, the placeholder without a graphic.
    ASSERT_EQ(pane->panels().size(), 1);
    KMStencilGraphicView* placeholder = pane->panels().first();
    EXPECT_EQ(placeholder->graphic(), nullptr);
    EXPECT_EQ(placeholder->title()->toPlainText(), QStringLiteral("No Selection"));
    EXPECT_EQ(placeholder->height(), scroll.viewport()->height());

    Ref<ShapedGraphic> plain = Graphic::create<ShapedGraphic>();
    plain->reallySetBounds(QRectF(0, 0, 60, 40));
    Ref<ShapedGraphic> noted = Graphic::create<ShapedGraphic>();
    noted->reallySetBounds(QRectF(0, 0, 30, 30));
    // Notes and user data are what give this graphic a body text. The plain one has neither, so
    // the two panels show both forms.
    noted->setNotes(AttributedString(QStringLiteral("A note")));
    noted->setUserData(QVariantMap{{QStringLiteral("owner"), QStringLiteral("ops")}});
    pane->setGraphics({plain.get(), noted.get()});
    ASSERT_EQ(pane->panels().size(), 2);
    KMStencilGraphicView* first = pane->panels()[0];
    EXPECT_EQ(first->body(), nullptr);
    EXPECT_GE(first->headerHeight(), KMStencilGraphicView::kMinimumHeader);
    // Without a body the panel is exactly as high as its header, and the header never falls below
    // its minimum.
    EXPECT_EQ(first->height(), int(first->headerHeight()));
    EXPECT_TRUE(first->title()->toPlainText().contains(QStringLiteral("Size:")));
    EXPECT_TRUE(first->drawsSeparator());
    KMStencilGraphicView* second = pane->panels()[1];
    ASSERT_NE(second->body(), nullptr);
    const QString body = second->body()->toPlainText();
    EXPECT_LT(body.indexOf(QStringLiteral("Notes:")), body.indexOf(QStringLiteral("Custom Data:")));
    EXPECT_TRUE(body.contains(QStringLiteral("owner")));
    EXPECT_GT(second->height(), int(second->headerHeight()));
    // The panels are stacked without a gap: the second begins where the first ends.
    EXPECT_EQ(second->y(), first->height());

    // The graphic drags out from its square only, as a canvas graphic with a picture of 80 points.
    ScriptedEventSource events;
    first->setEventSource(&events);
    // The dragged event is queued before the press, because the drag has to be complete by the
    // time mouseDown returns.
    events.addEvent(Event::mouse(EventType::LeftMouseDragged, QPointF(50, 50)));
    first->mouseDown(Event::mouse(EventType::LeftMouseDown, QPointF(40, 40)));
    ASSERT_EQ(events.drags().size(), 1);
    EXPECT_EQ(events.drags().first().image.size(), QSize(80, 80));
    EXPECT_TRUE(events.drags().first().pasteboard.types().contains(PasteboardHelper::GraphicPboardType));
    first->mouseDown(Event::mouse(EventType::LeftMouseDown, QPointF(200, 40)));
    // The press at x = 200 falls outside the graphic's square, so the count stays at the one drag
    // made before.
    EXPECT_EQ(events.drags().size(), 1);
    first->setEventSource(nullptr);
}

TEST(KMStencilImageViewTest, AFolderDragsAsCopiesThatStayInsideTheDestination)
{
    LogCapture quiet;
    QTemporaryDir source;
    QTemporaryDir destination;
    // The copies go one level below the temporary folder. A title that climbed out with ".." would
    // land in the temporary folder itself, where the search below can find it.
    const QString parent = destination.filePath(QStringLiteral("inside"));
    QDir().mkpath(parent);
    const QString top = writeFile(source.filePath(QStringLiteral("Top.mvstencil")));
    const QString nested = writeFile(source.filePath(QStringLiteral("Sub/Nested.mvstencil")));

    // Titles are the user's: a separator or a leading ".." must not leave the destination.
    Ref<KMStencilCategory> category = makeRef<KMStencilCategory>();
    // The leading dots are dropped and the separator becomes a dash, so "../x" ends up as "-x". In
    // the same way "a/b" below becomes "a-b".
    category->setTitle(QStringLiteral("../x"));
    Ref<KMStencilCategory> sub = makeRef<KMStencilCategory>();
    sub->setTitle(QStringLiteral("a/b"));
    category->addChild(Ref<KMResourceItem>(new KMStencilCategoryStencilReference(top, QString())));
    category->addChild(Ref<KMResourceItem>(sub.get()));
    sub->addChild(Ref<KMResourceItem>(new KMStencilCategoryStencilReference(nested, QString())));

    const QString made = KMStencilImageView::createDirAtDestination(category.get(), parent);
    EXPECT_EQ(made, QDir(parent).filePath(QStringLiteral("-x")));
    EXPECT_TRUE(QFile::exists(made + QStringLiteral("/Top.mvstencil")));
    EXPECT_TRUE(QFile::exists(made + QStringLiteral("/a-b/Nested.mvstencil")));
    QStringList outside;
    // Hidden entries are included, since a stray copy could have a name that starts with a dot.
    for (QDirIterator it(destination.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        // Both sides are made canonical, so a temporary folder reached through a symbolic link
        // doesn't spoil the comparison of the beginnings.
        const QString path = QFileInfo(it.next()).canonicalFilePath();
        if (!path.startsWith(QFileInfo(parent).canonicalFilePath()))
            outside << path;
    }
    EXPECT_EQ(outside, QStringList());
    // Titles made of nothing but leading dots have no name left and fall back to "Stencils". Dots
    // further inside may stay: in "a-..-b" the separators are gone, so ".." is no longer a step in
    // a path.
    for (const auto& [title, name] : QList<std::pair<QString, QString>>{
             {"..", "Stencils"}, {".", "Stencils"}, {".hidden", "hidden"}, {"a/../b", "a-..-b"}, {"Plain", "Plain"}})
        EXPECT_EQ(KMStencilImageView::safeFileName(title), name) << qPrintable(title);

    // Dragged from the picture: the copies are made and offered by their folder's address.
    KMStencilImageView view;
    view.resize(40, 40);
    view.setStencilObject(Ref<KFObject>(category.get()));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    view.setImage(icon);
    ScriptedEventSource events;
    view.setEventSource(&events);
    // The pointer moves 5 points each way from the press at the middle of the view, which is
    // enough to start the drag.
    events.addEvent(Event::mouse(EventType::LeftMouseDragged, QPointF(25, 25)));
    EXPECT_TRUE(view.dragFromEvent(Event::mouse(EventType::LeftMouseDown, QPointF(20, 20))));
    ASSERT_EQ(events.drags().size(), 1);
    const QStringList offered = events.drags().first().pasteboard.filenames();
    // One path is offered for the whole folder, not one for each stencil in it.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().endsWith(QStringLiteral("/-x")));
    EXPECT_TRUE(QFile::exists(offered.first() + QStringLiteral("/a-b/Nested.mvstencil")));

    // A stencil whose file is gone is not dragged.
    view.setStencilObject(Ref<KFObject>(new KMStencilReference(source.filePath(QStringLiteral("Gone.mvstencil")), QString(), false)));
    // The same movement is queued again, so the press differs from the successful one by its
    // stencil and not by the gesture.
    events.addEvent(Event::mouse(EventType::LeftMouseDragged, QPointF(25, 25)));
    EXPECT_FALSE(view.dragFromEvent(Event::mouse(EventType::LeftMouseDown, QPointF(20, 20))));
    view.setEventSource(nullptr);
}

TEST(StencilBrowserBarsTest, StatusBarDependsOnKeyStateAndPartialRedrawsMatchAndTheThinDividerHasAGrip)
{
    KMStencilPaletteView bar;
    bar.resize(200, 32);
    // Each picture starts out red and is painted through the given clip, so the same bar can be
    // drawn whole or in part.
    const auto draw = [&bar](bool key, const QRect& clip) {
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.setClipRect(clip);
        bar.drawBackground(painter, key);
        return image;
    };
    const QImage whole = draw(true, bar.rect());
    const QImage part = draw(true, QRect(50, 10, 40, 22));
    // The part must match the same area of the whole bar. This fails if the shading is laid out
    // over the clip instead of the bar's full height.
    EXPECT_EQ(part.copy(50, 10, 40, 22), whole.copy(50, 10, 40, 22));
    // Near the bottom, at 30 of 32 points, the bar of a key window is darker than that of another
    // window.
    EXPECT_LT(grey(whole, 100, 30), grey(draw(false, bar.rect()), 100, 30));
    EXPECT_LT(grey(whole, 100, 30), grey(whole, 100, 3)); // lighter towards the top

    KMThinSplitView split(Qt::Vertical);
    split.resize(100, 100);
    EXPECT_EQ(split.dividerThickness(), 5);
    QImage divider(100, 20, QImage::Format_RGB32);
    divider.fill(Qt::white);
    {
        QPainter painter(&divider);
        split.drawDividerInRect(painter, QRectF(0, 10, 100, 5));
    }
    EXPECT_LT(grey(divider, 5, 10), 255);  // top line across the view
    EXPECT_LT(grey(divider, 5, 14), 255);  // bottom line
    EXPECT_LT(grey(divider, 50, 12), 255); // the grip, in the middle only
    // On the middle line but far from the grip the picture is still white, so the grip does not
    // run across the whole width.
    EXPECT_EQ(grey(divider, 5, 12), 255);
}
