// Writes the stencils the application ships ("InternalStencils" among its resources) with the
// program's own document writer, so that they are always in the current file format:
//
//     make-internal-stencils FOLDER
//
// scripts/make-internal-stencils builds and runs it over KytoMorvane/resources/InternalStencils.
#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"

#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QUrl>

#include <cstdio>

namespace {

// The 26 points a shape leaves free in its cell become a margin of 13 on each side.
constexpr qreal kCell = 90;      // points between the origins of neighbouring shapes
constexpr qreal kShapeSide = 64; // points
constexpr int kColumns = 4;

struct StencilFile {
    const char* relativePath;
    const char* canvasTitle;
    // The list only refers to its array, which here lives as long as the static table below; a
    // StencilFile filled from a temporary list would be left dangling.
    std::initializer_list<const char*> shapes; // names of the shape registry
};

const StencilFile kStencils[] = {
    {"Shapes.mvstencil", "Shapes",
     {"Rectangle", "Circle", "Diamond", "VerticalTriangle", "Pentagon", "Hexagon", "Octagon", "FivePointedStar",
      "HorizontalArrow", "Cloud", "Heart", "Cylinder"}},
    {"Flowchart/Flowchart.mvstencil", "Flowchart",
     {"Terminator", "Process", "Diamond", "Data", "Document", "PredefinedProcess", "ManualInput", "Preparation",
      "Delay", "StoredData", "OffPageConnector", "Or"}},
};

bool writeStencil(const QString& folder, const StencilFile& stencil)
{
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    document->undoManager()->disableUndoRegistration();
    // A new document must already hold a canvas: first() on an empty list is not allowed.
    KMModel* canvas = document->models().first().get();
    canvas->internalSetSheetTitle(QLatin1String(stencil.canvasTitle));
    // Rounds up, so a last row that is not full still gets its height: 12 shapes make (12 + 3) / 4
    // = 3 rows, 13 would make 4.
    const int rows = int((stencil.shapes.size() + kColumns - 1) / kColumns);
    canvas->setCanvasSize(QSizeF(kColumns * kCell, rows * kCell));
    int index = 0;
    for (const char* name : stencil.shapes) {
        Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
        graphic->setShape(Shape::shapeWithShapeName(QLatin1String(name)));
        const qreal inset = (kCell - kShapeSide) / 2;
        // Cells fill row by row: index 5 is column 1 of row 1, so its shape starts at 90 + 13 =
        // 103 points both ways.
        graphic->reallySetBounds(QRectF((index % kColumns) * kCell + inset, (index / kColumns) * kCell + inset, kShapeSide,
                                        kShapeSide));
        canvas->addGraphicToLayerIndex(graphic, 0);
        ++index;
    }
    const QString path = QDir(folder).filePath(QLatin1String(stencil.relativePath));
    // A stencil may name a subfolder, as Flowchart does, that is not there on a first run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    KMError error;
    if (!document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName, KMAbstractDocument::SaveToOperation,
                             &error)) {
        std::fprintf(stderr, "make-internal-stencils: %s: %s\n", qPrintable(path), qPrintable(error.displayString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is made, so this has to come first; no
    // display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: make-internal-stencils FOLDER\n");
        return 2;
    }
    KMPreferences::registerApplicationDefaults(UserDefaults::standardUserDefaults());
    bool written = true;
    // The call stands before written: the other way round, one failed stencil would keep the rest
    // from being written.
    for (const StencilFile& stencil : kStencils)
        written = writeStencil(arguments.first(), stencil) && written;
    return written ? 0 : 1;
}
