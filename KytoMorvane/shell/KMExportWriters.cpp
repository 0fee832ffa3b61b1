/*
 * Keeps one shared slot for each of four optional exporters, so that exporting code can ask for a
 * writer without knowing who supplies it. The install functions fill a slot, the getters return
 * what it holds, and isTypeAvailable reports an empty slot as a missing type. Nothing is created
 * on demand, so installing has to come before asking.
 */
#include "shell/KMExportWriters.h"

#include "shell/KMAbstractDocument.h"

namespace KMExportWritersDetail {

struct Installed {
    std::shared_ptr<KMVisioXMLWriter> visio;
    std::shared_ptr<KMOutlinerWriter> outliner;
    std::shared_ptr<KMImageMapWriter> imageMap;
    std::shared_ptr<KMSVGExportFactory> svg;
};

Installed& installed()
{
    // Built on first use, so a writer that installs itself during static initialization finds the
    // slots ready whatever the order of the source files.
    static Installed writers;
    return writers;
}

} // namespace KMExportWritersDetail

using KMExportWritersDetail::installed;

void KMExportWriters::installVisioXMLWriter(std::shared_ptr<KMVisioXMLWriter> writer) { installed().visio = std::move(writer); }
void KMExportWriters::installOutlinerWriter(std::shared_ptr<KMOutlinerWriter> writer) { installed().outliner = std::move(writer); }
void KMExportWriters::installImageMapWriter(std::shared_ptr<KMImageMapWriter> writer) { installed().imageMap = std::move(writer); }
void KMExportWriters::installSVGExportFactory(std::shared_ptr<KMSVGExportFactory> factory) { installed().svg = std::move(factory); }

// The caller shares ownership, so a writer in use outlives its replacement here; null means none
// is installed.
std::shared_ptr<KMVisioXMLWriter> KMExportWriters::visioXMLWriter() { return installed().visio; }
std::shared_ptr<KMOutlinerWriter> KMExportWriters::outlinerWriter() { return installed().outliner; }
std::shared_ptr<KMImageMapWriter> KMExportWriters::imageMapWriter() { return installed().imageMap; }
std::shared_ptr<KMSVGExportFactory> KMExportWriters::svgExportFactory() { return installed().svg; }

bool KMExportWriters::isTypeAvailable(const QString& type)
{
    if (type == KMAbstractDocument::VisioXMLDrawingType)
        return installed().visio != nullptr;
    // Both outliner types stand or fall with the one writer.
    if (type == KMAbstractDocument::OutlinerType || type == KMAbstractDocument::OutlinerExtensionType)
        return installed().outliner != nullptr;
    if (type == KMAbstractDocument::HTMLImageMapType)
        return installed().imageMap != nullptr;
    if (type == KMAbstractDocument::SVGType)
        return installed().svg != nullptr;
    return true;
}
