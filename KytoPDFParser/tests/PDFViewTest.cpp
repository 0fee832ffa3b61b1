// The page view: its geometry for each page rotation and zoom, showing pages, drawing, the
// selection made with the mouse through a spinning event loop (click counts, Shift and Option
// extension), cursors over lines, Tab and copying.
#include "PDFTestFiles.h"

#include "PDFDisplay.h"
#include "PDFLineOfLays.h"
#include "PDFPage.h"
#include "PDFPageLays.h"
#include "PDFSimpleLay.h"
#include "PDFStorage.h"
#include "PDFView.h"

#include "AppKit/Pasteboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The owner a view asks for its storage, page and saving.
class ViewTestDisplay : public PDFDisplay {
public:
    // A constructor cannot use the ASSERT macros, so the outcome of parsing is kept for the test
    // to check through readable().
    explicit ViewTestDisplay(const QByteArray& pdf) : m_storage(makeRef<PDFStorage>(pdf)) { m_readable = m_storage->processData(); }
    PDFStorage* storage() const override { return m_storage.get(); }
    int pageIndex() const override { return index; }
    // Only records the request, as "type/fileType", for the test to compare.
    void saveAsType(const QString& type, const QString& fileType) override { saves << type + QLatin1Char('/') + fileType; }
    // The storage keeps ownership, so the pointer is good only while this display lives.
    PDFPage* page(int i) const { return m_storage->pages().at(i).get(); }
    bool readable() const { return m_readable; }

    int index = 0;
    QStringList saves;

private:
    Ref<PDFStorage> m_storage;
    bool m_readable = false;
};

// Pages of the given boxes, rotations and contents.
QByteArray pdfOfPages(const QList<QByteArray>& pageEntries, const QList<QByteArray>& contents)
{
    // Object 1 is the catalog. Object 2, the page tree, is only held open here, because its list
    // of kids is not known until the pages are numbered.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (qsizetype i = 0; i < pageEntries.size(); ++i) {
        // Objects are numbered from 1 in list order: the first page is object 3 with its contents
        // in 4, the second is 5 with 6. The page and its stream must be appended together, in this
        // order, for the reference to pageNumber + 1 to hold.
        const int pageNumber = int(objects.size()) + 1;
        kids += QByteArray::number(pageNumber) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R " + pageEntries[i] + " /Contents " + QByteArray::number(pageNumber + 1) + " 0 R >>");
        // value() gives empty bytes past the end of the list, so a test that cares only for
        // geometry can pass no contents.
        objects.append(PDFTestFiles::streamObject({}, contents.value(i)));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) + " >>";
    return PDFTestFiles::handMadePDF(objects);
}

TEST(PDFView, GeometryFollowsThePagesRotationAndTheZoom)
{
    const QList<QByteArray> entries{
        "/MediaBox [0 0 612 792] /Rotate 90", "/MediaBox [0 0 612 792]", "/MediaBox [10 20 110 220] /Rotate 180",
        "/MediaBox [10 20 110 220] /Rotate 270", "/MediaBox [10 20 110 220] /Rotate -90",
    };
    ViewTestDisplay display(pdfOfPages(entries, {}));
    ASSERT_TRUE(display.readable());
    const struct {
        int page;
        float zoom;
        // The bounds times the zoom: 792 × 612 at zoom 2 gives 1584 × 1224.
        QSize frame;
        // The box's size in page units, with width and height exchanged for a quarter turn.
        QSizeF bounds;
        // The page's rotation taken from a full turn: /Rotate 90 gives 270, and both 270 and -90
        // give 90.
        int rotation;
        // The corner of the box, in page space, where the turned bounds begin. For the box from
        // (10, 20) to (110, 220) that is the upper right corner at 180 and the upper left at 270.
        QPointF origin;
        QPointF bottomLeftAt; // where the box's lower-left corner shows, in the view's pixels
    } cases[] = {
        {0, 2, {1584, 1224}, {792, 612}, 270, {612, 0}, {0, 0}},
        {1, 1, {612, 792}, {612, 792}, 0, {0, 0}, {0, 792}},
        {2, 1, {100, 200}, {100, 200}, 180, {110, 220}, {100, 0}},
        {3, 0.5, {100, 50}, {200, 100}, 90, {10, 220}, {100, 50}},
        {4, 0.5, {100, 50}, {200, 100}, 90, {10, 220}, {100, 50}},
    };
    for (const auto& c : cases) {
        // A new view for each case, so that no zoom or page is carried over from the one before.
        PDFView view(&display);
        view.zoomTo(c.zoom);
        view.drawPage(display.page(c.page));
        EXPECT_EQ(view.size(), c.frame) << c.page;
        EXPECT_EQ(view.boundsSize(), c.bounds) << c.page;
        EXPECT_EQ(view.boundsRotation(), c.rotation) << c.page;
        EXPECT_EQ(view.boundsOrigin(), c.origin) << c.page;
        const QRectF box = display.page(c.page)->displayBox();
        // QRectF takes y as growing downwards, so its bottomLeft() is the upper left corner in
        // page space: (10, 220) for the box at (10, 20). Taking off the height gives the corner
        // that is meant.
        EXPECT_EQ(view.pageTransform().map(box.bottomLeft() - QPointF(0, box.height())), c.bottomLeftAt) << c.page;
        EXPECT_EQ(view.pageTransform().mapRect(box), QRectF(QPointF(0, 0), QSizeF(c.frame))) << c.page;
    }
}

TEST(PDFView, ShowingTheSamePageAgainDoesNothing)
{
    ViewTestDisplay display(pdfOfPages({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792]", "/MediaBox [0 0 300 400]"}, {}));
    PDFView view(&display);
    view.drawPage(display.page(0));
    EXPECT_EQ(view.size(), QSize(612, 792));
    // Makes the cache valid, so that its state can show whether the next call did anything: a real
    // change of page makes it invalid, as the step after this one checks.
    view.refreshCache();
    view.drawPage(display.page(0));
    EXPECT_TRUE(view.cacheIsValid());
    // Another page of the same box: only redrawn.
    view.drawPage(display.page(1));
    EXPECT_FALSE(view.cacheIsValid());
    EXPECT_EQ(view.size(), QSize(612, 792));
    view.drawPage(display.page(2));
    EXPECT_EQ(view.size(), QSize(300, 400));
}

TEST(PDFView, DrawsGreyWithoutAPageAndThePageWhite)
{
    // The content fills the box with blue, yet white is expected below: the pixel shows the view's
    // own page ground and not the fill.
    ViewTestDisplay display(pdfOfPages({"/MediaBox [0 0 60 40]"}, {"0 0 1 rg 0 0 60 40 re f"}));
    PDFView view(&display);
    // Without a page nothing gives the view a size.
    view.resize(60, 40);
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 20), QColor(128, 128, 128));
    view.drawPage(display.page(0));
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 20), QColor(Qt::white));
    // Brings back the grey although the view still has its page.
    view.setCanDraw(false);
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 20), QColor(128, 128, 128));
}

TEST(PDFView, CorruptContentIsAnErrorOfThePagesDrawing)
{
    // The first page's content breaks off inside an inline image, with no EI to end it. The second
    // is well formed and shows that the error of one page does not stay for the next.
    ViewTestDisplay display(pdfOfPages({"/MediaBox [0 0 60 40]", "/MediaBox [0 0 60 40]"}, {"q BI /W 1 /H 1 ID \x01", "q 1 w Q"}));
    PDFView view(&display);
    view.drawPage(display.page(0));
    view.refreshCache();
    EXPECT_EQ(view.drawingError().localizedDescription(), QStringLiteral("PDF Page Corrupt"));
    view.drawPage(display.page(1));
    view.refreshCache();
    EXPECT_TRUE(view.drawingError().isNull());
}

// A one-page file whose page lays hold two lines by hand: "Hello world" (characters 0 to 10) at
// page y 700 and "Second line" (11 to 21) at y 680, characters 10 apart from x 72.
class ViewWithText : public ::testing::Test {
protected:
    // The page's content holds no text, so the two lines added here are all there is to select.
    // The second starts at 11, right after the eleven characters of the first; ranges that cross
    // the lines rely on this.
    void SetUp() override
    {
        ASSERT_TRUE(display.readable());
        view.drawPage(display.page(0));
        view.show();
        lays = view.readLaysForPage(display.page(0));
        ASSERT_NE(lays, nullptr);
        addLine("Hello world", 0, 700);
        addLine("Second line", 11, 680);
    }
    // Character i starts at x 72 + 10i. The line's frame is fixed at 110 wide, from y - 2 to y +
    // 10, so it fits texts of eleven characters.
    void addLine(const QByteArray& text, qsizetype location, double y)
    {
        Ref<PDFSimpleLay> lay = makeRef<PDFSimpleLay>(QTransform::fromTranslate(72, y), QRectF(0, -2, 0, 12));
        lay->setCharacterLocation(location);
        for (qsizetype i = 0; i < text.size(); ++i)
            lay->addCharacter(uchar(text[i]), uchar(text[i]), double(i) * 10, 8);
        Ref<PDFLineOfLays> line = makeRef<PDFLineOfLays>(location);
        line->addLay(lay);
        line->setFrame(QRectF(72, y - 2, 110, 12));
        lays->addLine(line);
    }
    // The view's pixel of a page point (the page is not rotated, zoom 1).
    static QPointF at(double x, double y) { return {x, 792 - y}; }
    // A press (of the given kind) and its release, delivered as the program receives them: the
    // release waits in the queue for the tracking loop that the press starts.
    void click(QPointF where, ulong time, Qt::KeyboardModifiers modifiers = {}, QEvent::Type type = QEvent::MouseButtonPress)
    {
        // On the heap because postEvent takes ownership. It must be queued before the press is
        // sent: the press does not return until its tracking loop has seen a release.
        auto* release = new QMouseEvent(QEvent::MouseButtonRelease, where, view.mapToGlobal(where), Qt::LeftButton, Qt::NoButton, modifiers);
        release->setTimestamp(time + 1);
        QCoreApplication::postEvent(&view, release);
        QMouseEvent press(type, where, view.mapToGlobal(where), Qt::LeftButton, Qt::LeftButton, modifiers);
        // Events made by hand carry no time of their own, and the view tells repeated clicks from
        // single ones by time.
        press.setTimestamp(time);
        QCoreApplication::sendEvent(&view, &press);
        // Delivers a release that no tracking loop took, so that it cannot end the tracking of the
        // next click.
        QCoreApplication::processEvents();
    }

    ViewTestDisplay display{pdfOfPages({"/MediaBox [0 0 612 792]"}, {"BT ET"})};
    // Declared after the display it is built from, and so destroyed before it.
    PDFView view{&display};
    PDFPageLays* lays = nullptr;
};

TEST_F(ViewWithText, ClickCountsSetTheSelectionMode)
{
    // x 95 lies 23 past the line's start, which is character 2 at 10 per character.
    click(at(95, 703), 1000);
    EXPECT_EQ(lays->selectionMode(), 1);
    EXPECT_EQ(lays->selectionRange(), NSMakeRange(2, 0));
    click(at(95, 703), 1100, {}, QEvent::MouseButtonDblClick);
    EXPECT_EQ(lays->selectionMode(), 2);
    EXPECT_EQ(lays->selectionRange(), NSMakeRange(2, 1));
    // Three more quick presses make five in a row; the mode stops at 3.
    click(at(95, 703), 1200);
    click(at(95, 703), 1300);
    click(at(95, 703), 1400);
    EXPECT_EQ(lays->selectionMode(), 3);
    // Long after: a single click again.
    click(at(95, 703), 60000);
    EXPECT_EQ(lays->selectionMode(), 1);
}

// The selection 10 to 15 is extended from whichever end lies farther from the click. Character 12
// is 3 from the end and 2 from the start, so 15 stays fixed and the result is 12 to 15. Character
// 20 is farther from 10, which gives 10 to 20. Without a modifier the old selection is dropped.
TEST_F(ViewWithText, ShiftAndOptionClicksExtendFromTheFarEnd)
{
    const struct {
        QPointF where;
        Qt::KeyboardModifiers modifiers;
        NSRange selection;
    } cases[] = {
        {at(82, 684), Qt::ShiftModifier, {12, 3}},  // character 12: anchored at 15
        {at(164, 684), Qt::ShiftModifier, {10, 10}}, // character 20: anchored at 10
        {at(164, 684), Qt::AltModifier, {10, 10}},
        {at(82, 684), Qt::NoModifier, {12, 0}},
    };
    ulong time = 1000;
    for (const auto& c : cases) {
        lays->setSelectionRange({10, 5});
        // Ten seconds between the clicks keep them from counting as double clicks.
        click(c.where, time += 10000, c.modifiers);
        EXPECT_EQ(lays->selectionRange(), c.selection) << c.where.x() << " " << int(c.modifiers);
    }
}

TEST_F(ViewWithText, DraggingSelectsAcrossLinesAndCopiesThem)
{
    const QPointF from = at(72, 703), to = at(300, 684);
    // Queued beforehand because mousePress returns only when the drag is over; the timer fires
    // inside the tracking loop.
    QTimer::singleShot(0, &view, [this, to] {
        QTest::mouseMove(&view, to.toPoint());
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to.toPoint());
    });
    QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
    // The drag ends right of the second line's last character, so all 22 are selected. The line
    // ends in the copied text are added to them and have no places in the range.
    EXPECT_EQ(lays->selectionRange(), NSMakeRange(0, 22));
    EXPECT_EQ(view.selectedString(), QStringLiteral("Hello world\nSecond line\n"));
    // A pasteboard of its own leaves the user's clipboard alone.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(view.writeSelectionToPasteboard(pasteboard));
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("Hello world\nSecond line\n"));
    EXPECT_TRUE(pasteboard.dataForType(Pasteboard::RTFType).startsWith("{\\rtf1"));
    EXPECT_EQ(view.validRequestorForSendType(Pasteboard::StringType, {}), &view);
    // The view can supply text but takes none back, so a request that names a return type is
    // refused.
    EXPECT_EQ(view.validRequestorForSendType(Pasteboard::StringType, Pasteboard::StringType), nullptr);
}

TEST_F(ViewWithText, CopyingNothingLeavesThePasteboardAndAnswersNo)
{
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({Pasteboard::StringType});
    pasteboard.setString(QStringLiteral("before"), Pasteboard::StringType);
    // Nothing is selected in two ways: no location at all, and an insertion point of length 0. In
    // both, the old contents must survive, so the pasteboard may not be cleared before the
    // selection is checked.
    for (const NSRange selection : {NSRange{NSNotFound, 0}, NSRange{3, 0}}) {
        lays->setSelectionRange(selection);
        EXPECT_FALSE(view.writeSelectionToPasteboard(pasteboard));
        EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("before"));
        EXPECT_EQ(view.validRequestorForSendType(Pasteboard::RTFType, {}), nullptr);
    }
    view.selectAll();
    EXPECT_EQ(lays->selectionRange(), NSMakeRange(0, 22));
}

TEST_F(ViewWithText, CursorIsTheIBeamOverLines)
{
    // The first line's frame spans x 72 to 182 and y 698 to 710, the second's y 678 to 690. The
    // point at x 400 is level with the first line but beyond its right end.
    EXPECT_EQ(view.cursorShapeAt(at(100, 703)), Qt::IBeamCursor);
    EXPECT_EQ(view.cursorShapeAt(at(100, 682)), Qt::IBeamCursor);
    EXPECT_EQ(view.cursorShapeAt(at(100, 500)), Qt::ArrowCursor);
    EXPECT_EQ(view.cursorShapeAt(at(400, 703)), Qt::ArrowCursor);
    QTest::mouseMove(&view, at(100, 703).toPoint());
    EXPECT_EQ(view.cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(&view, at(100, 500).toPoint());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ViewWithText, TabTogglesLinksAndOtherKeysGoOn)
{
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_TRUE(view.drawLinks());
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_FALSE(view.drawLinks());
    // Sent directly, not through QTest, so that the event can be examined afterwards: left
    // unaccepted, it can go on to the parent.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&view, &key);
    EXPECT_FALSE(key.isAccepted());
    view.saveAsRTF();
    view.saveAsASCII();
    EXPECT_EQ(display.saves, (QStringList{QStringLiteral("RTF/rtf"), QStringLiteral("ASCII/")}));
}

TEST_F(ViewWithText, TheSelectionIsDrawnOverThePage)
{
    // Over character 2, inside the selection of 0 to 4; x 150 is over character 7, outside it.
    const QPoint inside = at(95, 703).toPoint();
    EXPECT_EQ(view.grab().toImage().pixelColor(inside), QColor(Qt::white));
    lays->setSelectionRange({0, 5});
    EXPECT_NE(view.grab().toImage().pixelColor(inside), QColor(Qt::white));
    // Outside the selected characters the page stays white.
    EXPECT_EQ(view.grab().toImage().pixelColor(at(150, 703).toPoint()), QColor(Qt::white));
}

} // namespace
