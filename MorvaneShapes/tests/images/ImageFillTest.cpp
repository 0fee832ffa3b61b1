/*
 * Tests image fills from placement arithmetic to finished pixels, along with their undo, change
 * messages and archives. A fill takes its picture from an image reference and keeps its settings
 * in the style of the graphic it is attached to, so the helper attaches the graphic before it sets
 * anything. The geometry functions are checked directly with numbers; drawing goes through a
 * painter-backed view into a QImage, whose pixels are then compared. When a reference reports a
 * change, the fill passes it on to the graphic, which records it in a list that tests clear first.
 */
#include "CanvasTestSupport.h"
#include "ImageTestSupport.h"
#include "PaintTestSupport.h"

#include "images/ImageFill.h"
#include "styles/ImageFillStyleElement.h"

#include "AppKit/BezierPath.h"
#include "Graphics/PDFImageRep.h"

#include <QDir>

#include <thread>
#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace ImageTestSupport;
using namespace PaintTest;
using namespace StyleTest;

namespace ImageFillTest {

// A solid graphic with an elliptical outline that can be mirrored.
class OvalGraphic : public SolidStyleGraphic, public ImageFillHost {
public:
    // The outline is rebuilt from the current bounds on every call. The returned pointer leads
    // into this object, so it lasts as long as the graphic, and the next call overwrites what it
    // points to.
    BezierPath* solidPath() override
    {
        m_outline = BezierPath::bezierPathWithOvalInRect(bounds());
        return &m_outline;
    }
    // Mirrors left to right about x = 0; y is left alone.
    QTransform flippednessTransform() const override { return QTransform::fromScale(mirrored ? -1 : 1, 1); }
    bool mirrored = false;

private:
    BezierPath m_outline;
};

// One graphic on its own canvas, with a fill and an image reference connected to it. Members are
// released in reverse order, so the fill's handle goes first and the canvas last.
struct FillOnCanvas {
    CanvasFixture canvas;
    Ref<SolidStyleGraphic> graphic;
    Ref<ImageReference> reference = makeRef<ImageReference>();
    Ref<ImageFill> fill = makeRef<ImageFill>();

    explicit FillOnCanvas(const QRectF& bounds, Ref<SolidStyleGraphic> g = solid()) : graphic(std::move(g))
    {
        canvas.canvas->addGraphicToLayerIndex(graphic, 0);
        graphic->reallySetBounds(bounds);
        fill->setSolidGraphic(graphic.get());
        fill->setImageReference(reference);
        // This has to follow setSolidGraphic: a fill without a graphic has no style element to put
        // defaults into, and the call would do nothing.
        fill->initDefaults();
    }
    // With a null wrapper the picture is read from the path.
    void show(const char* file) { reference->setFromFileWrapper(nullptr, fixturePath(file)); }
    void show(const Ref<Image>& image) { reference->setImage(image); }
    // The fill drawn at 1 pixel a point into a white canvas of size (canvas coordinates from 0).
    QImage render(const QSize& size, double scale = 1.0, bool printing = true)
    {
        // The result is measured in device pixels: a size of 200 × 100 at scale 4 gives an 800 ×
        // 400 image.
        QImage image(QSize(int(size.width() * scale), int(size.height() * scale)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        // The view gets the same factor the painter was scaled by. The two must agree, because the
        // fill works out device-pixel sizes from the view's scale.
        PainterView view(&painter, scale);
        view.printing = printing;
        fill->drawInView(&view);
        return image;
    }
};

} // namespace ImageFillTest

using namespace ImageFillTest;

TEST(ImageFillPlacement, ManualOffsetsPlaceTheImageAroundTheBounds)
{
    const QRectF bounds(0, 0, 100, 50);
    // Offset 0 centres the image: (100 - 40) / 2 = 30 and (50 - 20) / 2 = 15. An offset of 1 moves
    // it by half the sum of both sizes, just clear of the bounds: 30 + 70 = 100 across, 15 - 35 =
    // -20 down. Positive y therefore moves the image up, towards smaller y.
    const struct {
        QPointF offset;
        QPointF origin;
    } cases[] = {
        {{0, 0}, {30, 15}}, {{1, 0}, {100, 15}}, {{0, 1}, {30, -20}}, {{-1, -1}, {-40, 50}},
    };
    for (const auto& c : cases) {
        // Folds the offset into one number that differs for each case: 0, 10, 1 and -11.
        SCOPED_TRACE(c.offset.x() * 10 + c.offset.y());
        EXPECT_EQ(ImageFill::manualOrigin(bounds, QSizeF(40, 20), c.offset), c.origin);

        FillOnCanvas f(bounds);
        f.show("photo.png");
        f.fill->setImageSizing(ImageFillStyleElement::ManualSizing);
        f.fill->setImageOffset(c.offset);
        // A view without a painter will do here, since the fill is asked for its transform and
        // draws nothing.
        PainterView printing(nullptr, 1.0);
        printing.printing = true;
        // The image's own origin, sent through the fill's transform, must land where the static
        // function put it.
        EXPECT_EQ(f.fill->imageTransformForView(&printing).map(QPointF(0, 0)), c.origin);
    }
    // Drawn where placed: the photo's quarters at 30, 15.
    FillOnCanvas f(bounds);
    f.show("photo.png");
    f.fill->setImageSizing(ImageFillStyleElement::ManualSizing);
    // At scale 1 one image pixel covers one canvas pixel, so the colours must match with no
    // tolerance.
    expectPhotoPixels(f.render(QSize(100, 50)), 0, QPoint(30, 15));
}

TEST(ImageFillPlacement, ScalesNearOneKeepTheNaturalSize)
{
    const QSizeF natural(40, 20);
    // Half a percent either way counts as 1 and gives exactly the natural size, while 1.02 is
    // applied: 40 × 1.02 = 40.8 and 20 × 1.02 = 20.4. The comparison needs a small tolerance
    // because 1.02 has no exact float value.
    const struct {
        float scale;
        QSizeF size;
    } cases[] = {{1.005f, natural}, {0.995f, natural}, {1.0f, natural}, {0.5f, {20, 10}}, {1.02f, {40.8, 20.4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const QSizeF size = ImageFill::scaledImageSize(natural, c.scale);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-5);
        EXPECT_NEAR(size.height(), c.size.height(), 1e-5);
    }
    // Halves go to the even neighbour: 30.5 to 30, 14.5 to 14, 31.5 to 32 and -0.5 to 0.
    EXPECT_EQ(ImageFill::wholePoints({30.5, 14.5}), QPointF(30, 14));
    EXPECT_EQ(ImageFill::wholePoints({31.5, -0.5}), QPointF(32, 0));
}

TEST(ImageFillPlacement, TilesStartAtTheBottomLeftAndOverlap)
{
    // Tiles 20 wide advance by 19.39, so neighbours share 0.61 points. Two columns would reach
    // 39.39, short of 50; the third starts at 38.78 and ends at 58.78, past the edge.
    const ImageFill::TileGrid grid = ImageFill::tileGrid(QRectF(0, 0, 50, 50), QSizeF(20, 20), 1.0);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_NEAR(grid.tile(1, 0).x() - grid.tile(0, 0).x(), 19.39, 1e-9);
    // Row 0 lies at the bottom, at y = 50 - 20 = 30. Higher rows go up, so the next starts at
    // 10.61.
    EXPECT_EQ(grid.tile(0, 0), QRectF(0, 30, 20, 20));
    EXPECT_NEAR(grid.tile(0, 1).y(), 30 - 19.39, 1e-9);

    // The last argument is the view's scale. A 1-point tile at scale 2 is exactly 2 device pixels
    // and is kept; a tile of 0.1 at scale 1 is raised to 2 points.
    const ImageFill::TileGrid fine = ImageFill::tileGrid(QRectF(0, 0, 10, 10), QSizeF(1, 1), 2.0);
    EXPECT_EQ(fine.tileSize, QSizeF(1, 1));
    const ImageFill::TileGrid tiny = ImageFill::tileGrid(QRectF(0, 0, 10, 10), QSizeF(0.1, 0.1), 1.0);
    EXPECT_EQ(tiny.tileSize, QSizeF(2, 2)) << "at least 2 device pixels";
}

// A tiny scale at a high zoom would need millions of draws: past the cap the tiles are painted
// as one pattern, and the whole area is still covered.
TEST(ImageFillDrawing, TileCountPerDrawIsCapped)
{
    FillOnCanvas f(QRectF(0, 0, 200, 100));
    f.show(bitmapImage(4, 4, Qt::red));
    f.fill->setImageSizing(ImageFillStyleElement::TiledSizing);
    // Four pixels at this scale give tiles of 0.0004 points. The minimum of 2 device pixels raises
    // them to 0.5 points at scale 4, and covering 200 × 100 points still takes at least 400 × 200
    // = 80000 of them.
    f.fill->setImageScale(0.0001f);
    const ImageFill::TileGrid grid = ImageFill::tileGrid(QRectF(0, 0, 200, 100), QSizeF(0.0004, 0.0004), 4.0);
    EXPECT_GT(grid.count(), ImageFill::kMaxTilesPerDraw);
    const QImage drawn = f.render(QSize(200, 100), 4.0);
    // Positions in the 800 × 400 device image: close to one corner, at the centre, and close to
    // the opposite corner.
    for (const QPoint at : {QPoint(2, 2), QPoint(400, 200), QPoint(797, 397)})
        EXPECT_EQ(drawn.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();
}

TEST(ImageFillChanges, AStretchedFillFollowsTheImageSizeAndAlignment)
{
    // The width grows by the image size over the stored size: 300 × 200 / 100 = 600, while the
    // height factor is 50 / 50 = 1. Alignment 0 keeps the left edge at 10; 1 keeps the centre at
    // 160, so x = 160 - 300 = -140; 2 keeps the right edge at 310, so x = 310 - 600 = -290.
    const struct {
        int columnAlignment;
        qreal x;
    } cases[] = {{0, 10}, {1, -140}, {2, -290}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columnAlignment);
        FillOnCanvas f(QRectF(10, 20, 300, 150));
        f.canvas.canvas->setColumnAlignment(c.columnAlignment);
        f.canvas.canvas->setRowAlignment(1);
        f.show(bitmapImage(200, 50));
        f.reference->setStoredSize(QSizeF(100, 50));
        // Setting up has already recorded changes; clearing them leaves just what didChange()
        // causes.
        f.graphic->changes.clear();
        f.reference->didChange();
        EXPECT_EQ(f.graphic->bounds(), QRectF(c.x, 20, 600, 150));
        EXPECT_TRUE(f.graphic->changes.contains(GraphicChangedAll));
    }
    // Without a stored size the natural size is taken; other sizings keep the bounds.
    FillOnCanvas natural(QRectF(0, 0, 300, 150));
    natural.canvas.canvas->setColumnAlignment(0);
    natural.canvas.canvas->setRowAlignment(0);
    natural.show(bitmapImage(40, 30));
    natural.reference->didChange();
    EXPECT_EQ(natural.graphic->bounds(), QRectF(0, 0, 40, 30));
    FillOnCanvas tiled(QRectF(0, 0, 300, 150));
    tiled.fill->setImageSizing(ImageFillStyleElement::TiledSizing);
    tiled.show(bitmapImage(40, 30));
    tiled.graphic->changes.clear();
    tiled.reference->didChange();
    EXPECT_EQ(tiled.graphic->bounds(), QRectF(0, 0, 300, 150));
    EXPECT_EQ(tiled.graphic->changes, QList<qint32>{GraphicChangedAll});
    // A fill listens to the reference it holds, and only to that one.
    const Ref<ImageReference> previous = tiled.reference;
    tiled.fill->setImageReference(makeRef<ImageReference>());
    tiled.graphic->changes.clear();
    previous->didChange();
    EXPECT_TRUE(tiled.graphic->changes.isEmpty());
    tiled.fill->imageReference()->didChange();
    EXPECT_EQ(tiled.graphic->changes, QList<qint32>{GraphicChangedAll});
}

TEST(ImageFillChanges, SettersAreUndoableAndIgnoreUnchangedValues)
{
    FillOnCanvas f(QRectF(0, 0, 100, 50));
    // Building the canvas and fill may leave undo actions behind. They are removed so that one
    // undo must empty the stack.
    f.canvas.undo()->removeAllActions();
    f.graphic->changes.clear();
    {
        // The step ends with this block, and it has to be closed before undo is called.
        UndoStep step(f.canvas.document.get());
        f.fill->setImageOpacity(0.5f);
        f.fill->setImageOpacity(0.5f);
    }
    // The second, equal value produced no further change message, and below a single undo takes
    // back everything.
    EXPECT_EQ(f.graphic->changes, QList<qint32>{GraphicChangedAll});
    f.canvas.undo()->undo();
    EXPECT_EQ(f.fill->imageOpacity(), 1.0f);
    EXPECT_FALSE(f.canvas.undo()->canUndo());
    f.canvas.undo()->redo();
    EXPECT_EQ(f.fill->imageOpacity(), 0.5f);

    // Without a graphic there is no element: getters read zero and setters change nothing.
    Ref<ImageFill> loose = makeRef<ImageFill>();
    loose->setImageScale(3);
    loose->initDefaults();
    EXPECT_EQ(loose->imageScale(), 0.0f);
    EXPECT_EQ(loose->imageSizing(), 0);
}

TEST(ImageFillArchive, TheGraphicDictionaryHoldsWhatDiffersFromTheDefaults)
{
    // Sizing 1, stretched, is the default and leaves no entry; 2 and 0 each have a key of their
    // own. The opacities, scales and offsets are exact in binary, so values that pass from float
    // to double compare equal without a tolerance.
    const struct {
        const char* what;
        qint32 sizing;
        float opacity;
        float scale;
        QPointF offset;
        QVariantMap expected;
    } cases[] = {
        {"defaults", 1, 1, 1, {}, {}},
        {"tiled", 2, 0.5f, 1, {}, {{"TiledImage", "YES"}, {"Opacity", 0.5}}},
        {"manual", 0, 1, 2, {0.25, -1}, {{"ManualSizeImage", "YES"}, {"Scale", 2.0}, {"Offset", "{0.25, -1}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillOnCanvas f(QRectF(0, 0, 10, 10));
        f.fill->setImageSizing(c.sizing);
        f.fill->setImageOpacity(c.opacity);
        f.fill->setImageScale(c.scale);
        f.fill->setImageOffset(c.offset);
        const QVariantMap dictionary = f.fill->propertyListRepresentation();
        EXPECT_EQ(dictionary, c.expected);
        FillOnCanvas g(QRectF(0, 0, 10, 10));
        // The receiving fill starts out tiled, so a dictionary without a sizing key has to bring
        // back the default of 1. If loading skipped missing keys, the first case would stay at 2.
        g.fill->setImageSizing(2);
        g.fill->loadPropertyListRepresentation(dictionary);
        EXPECT_EQ(g.fill->imageSizing(), c.sizing);
        EXPECT_EQ(g.fill->imageOpacity(), c.opacity);
        EXPECT_EQ(g.fill->imageScale(), c.scale);
        EXPECT_EQ(g.fill->imageOffset(), c.offset);
    }
    FillOnCanvas f(QRectF(0, 0, 10, 10));
    f.show("photo.png");
    // The full form embeds the image's own dictionary, and the file extension travels in there.
    EXPECT_EQ(f.fill->propertyListRepresentationWithFullImage().value("Image").toMap().value("Extension"), QStringLiteral("png"));
    // Damaged values are left out.
    f.fill->loadPropertyListRepresentation({{"Scale", "nan"}, {"Opacity", QVariantList{}}});
    EXPECT_EQ(f.fill->imageScale(), 1.0f);
    EXPECT_EQ(f.fill->imageOpacity(), 1.0f);
}

TEST(ImageFillStyleElement, ArchiveSimilarityAndDescription)
{
    const Ref<ImageFillStyleElement> defaults = makeRef<ImageFillStyleElement>();
    Ref<ImageFillStyleElement> scaled = makeRef<ImageFillStyleElement>();
    scaled->setImageScale(2);
    // Given a set of defaults, the element writes the entries that differ from them; given null,
    // as in the next check, it writes all four.
    EXPECT_EQ(scaled->propertyListRepresentation(nullptr, defaults.get()), (QVariantMap{{"Scale", 2.0}}));
    EXPECT_EQ(defaults->propertyListRepresentation(nullptr, nullptr).size(), 4);
    QVariantMap transfer;
    // The plain fill filter does not cover image fills, so nothing is added to the map.
    defaults->addStyle(StyleFilterFill, transfer);
    EXPECT_TRUE(transfer.isEmpty());
    defaults->addStyle(StyleFilterImageFill, transfer);
    // QVariantMap sorts its keys, so this order does not depend on the order of insertion.
    EXPECT_EQ(transfer.keys(), (QStringList{"ImageSizing", "Offset", "Opacity", "Scale"}));

    Ref<ImageFillStyleElement> loaded = makeRef<ImageFillStyleElement>();
    // The numbers come in different forms, text for the scale and an integer for the sizing;
    // loading has to accept both.
    loaded->loadPropertyListRepresentation({{"Scale", "2"}, {"Offset", "{0.5, 0.25}"}, {"ImageSizing", 2}}, nullptr);
    EXPECT_EQ(loaded->imageScale(), 2.0f);
    EXPECT_EQ(loaded->imageOffset(), QPointF(0.5, 0.25));
    EXPECT_EQ(loaded->imageSizing(), 2);
    Ref<StyleElement> copy = loaded->copy();
    EXPECT_TRUE(copy->isSimilarToStyleElement(loaded.get(), StyleFilterAll));
    EXPECT_FALSE(defaults->isSimilarToStyleElement(loaded.get(), StyleFilterImageFill));
    // Similarity is judged within the filter. These two differ in scale, offset and sizing, but
    // none of that falls under fill or stroke, so they count as similar. The same goes for an
    // element of another class in the next check.
    EXPECT_TRUE(defaults->isSimilarToStyleElement(loaded.get(), StyleFilterFill | StyleFilterStroke));
    EXPECT_TRUE(defaults->isSimilarToStyleElement(makeRef<FillStyleElement>().get(), StyleFilterFill));

    // Opacity is named even for the defaults. The words Tiled, Scaled and Offset appear for the
    // loaded element, whose sizing, scale and offset were changed.
    EXPECT_EQ(defaults->shortHumanReadableDescription(0), QStringLiteral("Image Fill:Opacity"));
    EXPECT_EQ(loaded->shortHumanReadableDescription(0), QStringLiteral("Image Fill:Tiled, Scaled, Offset, Opacity"));

    Ref<SolidStyleGraphic> g = solid();
    // The dedicated getter and the lookup by name must give the very same element, not an equal
    // copy.
    EXPECT_EQ(g->style()->imageFillStyle(), g->style()->styleNamed(ImageFillElementName));
}

// Small views draw a smoothed copy in place of the image: the preview (chit) or the quarter-size
// copy. A checkerboard of single pixels tells them apart from the image itself, whose every
// fourth pixel (all one colour) is what a 4:1 drawing without smoothing picks.
TEST(ImageFillDrawing, SmallViewsGetThePreviewOrTheQuarterCopy)
{
    FillOnCanvas f(QRectF(0, 0, 100, 100));
    QImage checkers(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < checkers.height(); ++y)
        for (int x = 0; x < checkers.width(); ++x)
            checkers.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    f.show(Image::imageWithBitmap(checkers));
    // No case sets both flags, so each small copy is tried separately; with neither, the image
    // itself is drawn at 4:1.
    const struct {
        const char* view;
        bool chits;
        bool downscaled;
        bool smoothed;
    } cases[] = {{"full", false, false, false}, {"preview", true, false, true}, {"quarter copy", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        QImage canvas(100, 100, QImage::Format_RGB32);
        // Red shows up gaps: its red and blue are 255 and 0, while the black, white and grey of
        // the image have equal red and blue.
        canvas.fill(Qt::red);
        QPainter painter(&canvas);
        PainterView view(&painter, 1.0);
        view.chits = c.chits;
        view.downscaled = c.downscaled;
        f.fill->drawInView(&view);
        painter.end();
        for (const QPoint at : {QPoint(50, 50), QPoint(20, 70)}) {
            const QColor pixel = canvas.pixelColor(at);
            EXPECT_EQ(pixel.red(), pixel.blue()) << "the image covers the canvas";
            if (c.smoothed) {
                // Half black and half white average to about 128. The allowed range of 88 to 168
                // leaves out 0 and 255, so an unsmoothed pixel cannot pass.
                EXPECT_NEAR(pixel.red(), 128, 40) << "a smoothed copy averages the pixels";
            } else {
                EXPECT_TRUE(pixel.red() == 0 || pixel.red() == 255) << pixel.red();
            }
        }
    }
    // The preview is limited to 96 points along a side; the quarter copy is 400 / 4 = 100.
    EXPECT_EQ(f.reference->chitImage()->size(), QSizeF(96, 96));
    EXPECT_EQ(f.reference->downscaledImage()->size(), QSizeF(100, 100));
}

// Cached renderings of graphics draw on worker threads: the same PDF fill drawn from several
// threads at once, with and without the small copies, draws the same picture everywhere.
TEST(ImageFillDrawing, DrawsFromSeveralThreadsAtOnce)
{
    FillOnCanvas f(QRectF(0, 0, 40, 20));
    f.show("photo.pdf");
    constexpr int kThreads = 4;
    // The list has its full size before any thread starts, and each worker assigns one slot of its
    // own, so no slot moves while another is being written.
    QList<QImage> drawn(kThreads * 2);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads * 2; ++i)
        threads.emplace_back([&f, &drawn, i] {
            // Image, painter and view belong to the thread; the fill and what it refers to are
            // shared by all of them.
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            PainterView view(&painter, 1.0);
            view.printing = true;
            view.chits = i % 2 == 1;
            f.fill->drawInView(&view);
            // Painting has to be finished before the image is handed over to the list.
            painter.end();
            drawn[i] = image;
        });
    // The results may be read only after all workers have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (const QImage& image : drawn)
        expectPhotoPixels(image, 60);
}

// The sizings, a rotated and mirrored oval, a half-transparent fill and a PDF image, drawn side by
// side and compared with the reference picture.
TEST(ImageFillDrawing, ContactSheet)
{
    QImage sheet(460, 140, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    PainterView view(&painter, 1.0);
    // Draws one cell of the sheet. Graphic and fill live for this call alone and leave just their
    // pixels behind. The setup runs after the sizing and before the drawing, so it can adjust both
    // fill and graphic.
    const auto draw = [&](const QRectF& bounds, qint32 sizing, const char* file, auto setup) {
        Ref<OvalGraphic> oval = Graphic::create<OvalGraphic>();
        FillOnCanvas f(bounds, oval);
        f.show(file);
        f.fill->setImageSizing(sizing);
        setup(*f.fill, *oval);
        f.fill->drawInView(&view);
    };
    const auto plain = [](ImageFill&, OvalGraphic&) {};
    // Cells are 80 × 50 and start 90 apart, so the fifth ends at 370 + 80 = 450 on a sheet 460
    // wide. The second row runs from y = 75 to 125.
    draw({10, 10, 80, 50}, 0, "photo.png", plain);
    draw({100, 10, 80, 50}, 1, "photo.jpg", plain);
    draw({190, 10, 80, 50}, 2, "photo.gif", plain);
    draw({280, 10, 80, 50}, 1, "photo.pdf", plain);
    draw({370, 10, 80, 50}, 1, "photo.tiff", [](ImageFill& fill, OvalGraphic&) { fill.setImageOpacity(0.4f); });
    draw({10, 75, 80, 50}, 1, "photo.bmp", [](ImageFill&, OvalGraphic& g) {
        g.mirrored = true;
        g.setRotationValueButDoNotRotate(30);
    });
    draw({100, 75, 80, 50}, 0, "photo.png", [](ImageFill& fill, OvalGraphic&) {
        fill.setImageScale(0.5f);
        fill.setImageOffset({0.5, -0.5});
    });
    draw({190, 75, 80, 50}, 2, "photo.png", [](ImageFill& fill, OvalGraphic&) { fill.setImageScale(0.5f); });
    painter.end();
    // With this variable set, the sheet is also saved to the temporary folder, so it can be looked
    // at or compared by hand. The reference picture itself is not overwritten.
    if (qEnvironmentVariableIsSet("MORVANE_SAVE_PICTURES"))
        sheet.save(QDir::temp().filePath("image-fill-sheet.png"));
    EXPECT_TRUE(TestSupport::matchesReferenceImage(sheet, TestSupport::dataPath(MORVANE_TEST_DATA, "image-fill-sheet.png"), 0.02));
}

// The real PDFs of the corpus load as image fills and draw, or give a clear error.
TEST(ImageFillDrawing, CorpusPDFsLoadOrGiveAnError)
{
    const QString corpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));
    MORVANE_REQUIRE_CORPUS(corpus);
    int drawn = 0;
    // Sorted by name, so the files are taken in the same order on every run.
    for (const QString& name : QDir(corpus).entryList({"*.pdf"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        FillOnCanvas f(QRectF(0, 0, 60, 40));
        f.reference->setFromFileWrapper(nullptr, QDir(corpus).filePath(name));
        // A PDF that cannot be loaded is acceptable as long as the reference explains why; such a
        // file does not count as drawn.
        if (!f.reference->image()) {
            EXPECT_FALSE(f.reference->imageError().localizedDescription().isEmpty());
            continue;
        }
        EXPECT_TRUE(f.reference->image()->imageRepOfClass<PDFImageRep>());
        EXPECT_EQ(f.reference->originalExtension(), QStringLiteral("pdf"));
        // The pixels are not compared, since there is no expected picture; drawing just has to
        // complete.
        f.render(QSize(60, 40));
        ++drawn;
    }
    // Without this the test would also pass on an empty folder or if every file failed to load.
    EXPECT_GT(drawn, 10);
}
