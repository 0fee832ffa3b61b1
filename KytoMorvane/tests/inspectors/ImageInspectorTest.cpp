// The image pane and its well: the well's percent fields, offset drags (snap, clamp, no sizes),
// fitted drawing and stored or linked drops; the pane's mixed selections, sizes given to the
// well, the log₄ scale slider and field, one image reference per document, undo names, and the
// linked-file menu whose paths reach the desktop untouched.
#include "PaneFixture.h"

#include "inspectors/ImageInspector.h"
#include "inspectors/KMOffsetImageView.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"

#include "graphics/SolidGraphic.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"

#include "AppKit/Cursor.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/NotificationCenter.h"
#include "window/MorvaneWindowController.h"
#include "AppKit/Workspace.h"
#include "Graphics/Image.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

namespace {

using ImageFixture = PaneFixture<ImageInspector>;

// A picture of one colour with exactly the given size in pixels, so the sizes expected in the
// tests follow from the arguments.
Ref<Image> bitmap(int width, int height, QColor colour = Qt::red)
{
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(colour);
    return Image::imageWithBitmap(pixels);
}

// Inspects count shapes. With images, they share one 20 by 10 reference held by the document, so
// the selection starts out uniform; without, a test can look at the first image being set. The
// undo history is emptied after settling, so set-up is no step in either case.
struct Fixture : ImageFixture {
    explicit Fixture(int count = 2, bool withImages = true) : ImageFixture(count, QStringLiteral("test.Image"))
    {
        if (withImages) {
            const Ref<ImageReference> reference = document->addImage(bitmap(20, 10));
            for (const Ref<ShapedGraphic>& shape : shapes)
                shape->setImageReference(reference);
        }
        settle();
        undo()->removeAllActions();
    }
    ImageFill* fill(int i) const { return shapes[i]->imageFill(); }
    KMOffsetImageView* well() const { return pane->offsetImageView(); }
};

// Records each offset the well reports, in order, so a test can also tell that nothing was sent.
struct RecordingTarget : KMOffsetImageViewTarget {
    void setImageOffset(QPointF offset) override { offsets.append(offset); }
    QList<QPointF> offsets;
};

// A well 120 points square: its shape area is 100 wide, so a 100-point square shape maps one to
// one and a 20-point image makes W = 120.
struct WellFixture {
    // The two fields are made before the well is given them, and the sizes are set before any drag
    // needs them. All three widgets are children of host, which deletes them, so the plain
    // pointers need no cleanup.
    WellFixture()
    {
        well = new KMOffsetImageView(&host);
        well->setFixedSize(120, 120);
        x = new KMTextField(&host);
        y = new KMTextField(&host);
        // The well takes up the first 120 points of height; the fields go below it and stay inside
        // the 200-point host.
        x->move(0, 130);
        y->move(0, 160);
        well->setFields(x, y);
        well->setTarget(&target);
        well->setImage(bitmap(20, 20));
        well->setImageSize(QSizeF(20, 20), QSizeF(100, 100));
        well->setScaleEnabled(true);
        well->setOffsetEnabled(true);
        host.resize(200, 200);
        host.show();
    }
    // Starts at the well's centre and takes the moves as distances, not positions in the well. The
    // list is cleared first, so the result holds only what this drag reported.
    QList<QPointF> drag(std::initializer_list<QPointF> moves)
    {
        target.offsets.clear();
        InspectorTestSupport::dragFrom(well, well->pixelAlignedCenter(), moves);
        return target.offsets;
    }
    QWidget host;
    KMOffsetImageView* well = nullptr;
    KMTextField* x = nullptr;
    KMTextField* y = nullptr;
    RecordingTarget target;
};

// A drop of the file at path on the well, delivered as the window system delivers one.
void dropFile(KMOffsetImageView* well, const QString& path, Qt::KeyboardModifiers modifiers)
{
    // Both events only point to the data, so it has to live until the drop has been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at = well->rect().center();
    // The enter comes first, as in a real drag, and a well that refuses it ends the helper before
    // the drop. Copy and link are both offered, so it is the modifiers that decide.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(well, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The & binds tighter than the conditional, so this reads: link if Meta is held, otherwise
    // copy.
    EXPECT_EQ(enter.dropAction(), modifiers & Qt::MetaModifier ? Qt::LinkAction : Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(well, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Lets the pane catch up with the new image before the caller looks at it.
    QCoreApplication::processEvents();
}

// Returns the full path. The file goes away with the folder, so the folder must outlive every use
// of the path.
QString savedPNG(const QTemporaryDir& folder, const QString& name, int width, int height)
{
    const QString path = folder.filePath(name);
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    pixels.save(path, "PNG");
    return path;
}

} // namespace

TEST(KMOffsetImageView, TheFieldsShowPercentsTheMixedMarkerOrNothingAndTypedValuesStayWithinBounds)
{
    WellFixture w;
    w.well->setImageOffset(QPointF(0.5, 0.5));
    EXPECT_EQ(w.x->text(), QStringLiteral("50"));
    EXPECT_EQ(w.y->text(), QStringLiteral("-50")) << "a positive y offset moves the image up";
    w.well->setIsMultiple(true);
    EXPECT_EQ(w.x->text(), QStringLiteral("--"));
    EXPECT_EQ(w.y->text(), QStringLiteral("--"));
    // The offsets are still marked as mixed here, so an empty field shows that a disabled offset
    // takes precedence over the mixed marker.
    w.well->setOffsetEnabled(false);
    EXPECT_TRUE(w.x->text().isEmpty());
    EXPECT_FALSE(w.y->isEnabled());
    w.well->setOffsetEnabled(true);
    w.well->setIsMultiple(false);

    // A typed "--" changes nothing; 150 is refused by the field; −40 in y is 0.4 up.
    ImageFixture::type(w.x, QStringLiteral("150"));
    // A refused value is not cut down to the nearest allowed one: no message is sent and the
    // offset stays at 0.5.
    EXPECT_TRUE(w.target.offsets.isEmpty());
    EXPECT_FLOAT_EQ(float(w.well->imageOffset().x()), 0.5f);
    ImageFixture::type(w.y, QStringLiteral("-40"));
    ASSERT_EQ(w.target.offsets.size(), 1);
    EXPECT_FLOAT_EQ(float(w.target.offsets.last().x()), 0.5f) << "the other coordinate stays";
    EXPECT_FLOAT_EQ(float(w.target.offsets.last().y()), 0.4f);
}

TEST(KMOffsetImageView, DragsSnapNearTheCentreScaleByHalfTheExtentAndNeverPassTheEdge)
{
    WellFixture w;
    // W is the shape's 100 plus the image's 20. An offset of 1 is half of that, 60 points, where
    // the image's near edge just meets the shape's edge: 50 + 10.
    ASSERT_DOUBLE_EQ(w.well->offsetGeometry().W, 120);
    EXPECT_TRUE(w.drag({{2, 0}, {0, -2}}).isEmpty()) << "within 3 points the image stays centred";
    const QList<QPointF> right = w.drag({{30, 0}});
    // 30 points out of 60 make 0.5, and the field shows it as 50. One move gives one message; the
    // release sends no second one.
    ASSERT_EQ(right.size(), 1);
    EXPECT_FLOAT_EQ(float(right[0].x()), 0.5f);
    EXPECT_FLOAT_EQ(float(right[0].y()), 0);
    EXPECT_EQ(w.x->text(), QStringLiteral("50"));
    // Puts the image back in the middle, so the next drag does not begin with the 0.5 left by this
    // one.
    w.well->setImageOffset({});
    const QList<QPointF> far = w.drag({{-500, 900}});
    ASSERT_EQ(far.size(), 1);
    // -500 / 60 and 900 / 60 both lie far beyond 1 and are cut to the edge. Moving down makes y
    // negative, since a positive y offset moves the image up.
    EXPECT_EQ(far[0], QPointF(-1, -1)) << "down and left, clamped";

    // Nothing moves while the offset is off.
    w.well->setOffsetEnabled(false);
    EXPECT_TRUE(w.drag({{30, 30}}).isEmpty());
}

TEST(KMOffsetImageView, WithoutScaleOrWithoutSizesTheImageIsFittedAndDragsReportNothing)
{
    WellFixture w;
    w.well->setFixedSize(100, 100);
    w.well->setImage(bitmap(400, 100));
    w.well->setScaleEnabled(false);
    const QRectF fitted = w.well->imageRect();
    // The image is scaled to a width of 92 inside the 100-point well: 92 / 400 = 0.23, and 0.23 *
    // 100 = 23.
    EXPECT_EQ(fitted.size(), QSizeF(92, 23));
    EXPECT_EQ(fitted.center(), w.well->pixelAlignedCenter());

    // The pane sends zero sizes when the selection's sizes differ.
    w.well->setScaleEnabled(true);
    w.well->setImageOffset(QPointF(0.5, -0.5));
    // A default QSizeF is Qt's invalid size, -1 by -1, not 0 by 0. The well must treat it as
    // having no sizes, which the valid flag reports.
    w.well->setImageSize(QSizeF(), QSizeF());
    EXPECT_FALSE(w.well->offsetGeometry().valid);
    // The offset of (0.5, -0.5) is still set and the scale is enabled, yet the image falls back to
    // the fitted size.
    EXPECT_EQ(w.well->imageRect().size(), QSizeF(92, 23));
    EXPECT_TRUE(w.drag({{40, 10}, {-300, 0}}).isEmpty());
    // Grabbing runs the paint code, which must cope with there being no sizes to work from.
    const QImage drawn = w.well->grab().toImage();
    EXPECT_FALSE(drawn.isNull()) << "drawing with no sizes";
}

TEST(KMOffsetImageView, OutsideTheShapeTheWellIsVeiledAndTheOpenHandFollowsThePointer)
{
    WellFixture w;
    // Without a picture, the pixels sampled below depend only on the background and the veil.
    w.well->setImage({});
    w.well->setImageSize(QSizeF(20, 20), QSizeF(100, 50)); // the miniature: 100 × 50, centred
    // At one to one, the 100 by 50 shape leaves (120 - 100) / 2 = 10 at the sides and (120 - 50) /
    // 2 = 35 above and below.
    ASSERT_EQ(w.well->shapeRect(), QRectF(10, 35, 100, 50));
    const QImage shown = w.well->grab().toImage();
    // The first point lies above the shape, whose top is at 35, the second within it and the third
    // near the well's corner. They are widget points and match image pixels at a device pixel
    // ratio of 1.
    const QColor outside = shown.pixelColor(60, 20), inside = shown.pixelColor(60, 60), corner = shown.pixelColor(6, 6);
    EXPECT_NE(outside, inside) << "veiled outside the shape";
    EXPECT_EQ(outside, corner) << "one veil over the whole clip outside the shape";
    w.well->setIsMultiple(true);
    EXPECT_EQ(w.well->grab().toImage().pixelColor(60, 20), inside) << "no veil while offsets differ";
    w.well->setIsMultiple(false);

    // The inspector windows announce pointer moves; the hand shows over a draggable image only.
    const int depth = Cursor::stackDepth();
    // The pointer is moved before the notification is posted, because the notification carries no
    // position and the well has to look the pointer up itself.
    const auto moveTo = [&w](QPoint inWell) {
        QCursor::setPos(w.well->mapToGlobal(inWell));
        NotificationCenter::defaultCenter().post(KMMouseMovedNotfication, nullptr);
    };
    moveTo(QPoint(60, 60));
    // The picture was removed above but its size is still set, and that is enough for the well to
    // show the hand.
    EXPECT_TRUE(w.well->isHandCursor());
    EXPECT_EQ(Cursor::stackDepth(), depth + 1);
    moveTo(QPoint(70, 60));
    EXPECT_EQ(Cursor::stackDepth(), depth + 1) << "pushed once";
    w.well->setOffsetEnabled(false);
    // The cursor is taken back at the next announced move, so a move is needed after turning the
    // offset off.
    moveTo(QPoint(60, 60));
    EXPECT_FALSE(w.well->isHandCursor());
    w.well->setOffsetEnabled(true);
    moveTo(QPoint(60, 60));
    moveTo(QPoint(300, 300));
    EXPECT_FALSE(w.well->isHandCursor());
    // The cursor stack is shared by the process, so it is compared with the depth at the start:
    // each push must have been matched by a pop.
    EXPECT_EQ(Cursor::stackDepth(), depth);
}

TEST(ImageInspector, ADropStoresTheImageAndAControlDropLinksTheFile)
{
    QTemporaryDir folder;
    // The name has a space, a semicolon and $( ) in it, to show that the drop takes the path as it
    // is and reads nothing into it.
    const QString path = savedPNG(folder, QStringLiteral("dropped; $(image).png"), 30, 15);
    Fixture f(2, false);
    EXPECT_TRUE(f.well()->isEnabled()) << "graphics without images still take a drop";

    dropFile(f.well(), path, Qt::NoModifier);
    ASSERT_TRUE(f.shapes[0]->image());
    EXPECT_FALSE(f.fill(0)->imageReference()->isAlias());
    // One drop on two graphics makes one reference that both fills point to, not a copy for each.
    EXPECT_EQ(f.fill(0)->imageReference(), f.fill(1)->imageReference());
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Image")));
    // A stored image has no file to name; the well only has a file name for a linked one, as the
    // second drop shows.
    EXPECT_TRUE(f.well()->imageFilename().isEmpty());

    // Another file: the document would share the stored copy of the same picture.
    const QString linked = savedPNG(folder, QStringLiteral("linked.png"), 16, 16);
    dropFile(f.well(), linked, Qt::MetaModifier);
    EXPECT_EQ(f.well()->imageFilename(), linked);
    ASSERT_TRUE(f.fill(0)->imageReference());
    EXPECT_TRUE(f.fill(0)->imageReference()->isAlias());
    EXPECT_EQ(f.fill(1)->imageReference(), f.fill(0)->imageReference());
}

TEST(ImageInspector, MixedSizingLeavesTheMatrixEmptyAndTheWellGetsSizesOnlyWhenTheyAgree)
{
    Fixture f;
    // Only the sizing and the scale are made to differ here; both graphics still have the same
    // image.
    f.fill(0)->setImageSizing(ImageInspector::Stretched);
    f.fill(0)->setImageScale(2);
    f.fill(1)->setImageSizing(ImageInspector::Tiled);
    f.settle();
    ImageInspector& pane = *f.pane;
    EXPECT_EQ(pane.imageSizingMatrix()->selectedColumn(), -1);
    EXPECT_TRUE(pane.scaleTextField()->isEnabled());
    // A scale of 2 is shown as 200 percent. The field takes the first graphic's value and has no
    // mixed marker here, unlike the matrix, which selects no column.
    EXPECT_EQ(pane.scaleTextField()->text(), QStringLiteral("200")) << "the first graphic's scale";
    // Neither sizing places the image by hand, so the well offers no offset and no scale, although
    // the pane's scale field stays enabled.
    EXPECT_FALSE(f.well()->isOffsetEnabled());
    EXPECT_FALSE(f.well()->scaleEnabled());

    // Equal sizes and settings: the well gets them, offsets and scale apply.
    for (int i = 0; i < 2; ++i) {
        f.fill(i)->setImageSizing(ImageInspector::ManualSize);
        f.fill(i)->setImageScale(1);
    }
    f.settle();
    // Both shapes are 40 by 30 and share the 20 by 10 image, so there is one pair of sizes to hand
    // over.
    EXPECT_EQ(f.well()->shapeSize(), QSizeF(40, 30));
    EXPECT_EQ(f.well()->imageSize(), QSizeF(20, 10));
    EXPECT_TRUE(f.well()->isOffsetEnabled());
    EXPECT_TRUE(f.well()->scaleEnabled());
    EXPECT_EQ(pane.imageSizingMatrix()->selectedColumn(), 0);

    // The second shape is resized against the first's 40 by 30. A difference of 0.0005 still
    // counts as equal, 0.001 does not, and a height that differs is enough by itself.
    const struct {
        QRectF bounds;
        bool zero;
    } seconds[] = {
        {QRectF(70, 10, 40.0005, 30), false}, // under the tolerance
        {QRectF(70, 10, 40.001, 30), true},
        {QRectF(70, 10, 40, 29.9), true},
    };
    for (const auto& second : seconds) {
        f.shapes[1]->setBounds(second.bounds);
        f.settle();
        // isNull is true only for 0 by 0, so this tells the zero sizes the pane sends from Qt's
        // invalid default size.
        EXPECT_EQ(f.well()->shapeSize().isNull(), second.zero) << second.bounds.width() << "×" << second.bounds.height();
        EXPECT_EQ(f.well()->imageSize().isNull(), second.zero);
    }

    // A graphic without an image beside one with: no image shown, the first's opacity.
    f.shapes[1]->setImageReference({});
    f.fill(0)->setImageOpacity(0.25f);
    f.settle();
    EXPECT_FALSE(f.well()->image());
    EXPECT_EQ(pane.opacityTextField()->text(), QStringLiteral("25"));
}

TEST(ImageInspector, TheScaleSliderIsBaseFourTheFieldIsPercentAndEachEditIsOneNamedStep)
{
    Fixture f;
    for (int i = 0; i < 2; ++i)
        f.fill(i)->setImageSizing(ImageInspector::ManualSize);
    f.settle();
    // Changing the sizing above would otherwise count as steps of its own before the slider is
    // touched.
    f.undo()->removeAllActions();
    ImageInspector& pane = *f.pane;
    QSlider* slider = pane.imageScaleSlider();

    // One whole unit on the slider is a factor of 4, so kScaleStepsPerUnit steps give 4 and as
    // many the other way give 1/4. The field shows these as 400 and 25 percent.
    const struct {
        int sliderSteps;
        float scale;
        const char* shown;
    } slides[] = {{ImageInspector::kScaleStepsPerUnit, 4, "400"}, {-ImageInspector::kScaleStepsPerUnit, 0.25f, "25"}};
    for (const auto& slide : slides) {
        // Taken anew for each edit, before the slider moves, so that expectOneStep is given the
        // state just before that one step.
        const QByteArray before = f.archive();
        slider->setValue(slide.sliderSteps);
        EXPECT_FLOAT_EQ(f.fill(0)->imageScale(), slide.scale);
        EXPECT_FLOAT_EQ(f.fill(1)->imageScale(), slide.scale);
        f.expectOneStep("Image Scale", before);
        EXPECT_EQ(pane.scaleTextField()->text(), QString::fromLatin1(slide.shown));
    }
    ImageFixture::type(pane.scaleTextField(), QStringLiteral("50"));
    EXPECT_FLOAT_EQ(f.fill(0)->imageScale(), 0.5f);
    // A scale of 0.5 is 4 to the power -0.5, so the slider stands half a unit below its middle.
    EXPECT_DOUBLE_EQ(pane.scaleSliderValue(), -0.5);
    f.undo()->removeAllActions();
    ImageFixture::type(pane.scaleTextField(), QStringLiteral("0.05"));
    EXPECT_FLOAT_EQ(f.fill(0)->imageScale(), 0.5f) << "below the field's minimum";
    // A refused value must leave no step behind, not even an empty one.
    EXPECT_FALSE(f.undo()->canUndo());

    const QByteArray beforeOpacity = f.archive();
    // The opacity slider counts in percent, so 40 becomes 0.4 in both fills.
    pane.imageOpacitySlider()->setValue(40);
    EXPECT_EQ(pane.opacityTextField()->text(), QStringLiteral("40")) << "shown at once in the field";
    EXPECT_FLOAT_EQ(f.fill(1)->imageOpacity(), 0.4f);
    f.expectOneStep("Opacity", beforeOpacity);

    const QByteArray beforeSizing = f.archive();
    QTest::mouseClick(pane.imageSizingMatrix(), Qt::LeftButton, {}, pane.imageSizingMatrix()->cellFrameWithTag(ImageInspector::Tiled).center());
    EXPECT_EQ(f.fill(0)->imageSizing(), ImageInspector::Tiled);
    f.expectOneStep("Image Drawing Change", beforeSizing);

    // The offset dragged in the well reaches every graphic as one step.
    f.fill(0)->setImageSizing(ImageInspector::ManualSize);
    f.fill(1)->setImageSizing(ImageInspector::ManualSize);
    f.settle();
    f.undo()->removeAllActions();
    const QByteArray beforeOffset = f.archive();
    // Two moves belong to one drag and must end up as one undo step, not two.
    InspectorTestSupport::dragFrom(f.well(), f.well()->pixelAlignedCenter(), {{20, 0}, {40, 0}});
    // Only the direction is checked; the exact value depends on the scale at which the well shows
    // the shape.
    EXPECT_GT(f.fill(1)->imageOffset().x(), 0);
    f.expectOneStep("Image Offset", beforeOffset);
}

TEST(ImageInspector, OneReferencePerDocumentAndRemovingNothingNamesNoUndo)
{
    Fixture f(2, false);
    Ref<GraphDocument> other = makeRef<GraphDocument>();
    // There must be a canvas to put the shape on, and first() below relies on it.
    if (other->models().isEmpty())
        other->addModel();
    Ref<ShapedGraphic> elsewhere = Graphic::create<ShapedGraphic>();
    elsewhere->setBounds(QRectF(0, 0, 50, 50));
    other->models().first()->insertGraphic(elsewhere, 0, nullptr);
    // The graphic of the other document stands between the two of this one, so sharing a reference
    // cannot depend on graphics of the same document being neighbours.
    f.inspect({f.shapes[0].get(), elsewhere.get(), f.shapes[1].get()});

    f.pane->removeImageAction();
    EXPECT_FALSE(f.undo()->canUndo()) << "no graphic had an image";

    const qsizetype kept = f.document->imageReferences().size();
    // The empty name and false ask for a stored image; the menu test passes a path and true to get
    // a linked one.
    f.pane->_setImage(bitmap(8, 8, Qt::green), QString(), false);
    // Two graphics but one new reference. The other document, which had none, gets a reference of
    // its own instead of pointing into this one.
    EXPECT_EQ(f.document->imageReferences().size(), kept + 1);
    EXPECT_EQ(other->imageReferences().size(), 1);
    EXPECT_EQ(f.fill(0)->imageReference(), f.fill(1)->imageReference());
    EXPECT_EQ(elsewhere->imageFill()->imageReference(), other->imageReferences().first().get());
    // Each document has its own undo manager, so the one action has to be named in both.
    EXPECT_EQ(other->undoManager()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Image")));

    // Empties the history, so the name checked below can only come from the removal.
    f.undo()->removeAllActions();
    f.pane->removeImageAction();
    EXPECT_FALSE(f.shapes[0]->image());
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Clear Image")));
}

TEST(ImageInspector, TheLinkedFileMenuNamesItsApplicationAndHandsThePathOverUntouched)
{
    QTemporaryDir folder;
    const QString path = savedPNG(folder, QStringLiteral("a b; rm -rf ~ $(x).png"), 10, 10);
    Fixture f(1, false);
    // The workspace is shared by the process, and the handlers set here hold references to local
    // variables. They are all replaced by empty ones before the test ends.
    Workspace& workspace = Workspace::sharedWorkspace();
    QStringList opened, revealed;
    workspace.setOpenHandler([&opened](const QString& p) { opened.append(p); return true; });
    workspace.setRevealHandler([&revealed](const QString& p) { revealed.append(p); return true; });
    // The lookup handler reads this variable each time it is called, so changing it later changes
    // the answer without a new handler.
    QString lookup = QStringLiteral("org.example.Viewer.desktop");
    workspace.setApplicationLookup([&lookup](const QString&) { return lookup; });

    ImageInspector& pane = *f.pane;
    // The items' visibility and titles are worked out in this call, so it is repeated after each
    // change that should show in the menu.
    pane.menuNeedsUpdate();
    EXPECT_FALSE(pane.openImageMenuItem()->isVisible()) << "no linked image";
    f.pane->_setImage(Image::imageWithContentsOfFile(path), path, true);
    f.settle();
    pane.menuNeedsUpdate();
    EXPECT_TRUE(pane.openImageMenuItem()->isVisible());
    EXPECT_TRUE(pane.embedImageMenuItem()->isVisible());
    // The title is the desktop file's name without its ".desktop" ending.
    EXPECT_EQ(pane.openImageMenuItem()->text(), QStringLiteral("Open in org.example.Viewer"));
    pane.openImageMenuItem()->trigger();
    pane.revealImageMenuItem()->trigger();
    // The handlers record the path in place of starting anything. Each list must hold exactly one
    // entry, with nothing quoted or escaped in the file name.
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(revealed, QStringList{path});

    lookup.clear(); // no application known: the linked items go
    pane.menuNeedsUpdate();
    EXPECT_FALSE(pane.revealImageMenuItem()->isVisible());

    f.undo()->removeAllActions();
    pane.embedImageMenuItem()->trigger();
    // Embedding turns the link into a stored image, so the reference is no longer an alias.
    EXPECT_FALSE(f.fill(0)->imageReference()->isAlias());
    workspace.setOpenHandler({});
    workspace.setRevealHandler({});
    workspace.setApplicationLookup({});
}

TEST(ImageInspector, SetImageRunsTheOpenPanelAndItsChoiceStoresOrLinks)
{
    QTemporaryDir folder;
    const QString path = savedPNG(folder, QStringLiteral("chosen.png"), 12, 6);
    Fixture f(1, false);
    bool cancel = true;
    // Stands in for the file dialog. It reads cancel at each call, so the same handler first
    // answers with no choice and then with the file; the true in Choice asks for a link.
    ImageInspector::setOpenPanel([&](QWidget*, QWidget* accessory) -> std::optional<ImageInspector::Choice> {
        EXPECT_EQ(accessory->objectName(), QStringLiteral("PlaceImage"));
        if (cancel)
            return std::nullopt;
        return ImageInspector::Choice{path, true};
    });
    f.pane->addImageAction();
    EXPECT_FALSE(f.shapes[0]->image()) << "cancelled";
    cancel = false;
    f.pane->addImageAction();
    ASSERT_TRUE(f.shapes[0]->image());
    EXPECT_TRUE(f.fill(0)->imageReference()->isAlias());
    // The size matches the 12 by 6 file, which shows that the chosen file was read.
    EXPECT_EQ(f.shapes[0]->image()->size(), QSizeF(12, 6));
    // The panel is set for the whole class and refers to this test's variables, so it is cleared
    // before they go.
    ImageInspector::setOpenPanel({});
}

TEST(ImageInspector, ThePaneIsInTheApplicationsListAndShowsInTheStyleWindow)
{
    // Here the pane comes from the application's own list instead of a fixture, so this fails if
    // its entry is missing there.
    auto* pane = InspectorTestSupport::showPaneFromInspectorList<ImageInspector>(QStringLiteral("com.morvane.KytoMorvane.ImageInspector"));
    ASSERT_NE(pane, nullptr);
    // The group is the window a pane is shown in, so this pins the pane to the Style window and
    // not merely to the list.
    EXPECT_EQ(KIInspectorRegistry::sharedInspector().groupOfInspector(pane)->identifier(), QStringLiteral("com.morvane.KytoMorvane.Style"));
    EXPECT_TRUE(pane->offsetImageView()->isVisible());
}
