/*
 * Feeds page rendering with input that breaks, damages or stalls it, and checks that the program
 * goes on with a defined result. That result is a drawn page, a load that fails with an error, or
 * a placeholder with the cause in the representation's renderingError. The inputs are a hand-built
 * PDF, random mutations of that PDF and of small corpus files, and an EPS program that loops
 * forever. Drawing normally waits for the page; the last test also covers drawing without waiting
 * and the time limit.
 */
#include "Foundation/NotificationCenter.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/GraphicsDefaults.h"
#include "Graphics/Image.h"
#include "Graphics/PDFImageRep.h"
#include "Graphics/PageRendering.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace PageRenderingTestDetail {

// A PDF whose Type1 font has no /BaseFont: the PDF library's QPainter output crashes drawing
// its text, its raster output draws it.
QByteArray fontWithoutBaseFontPDF()
{
    const QByteArray content = "BT /F1 24 Tf 20 40 Td (Hello) Tj ET";
    // The position in the list sets the object number, index 0 being object 1, and the references
    // such as 4 0 R depend on it. Reordering or inserting an entry means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte at which "N 0 obj" starts. The
        // first is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // One entry more than there are objects, because the table opens with the free entry 0.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Cross-reference entries have a fixed width of 20 bytes: offset 9 is written as 0000000009,
    // followed by ten more characters including the line end.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// PostScript that never finishes.
const QByteArray kLoopingEPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n{ } loop\n%%EOF\n";

// Counts pixels whose weighted gray is below 100. Pure red counts as well, since qGray gives 255 ×
// 11 / 32 = 87, while the pale placeholder ground of about 225 does not.
int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return dark;
}

// The image gets the whole canvas as its rectangle over opaque white, so two results of the same
// size can be compared as whole images.
QImage drawn(const Image& image, const QSize& size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    image.drawFlippedInRect(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return canvas;
}

using ImageTestSupport::Random;

// Makes one to six random edits. Removals and insertions shift the bytes behind them without
// updating the cross-reference table, so wrong offsets are part of what the reader must cope with.
// The loop stops once nothing is left, as there would be no position to pick.
QByteArray mutate(const QByteArray& data, Random& random)
{
    QByteArray copy = data;
    const int edits = random.below(6) + 1;
    for (int i = 0; i < edits && !copy.isEmpty(); ++i) {
        const int at = random.below(int(copy.size()));
        switch (random.below(4)) {
        case 0: copy[at] = char(random.next()); break;
        case 1: copy.remove(at, random.below(64) + 1); break;
        // Copies a piece of up to 64 bytes from elsewhere in the data, which can repeat keys or
        // parts of objects.
        case 2: copy.insert(at, copy.mid(random.below(int(copy.size())), random.below(64) + 1)); break;
        default: // digits grow into huge counts and sizes
            copy.insert(at, QByteArray(random.below(8) + 1, '9'));
            break;
        }
    }
    return copy;
}

// The environment variable sets the number of cases for a longer or shorter run. Unset, not a
// number, zero or negative, it gives way to the fallback.
int randomCases(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && n > 0 ? n : fallback;
}

} // namespace PageRenderingTestDetail

TEST(PageRendering, APageThatCrashesThePDFLibraryCannotReachTheProgram)
{
    using namespace PageRenderingTestDetail;
    const QByteArray pdf = fontWithoutBaseFontPDF();
    ASSERT_LT(pdf.size(), 700);
    KMError error;
    Ref<Image> image = Image::imageWithData(pdf, {}, &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    // The recording crashes in the helper; the raster renderer then draws the page (its text
    // has no font to show in), so there is neither an error nor a placeholder.
    const QImage canvas = drawn(*image, QSize(400, 200));
    EXPECT_FALSE(image->isRenderingPending());
    EXPECT_TRUE(image->representations().first()->renderingError().isNull());
    EXPECT_EQ(darkPixels(canvas), 0);
    EXPECT_EQ(canvas.pixelColor(200, 100), QColor(Qt::white));
    // Drawn again from what was kept.
    EXPECT_EQ(drawn(*image, QSize(400, 200)), canvas);
}

TEST(PageRendering, MutatedCorpusPDFsDrawOrFailWithAnErrorAndTheProgramSurvives)
{
    using namespace PageRenderingTestDetail;
    constexpr qint64 kMaxFixtureBytes = 64 * 1024; // larger files cost time, not coverage
    // Starting with the generated PDF keeps the list from being empty when the corpus is absent;
    // picking a fixture below needs at least one.
    QList<QByteArray> fixtures = {fontWithoutBaseFontPDF()};
    const QString corpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));
    // Sorted by name, so that a case number picks the same fixture on each run over the same
    // corpus.
    for (const QFileInfo& info : QDir(corpus).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (info.size() <= kMaxFixtureBytes && file.open(QIODevice::ReadOnly))
            fixtures.append(file.readAll());
    }
    const int cases = randomCases(120);
    // Atomic because up to four workers count at the same time.
    std::atomic<int> loaded{0}, drawnPages{0}, failedPages{0};
    QThreadPool workers;
    workers.setMaxThreadCount(4);
    for (int i = 0; i < cases; ++i) {
        // The case number is captured by value since the loop goes on changing it. The rest is
        // captured by reference and has to outlive the workers.
        workers.start([&, i] {
            // The seed depends on the case number alone, not on thread timing, so a failing case
            // can be repeated with the same fixtures.
            Random random{0x9e3779b97f4a7c15ull ^ quint64(i + 1) * 0x2545f4914f6cdd1dull};
            const QByteArray data = mutate(fixtures[random.below(int(fixtures.size()))], random);
            KMError error;
            Ref<Image> image = Image::imageWithData(data, QStringLiteral("pdf"), &error);
            if (!image) {
                EXPECT_FALSE(error.isNull()) << "case " << i;
                return;
            }
            ++loaded;
            drawn(*image, QSize(48, 48));
            EXPECT_FALSE(image->isRenderingPending()) << "case " << i;
            const KMError renderError = image->representations().first()->renderingError();
            // The conditional picks one of the two counters, and the increment applies to that
            // one.
            ++(renderError.isNull() ? drawnPages : failedPages);
        });
    }
    // Needed before the counters are read, as workers may still be adding to them.
    workers.waitForDone();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("%d mutations: %d loaded, %d drawn, %d drawn as the error placeholder; peak memory %ld MB\n", cases,
                loaded.load(), drawnPages.load(), failedPages.load(), self.ru_maxrss / 1024);
    // Without one page drawn, the run would have exercised only the failure paths.
    EXPECT_GT(drawnPages.load(), 0);
}

TEST(PageRendering, APageStillRenderingShowsAPlaceholderAndTheLimitIsASetting)
{
    using namespace PageRenderingTestDetail;
    // The default has to be read before the test sets limits of its own.
    EXPECT_EQ(GraphicsDefaults::pageRenderTimeLimit(), 30);
    ImageTestSupport::ScopedGraphicsDefaults defaults;
    // A limit far beyond the test's own: drawing returns at once, so the caller is not held.
    defaults.set(GraphicsDefaults::PageRenderTimeLimitKey, qint64(3000));
    {
        Ref<Image> image = Image::imageWithData(kLoopingEPS, QStringLiteral("eps"));
        ASSERT_TRUE(image);
        QImage canvas(80, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
            // Drawing doesn't wait for the page while this object lives. The inner block also ends
            // the painter before the canvas is read.
            PageRendering::NoWaitScope noWait;
            QPainter painter(&canvas);
            image->drawFlippedInRect(painter, QRectF(0, 0, 80, 40));
        }
        EXPECT_TRUE(image->isRenderingPending());
        // The centre is pale gray while the page is pending. After a failure the same point shows
        // the red of the cross, as checked at the end, so the two placeholders can be told apart.
        EXPECT_TRUE(ImageTestSupport::near(canvas.pixelColor(40, 20), QColor(225, 225, 225), 20));
    } // dropping the image stops its conversion

    // With a one-second limit, waiting ends in the error placeholder and a notification.
    defaults.set(GraphicsDefaults::PageRenderTimeLimitKey, qint64(1));
    Ref<Image> image = Image::imageWithData(kLoopingEPS, QStringLiteral("eps"));
    ASSERT_TRUE(image);
    // A borrowed pointer: image has to stay alive for as long as rep is used.
    const ImageRep* rep = image->representations().first().get();
    int notified = 0;
    // The counter's address doubles as the observer's identity for removal, and passing rep limits
    // the count to this image's notifications.
    NotificationCenter::defaultCenter().addObserver(&notified, ImageRep::RenderingDidFinishNotification, rep,
                                                    [&](const Notification&) { ++notified; });
    image->finishRendering();
    // Gives a notification queued on the event loop the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    NotificationCenter::defaultCenter().removeObserver(&notified);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rep->renderingError().code(), ImageErrorConverterFailed);
    EXPECT_TRUE(rep->renderingError().displayString().contains(QStringLiteral("1 seconds")))
        << rep->renderingError().displayString().toStdString();
    const QImage canvas = drawn(*image, QSize(80, 40));
    EXPECT_GT(canvas.pixelColor(40, 20).red(), canvas.pixelColor(40, 20).green() + 40); // the cross
}
