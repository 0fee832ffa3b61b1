// First open against later opens of one native document in a fresh process: what a user pays the
// first time a document opens after launch, beside the same open once the process is warm and beside
// the bare property-list read of the same file, once it too is warm (one after each open). With
// --write, makes the document first (shapes with text in rows, every other pair joined by a line),
// so the file exists outside the timed process.
//
// With --after, a small document opens first, so what is left of the first open is what its size costs.
// With --resave, opens a document and saves it again, so that two builds' saves can be compared byte
// for byte, and draws the top left of its first canvas into a PNG where one is named, so that their
// pictures can be compared too.
//
// usage: morvane-open-twice [--write <shapes>] [--after <small.morvane>] <file.morvane> [opens]
//        morvane-open-twice --resave <file.morvane> <saved.morvane> [picture.png]
#include "../BenchDocuments.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/RenderingView.h"

#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

int writeDocument(int shapeCount, const QString& path)
{
    Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(shapeCount);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMError error;
    if (!document->writeToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error)) {
        std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path), qPrintable(error.displayString()));
        return 1;
    }
    return 0;
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time this thread has used in user and kernel mode, and its page faults: on a busy
// machine they tell the cost of an open where the wall clock also tells the wait for a processor.
struct ThreadUsage {
    double user = 0, kernel = 0;
    long faults = 0;
    static ThreadUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {ms(usage.ru_utime), ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
    }
    void print(const ThreadUsage& before) const
    {
        std::printf(" (processor %.0f ms user + %.0f ms kernel, %ld page faults)", user - before.user,
                    kernel - before.kernel, faults - before.faults);
    }
};

// The last document and read tree are let go on the pool: each timed read starts once they are
// gone, or it would share the processor and the heap with their release (a bare read measured
// 31–35 ms from an idle pool and 39–48 ms right after an open).
void waitForReleases() { QThreadPool::globalInstance()->waitForDone(); }

// The part of a canvas drawn for comparison: enough for the graphics of a test document.
constexpr qreal kPictureSide = 1500; // points

int resaveDocument(const QString& path, const QString& savedPath, const QString& picturePath)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    if (!document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error)
        || !document->writeToURL(QUrl::fromLocalFile(savedPath), GraphDocument::FormatTypeName, &error)) {
        std::fprintf(stderr, "could not resave %s: %s\n", qPrintable(path), qPrintable(error.displayString()));
        return 1;
    }
    if (picturePath.isEmpty() || document->models().isEmpty())
        return 0;
    KMModel* canvas = document->models().first().get();
    const QSizeF size = canvas->canvasSize();
    RenderingView view;
    view.setBackground(Qt::white);
    const QImage picture = view.imageOfModel(
        canvas, QRectF(0, 0, std::min(size.width(), kPictureSide), std::min(size.height(), kPictureSide)));
    return picture.save(picturePath) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == QLatin1String("--write"))
        return writeDocument(args[1].toInt(), args[2]);
    if (args.size() >= 3 && args[0] == QLatin1String("--resave"))
        return resaveDocument(args[1], args[2], args.value(3));
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: morvane-open-twice [--write <shapes>] [--after <small.morvane>] <file.morvane> [opens]\n");
        return 2;
    }
    if (args.size() >= 2 && args[0] == QLatin1String("--after")) {
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        QElapsedTimer timer;
        timer.start();
        KMError error;
        document->readFromURL(QUrl::fromLocalFile(args[1]), GraphDocument::FormatTypeName, &error);
        std::printf("small open %.1f ms\n", milliseconds(timer));
        args = args.mid(2);
    }
    const QUrl url = QUrl::fromLocalFile(args[0]);
    const int opens = args.size() > 1 ? std::max(2, args[1].toInt()) : 3;
    const auto bareRead = [&args](const char* label) {
        waitForReleases();
        QElapsedTimer timer;
        timer.start();
        const ThreadUsage before = ThreadUsage::now();
        const QVariant tree = PropertyList::readFile(args[0]);
        std::printf("%s %.1f ms", label, milliseconds(timer));
        ThreadUsage::now().print(before);
        std::printf("%s\n", tree.isValid() ? "" : " (failed)");
    };
    for (int i = 0; i < opens; ++i) {
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        waitForReleases();
        QElapsedTimer timer;
        timer.start();
        const ThreadUsage before = ThreadUsage::now();
        KMError error;
        if (!document->readFromURL(url, GraphDocument::FormatTypeName, &error)) {
            std::fprintf(stderr, "could not open: %s\n", qPrintable(error.displayString()));
            return 1;
        }
        std::printf("open %d %.1f ms", i + 1, milliseconds(timer));
        ThreadUsage::now().print(before);
        std::printf("\n");
        document = {};
        // A bare read after each later open, so that each pair of figures is taken a moment
        // apart: on a shared machine the pace of both drifts by tens of percent within seconds.
        // The read after the first open is not a figure, like that open: it still finds the heap
        // short of what the last document let go of on the pool, and its page faults would
        // flatter the ratio of open to read.
        bareRead(i == 0 ? "first bare read" : "bare read");
    }
    return 0;
}
