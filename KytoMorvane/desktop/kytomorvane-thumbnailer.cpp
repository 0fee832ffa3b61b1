// The desktop's thumbnailer: draws the first canvas of a document, fitting the size asked for,
// into a PNG file, as file managers ask with "-s SIZE INPUT OUTPUT". It needs no display.
#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"

#include "Foundation/UserDefaults.h"
#include "document/GraphDocument.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kDefaultThumbnailSide = 128; // pixels
constexpr int kMaxThumbnailSide = 1024;    // pixels: a larger request is a mistake, not a wish

int thumbnailerUsage()
{
    std::fprintf(stderr, "usage: kytomorvane-thumbnailer [-s SIZE] INPUT OUTPUT.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Thumbnailers run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int side = kDefaultThumbnailSide;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("-s")) {
        bool ok = false;
        side = arguments[1].toInt(&ok);
        if (!ok || side < 1 || side > kMaxThumbnailSide)
            return thumbnailerUsage();
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 2)
        return thumbnailerUsage();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    KMPreferences::registerApplicationDefaults(defaults);
    QUrl input(arguments[0]);
    if (input.scheme().isEmpty())
        input = QUrl::fromLocalFile(QFileInfo(arguments[0]).absoluteFilePath());
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    KMError error;
    if (!document->readFromURL(input, GraphDocument::FormatTypeName, &error)) {
        std::fprintf(stderr, "kytomorvane-thumbnailer: %s\n", qPrintable(error.displayString()));
        return 1;
    }
    const QImage thumbnail = document->thumbnailImage(side);
    if (thumbnail.isNull() || !thumbnail.save(arguments[1], "PNG")) {
        std::fprintf(stderr, "kytomorvane-thumbnailer: no thumbnail could be written\n");
        return 1;
    }
    return 0;
}
