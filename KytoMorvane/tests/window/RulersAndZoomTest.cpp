// Rulers and zoom of a document window: the zoom limits, the Command-wheel zoom and its margin
// floor, the zoom pop-up's items (with the zooms typed lately), typed zooms and what is
// remembered of them, Command-click back to the previous zoom, and the corner square that exists
// only with the rulers.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "AppKit/Window.h"
#include "window/KMRulerView.h"
#include "window/KMZoomControl.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ZoomWindow {
    ZoomWindow()
    {
        KFPreferenceWrapper::sharedPreferenceWrapper().setObject(QVariant(), QStringLiteral("CustomZooms"));
        document = makeRef<KMMorvaneDocument>();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        controller->window()->resize(640, 480);
        controller->showWindow();
    }
    ZoomScrollView* scroll() const { return dynamic_cast<ZoomScrollView*>(controller->graphicView()->enclosingScrollView()); }
    KMZoomControl* zoom() const { return controller->zoomControl(); }
    double shown() const { return controller->graphicView()->zoomLevel(); }
    void type(const QString& text) const
    {
        zoom()->lineEdit()->setText(text);
        QTest::keyClick(zoom()->lineEdit(), Qt::Key_Return);
    }
    QVariantList recents() const { return KFPreferenceWrapper::sharedPreferenceWrapper().arrayForKey(QStringLiteral("CustomZooms")); }

    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
};

const QString kCustom = QStringLiteral("Custom\u2026");
const QString kFit = QStringLiteral("Fit in Window");

} // namespace

TEST(RulersAndZoom, ZoomStepsStopAtTheLimits)
{
    ZoomWindow w;
    const struct {
        double from;
        bool in;
        double to;
    } cases[] = {{5.0, true, 8.0}, {0.06, false, 0.05}, {1.0, true, 2.0}};
    for (const auto& step : cases) {
        w.scroll()->setZoom(step.from);
        step.in ? w.scroll()->zoomIn() : w.scroll()->zoomOut();
        EXPECT_DOUBLE_EQ(w.shown(), step.to) << step.from;
    }
}

TEST(RulersAndZoom, CommandWheelZoomsOutNoFurtherThanTheDrawingWithItsMargin)
{
    const QRectF drawing(100, 100, 200, 100);
    // Wheel degrees: 30 doubles or halves the zoom.
    EXPECT_DOUBLE_EQ(*ZoomScrollView::zoomForWheel(30, 1.0, drawing, QRectF(0, 0, 400, 300)), 2.0);
    // Out from 2 by a lot: the floor is the zoom at which the drawing grown by a tenth on every
    // side (240 × 120 points) fills the visible area along its tighter side.
    const std::optional<double> floored = ZoomScrollView::zoomForWheel(-120, 2.0, drawing, QRectF(150, 120, 200, 150));
    ASSERT_TRUE(floored);
    EXPECT_DOUBLE_EQ(*floored, std::min(200 * 2.0 / 240, 150 * 2.0 / 120));
    EXPECT_FALSE(ZoomScrollView::zoomForWheel(-30, 1.0, drawing, QRectF(0, 0, 400, 300)))
        << "everything already shows with its margin";
    EXPECT_TRUE(ZoomScrollView::zoomForWheel(30, 1.0, drawing, QRectF(0, 0, 400, 300))) << "zooming in is never floored";

    // Through the window: Command with the wheel zooms, the wheel alone scrolls.
    ZoomWindow w;
    w.scroll()->setZoom(1.0);
    QWheelEvent wheel(QPointF(50, 50), w.scroll()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.scroll()->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(w.shown(), 2.0);
    QWheelEvent plain(QPointF(50, 50), w.scroll()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.scroll()->viewport(), &plain);
    EXPECT_DOUBLE_EQ(w.shown(), 2.0);
}

TEST(RulersAndZoom, ThePopUpListsTheFactorsTheCurrentZoomAndTheRecentTypedZooms)
{
    ZoomWindow w;
    const QStringList tail{kCustom, QString(), kFit};
    w.scroll()->setZoom(1.5);
    EXPECT_EQ(w.zoom()->itemTitles(),
              (QStringList{QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("150%"),
                           QStringLiteral("200%"), QStringLiteral("400%"), QStringLiteral("800%")} + tail));
    w.scroll()->setZoom(3.0);
    EXPECT_FALSE(w.zoom()->itemTitles().contains(QStringLiteral("150%")));
    EXPECT_TRUE(w.zoom()->itemTitles().contains(QStringLiteral("300%")));
    w.type(QStringLiteral("150"));
    w.scroll()->setZoom(3.0);
    EXPECT_TRUE(w.zoom()->itemTitles().contains(QStringLiteral("150%"))) << "a typed zoom stays offered";

    EXPECT_EQ(KMZoomControl::stringForZoom(1.0 / 3), QStringLiteral("33.3%"));
    EXPECT_EQ(KMZoomControl::stringForZoom(0.5), QStringLiteral("50%"));
    EXPECT_EQ(KMZoomControl::stringForZoom(1.0 / 3 + 0.01 / 64), QStringLiteral("33.3%"));
}

TEST(RulersAndZoom, TypedZoomsAreClampedAndTheLastThreeRemembered)
{
    ZoomWindow w;
    w.type(QStringLiteral("1000"));
    EXPECT_DOUBLE_EQ(w.shown(), 8.0);
    EXPECT_EQ(w.recents(), (QVariantList{8.0})) << "remembered as the zoom it gave";
    w.type(QStringLiteral("junk"));
    w.type(QStringLiteral("-20"));
    EXPECT_EQ(w.recents(), (QVariantList{8.0})) << "what is no zoom is not remembered";
    for (const char* typed : {"30", "40", "60", "70"})
        w.type(QString::fromLatin1(typed));
    EXPECT_EQ(w.recents(), (QVariantList{0.4, 0.6, 0.7}));
    // Choosing a listed factor moves it to the end only when it is already remembered.
    w.zoom()->activated(w.zoom()->findData(0.4));
    EXPECT_EQ(w.recents(), (QVariantList{0.6, 0.7, 0.4}));
    w.zoom()->activated(w.zoom()->findData(2.0));
    EXPECT_EQ(w.recents(), (QVariantList{0.6, 0.7, 0.4}));
}

TEST(RulersAndZoom, CommandClickReturnsToThePreviousZoomAndTwiceTogglesBack)
{
    ZoomWindow w;
    w.scroll()->setZoom(1.0);
    w.scroll()->setZoom(2.0);
    QTest::mouseClick(w.zoom(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(w.shown(), 1.0);
    QTest::mouseClick(w.zoom(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(w.shown(), 2.0);
    // Option-click opens the typed zoom with the number selected.
    QTest::mouseClick(w.zoom(), Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
    EXPECT_EQ(w.zoom()->lineEdit()->selectedText(), QStringLiteral("200"));
}

TEST(RulersAndZoom, TheCornerViewIsInTheScrollViewOnlyWithRulers)
{
    ZoomWindow w;
    EXPECT_EQ(w.scroll()->cornerView(), nullptr);
    w.controller->setRulersShouldBeVisible(true);
    QWidget* corner = w.scroll()->cornerView();
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->parentWidget(), w.scroll());
    EXPECT_EQ(corner->width(), int(w.scroll()->verticalRuler()->requiredThickness()));
    EXPECT_EQ(corner->toolTip(), QStringLiteral("Move Canvas Origin"));
    w.controller->setRulersShouldBeVisible(false);
    EXPECT_EQ(w.scroll()->cornerView(), nullptr);
}

namespace {

// A client at zoom 2 whose view coordinate 0 lies 10 pixels along the ruler; it keeps markers
// from going left of view coordinate 5 and records the moves it is told of.
struct DoubledClient : RulerClient {
    qreal rulerLocationForViewCoordinate(const RulerView*, qreal c) const override { return 10 + c * 2; }
    qreal viewUnitsPerRulerPixel(const RulerView*) const override { return 0.5; }
    bool rulerUsurpMouseDown(RulerView*, QMouseEvent*) override { return ++usurped, true; }
    qreal rulerWillMoveMarker(RulerView*, const RulerMarker&, qreal location) override { return std::max<qreal>(5, location); }
    void rulerDidMoveMarker(RulerView*, const RulerMarker& marker) override { moved << marker.location; }
    int usurped = 0;
    QList<qreal> moved;
};

} // namespace

// Markers stand 15 points into the scale, take no room however tall, and are dragged along the
// ruler through the client; a press beside them goes to the client as before.
TEST(RulersAndZoom, MarkersStandInTheScaleTakeNoRoomAndAreDraggedThroughTheClient)
{
    DoubledClient client;
    KMRulerView ruler(RulerView::Horizontal);
    ruler.setClient(&client);
    ruler.setReservedThicknessForAccessoryView(28);
    ruler.setReservedThicknessForMarkers(2);
    ruler.resize(400, int(ruler.requiredThickness()));
    ruler.show();
    const qreal thickness = ruler.requiredThickness();
    QImage image(9, 40, QImage::Format_ARGB32_Premultiplied); // far taller than the ruler
    image.fill(Qt::red);
    ruler.setMarkers({RulerMarker{20, image, QPointF(4, 0), true}});
    EXPECT_EQ(ruler.requiredThickness(), thickness);
    EXPECT_EQ(ruler.baselineLocation(), 28 + 2 + 15);
    EXPECT_EQ(ruler.imageRectOfMarker(ruler.markers().first()), QRectF(10 + 40 - 4, 45, 9, 40));

    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(50, 46));
    QTest::mouseMove(&ruler, QPoint(110, 46));
    EXPECT_EQ(ruler.markers().first().location, 50); // (110 - 10) / 2
    QTest::mouseMove(&ruler, QPoint(0, 46));
    EXPECT_EQ(ruler.markers().first().location, 5); // the client's limit
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(0, 46));
    EXPECT_EQ(client.moved, QList<qreal>{5});
    EXPECT_EQ(client.usurped, 0);

    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(300, 46));
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(300, 46));
    EXPECT_EQ(client.usurped, 1);
    ruler.removeMarkers();
    EXPECT_TRUE(ruler.markers().isEmpty());
}

// Choosing "Fit in Window" from the open list as a user does: the list closes on the fitted zoom's
// percentage, and opens again with the fit item marked.
TEST(RulersAndZoom, TheClosedPopUpShowsTheFittedZoomAndTheOpenOneMarksTheFitItem)
{
    ZoomWindow w;
    w.scroll()->setZoom(3.0);
    KMZoomControl* zoom = w.zoom();
    static_cast<QComboBox*>(zoom)->showPopup(); // as a click opens it
    QAbstractItemView* list = zoom->view();
    ASSERT_TRUE(list->isVisible());
    const int fit = zoom->count() - 1;
    list->setCurrentIndex(zoom->model()->index(fit, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.scroll()->fitInWindow());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(zoom->currentText(), KMZoomControl::stringForZoom(w.shown()));
    EXPECT_NE(w.shown(), 3.0);

    static_cast<QComboBox*>(zoom)->showPopup(); // as a click opens it
    EXPECT_TRUE(zoom->itemText(zoom->count() - 1).endsWith(kFit));
    EXPECT_NE(zoom->itemText(zoom->count() - 1), kFit) << "the fit item is marked while fitting";
    zoom->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(zoom->currentText(), KMZoomControl::stringForZoom(w.shown()));
}
