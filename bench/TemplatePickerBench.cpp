// Showing the template picker again over a library of 40 templates: the template documents and
// their previews are kept from the first showing, so a showing is the rescan that finds nothing
// changed, the category list and tiles filled again, and the window's first painted frame. The
// goal is 16 ms or less from the command to that frame.
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMTemplatePicker.h"

#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"

#include "document/KMModel.h"
#include "document/KMTemplateReference.h"
#include "graphics/ShapedGraphic.h"

#include "Foundation/KMError.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace TemplatePickerBenchDetail {

constexpr int kTemplates = 40;
constexpr int kCategories = 4;
constexpr int kShapesPerTemplate = 12;

// Templates of a dozen shapes each, in four category folders.
bool writeLibrary(const QString& folder)
{
    for (int i = 0; i < kTemplates; ++i) {
        Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
        document->undoManager()->disableUndoRegistration();
        KMModel* canvas = document->models().first().get();
        for (int k = 0; k < kShapesPerTemplate; ++k) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF(20 + (k % 4) * 130, 20 + (k / 4) * 90, 100 + i % 5, 60));
            canvas->addGraphicToLayerIndex(shape, 0);
        }
        const QString path = QStringLiteral("%1/Category %2/Template %3.mvtemplate").arg(folder).arg(i % kCategories).arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        KMError error;
        if (!document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::TemplateTypeName, KMAbstractDocument::SaveToOperation, &error))
            return false;
    }
    return true;
}

} // namespace TemplatePickerBenchDetail

static void BM_TemplatePickerShowAgain(benchmark::State& state)
{
    using namespace TemplatePickerBenchDetail;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    KMPreferences::setUpMorvaneDefaults(defaults);
    KMPreferences::registerApplicationDefaults(defaults);
    KMDocumentControllerServices::installAtLaunch();
    QTemporaryDir folder;
    if (!writeLibrary(folder.path())) {
        state.SkipWithError("the template library could not be written");
        return;
    }
    defaults.setObject(QVariantList{folder.path()}, KMTemplateReference::TemplateSearchPathsKey);
    ResourceReference::resetRegistry();
    KMTemplatePicker& picker = KMTemplatePicker::sharedTemplatePicker();
    // The first showing opens the documents and draws every preview once.
    picker.runModalTemplateChooserPanel();
    QWidget* window = picker.window();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    KMResourceSelectionMatrix* matrix = picker.templateView();
    QImage previews(matrix->size(), QImage::Format_ARGB32_Premultiplied);
    matrix->render(&previews);
    window->hide();
    for (auto _ : state) {
        picker.runModalTemplateChooserPanel();
        window->render(&frame);
        state.PauseTiming();
        window->hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(matrix->tiles().size());
    defaults.removeObject(KMTemplateReference::TemplateSearchPathsKey);
    ResourceReference::resetRegistry();
}
BENCHMARK(BM_TemplatePickerShowAgain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
