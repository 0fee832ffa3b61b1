/*
 * Maps typed accessors onto keys in the user defaults and supplies the values that apply until the
 * user chooses one. setUpMorvaneDefaults first clears outdated settings and registers the export
 * defaults; registerApplicationDefaults adds the rest. After that, the getters and setters go
 * through the shared preference wrapper and keep no copy of their own, so a read reflects what the
 * wrapper holds at that moment. Two settings, the EPS preview and the preferred file type, are
 * stored as names and translated to numbers through enumeration tables.
 */
#include "shell/KMPreferences.h"

#include "shell/KMSupportFolders.h"

#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFEnumeration.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "document/KMTemplateReference.h"
#include "graphics/Graphic.h"

#include <QDir>

const QString DefaultsVersionKey = QStringLiteral("DefaultsVersion");
// Stored as text but compared as a number. Raising it makes setUpMorvaneDefaults drop the obsolete
// keys once more from each store that carries a lower number.
const QString DefaultsVersion = QStringLiteral("3");

// The strings are the names under which users' settings are stored, so changing one loses sight of
// the values already saved. Some differ from their constant: EPSPreviewTypeKey is "EPSPreview" and
// UnitsKey is "MorvaneRulerUnits".
const QString ExportAreaTypeKey = QStringLiteral("ExportAreaType");
const QString ExportRegionKey = QStringLiteral("ExportRegion");
const QString BorderSpaceKey = QStringLiteral("BorderSpace");
const QString BorderAmountKey = QStringLiteral("BorderAmount");
const QString PixelsPerPointKey = QStringLiteral("PixelsPerPoint");
const QString ExportScaleKey = QStringLiteral("ExportScale");
const QString ExportResolutionUnitsKey = QStringLiteral("ExportResolutionUnits");
const QString HTMLImageTypeKey = QStringLiteral("HTMLImageType");
const QString JPEGCompressionKey = QStringLiteral("JPEGCompression");
const QString TIFFBackgroundKey = QStringLiteral("TIFFBackground");
const QString InterlacePNGKey = QStringLiteral("InterlacePNG");
const QString DitherGIFSKey = QStringLiteral("DitherGIFS");
const QString EPSPreviewTypeKey = QStringLiteral("EPSPreview");
const QString ExportMorvaneReadOnlyKey = QStringLiteral("ExportMorvaneReadOnly");
const QString ExportMorvaneCopyLinkedImagesKey = QStringLiteral("ExportMorvaneCopyLinkedImages");
// Several constants from here on lack the Key suffix and differ from their accessor only in the
// first letter: ExportMorvaneCompress is the key, exportMorvaneCompress() reads its value.
const QString ExportMorvanePreferredFileType = QStringLiteral("ExportMorvanePreferredFileType");
const QString ExportMorvaneCompress = QStringLiteral("ExportMorvaneCompress");
const QString ExportOutlinerCompress = QStringLiteral("ExportOutlinerCompress");
const QString ExportMorvaneNotes = QStringLiteral("ExportMorvaneNotes");
const QString ExportNonPrintingLayers = QStringLiteral("ExportNonPrintingLayers");
const QString ExportMorvaneQuickLook = QStringLiteral("ExportMorvaneQuickLook");
const QString NewDocumentTemplateKey = QStringLiteral("MorvaneTemplateDocumentPath");
const QString UseDocumentTemplateForNewDocuments = QStringLiteral("UseTemplateDocumentPath");
const QString ShapeSearchPathsKey = QStringLiteral("ShapeSearchPaths");
const QString GrammarKey = QStringLiteral("CheckGrammarWithSpelling");
const QString SpellingKey = QStringLiteral("ContinuallyCheckSpelling");
const QString UnitsKey = QStringLiteral("MorvaneRulerUnits");
const QString AlphaKey = QStringLiteral("MorvaneAlpha");
const QString OpenUntitledKey = QStringLiteral("MorvaneOpenUntitled");
const QString RememberOpenPalettesKey = QStringLiteral("MorvaneRememberPalettes");
const QString RememberOpenDocumentsKey = QStringLiteral("MorvaneRememberOpenDocuments");
const QString TabInsertsTabKey = QStringLiteral("TabInsertsTab");
const QString ReturnInsertsNewlineKey = QStringLiteral("ReturnInsertsNewline");
const QString DisplayMouseTipsKey = QStringLiteral("DisplayMouseTips");
const QString DocumentsToOpenOnLaunchKey = QStringLiteral("MorvaneDocumentsToOpenOnLaunch");
const QString IsPaletteVisibleKey = QStringLiteral("IsPaletteVisible");
const QString AutosaveIntervalKey = QStringLiteral("AutosaveInterval");

// These two are notification names, not defaults keys. Their text differs from the constants'
// names, so observers should use the constants.
const QString AutosavePreferencesDidChangeNotification = QStringLiteral("AutosavePreferencesChanged");
const QString ListViewPreferencesDidChangeNotification = QStringLiteral("ListPreferencesChangedNotification");

namespace KMPreferencesDetail {

// Settings that versions before DefaultsVersion stored in a form this one does not read.
const char* const kObsoleteKeys[] = {
    "ActiveTools",
    "NSToolbar Configuration Palette Toolbar",
    "NSToolbar Configuration KytoMorvane Toolbar",
    "PaletteSearchPaths",
    "NSToolbar Configuration Info 0",
    "NSToolbar Configuration Info 1",
    "NSToolbar Configuration Info 2",
};

// These take effect only through registerApplicationDefaults; the getters do not fall back to them
// on their own.
constexpr double kDefaultAutosaveInterval = 30.0; // seconds
constexpr double kDefaultBorderAmount = 10.0;     // points
constexpr double kDefaultJPEGCompression = 0.8;

// Translates between the stored names and the numbers that exportEPSPreview deals in. The trailing
// 0 is the value of "none", whereas the registered default is "Mac_PICT", value 4.
const KFEnumeration& epsPreviewEnumeration()
{
    static const KFEnumeration table({{QStringLiteral("none"), 0}, {QStringLiteral("DOS_TIFF"), 1}, {QStringLiteral("DOS_WMF"), 2},
                                      {QStringLiteral("EPSI"), 3}, {QStringLiteral("Mac_PICT"), 4}},
                                     0);
    return table;
}

// The numbers do not follow the order of the list: "flat" is 0, "auto" 1 and "package" 2. Only the
// name is stored, and the trailing 1 is the value of "auto".
const KFEnumeration& preferredFileTypeEnumeration()
{
    static const KFEnumeration table({{QStringLiteral("auto"), 1}, {QStringLiteral("flat"), 0}, {QStringLiteral("package"), 2}}, 1);
    return table;
}

KFPreferenceWrapper& preferences()
{
    return KFPreferenceWrapper::sharedPreferenceWrapper();
}

// Compares with what boolForKey reports, not with what is stored. Setting false on a key without a
// value therefore writes nothing, and the key stays absent.
void setBoolIfChanged(const QString& key, bool value)
{
    if (preferences().boolForKey(key) != value)
        preferences().setBool(value, key);
}

// The exact comparison is enough to catch a value that was read through floatForKey and is handed
// back unchanged.
void setFloatIfChanged(const QString& key, float value)
{
    if (preferences().floatForKey(key) != value)
        preferences().setFloat(value, key);
}

} // namespace KMPreferencesDetail

// Runs in two parts: the version check, which may remove old settings, and the registration, which
// happens on every call. The two calls at the end build the enumeration tables early, so that
// later lookups find them ready.
void KMPreferences::setUpMorvaneDefaults(UserDefaults& defaults)
{
    using namespace KMPreferencesDetail;
    const QVariant stored = defaults.objectForKey(DefaultsVersionKey);
    bool numeric = false;
    const qint64 storedVersion = stored.toString().toLongLong(&numeric);
    // A missing version, one that is not a number and one below 3 all lead to the removal. A
    // stored "2" is cleaned up, while "3" or "4" is left alone, so settings written under a higher
    // version survive.
    if (!stored.isValid() || !numeric || storedVersion < DefaultsVersion.toLongLong()) {
        for (const char* key : kObsoleteKeys)
            defaults.removeObject(QLatin1String(key));
        // Recording the current version makes the next launch skip the removal.
        defaults.setObject(DefaultsVersion, DefaultsVersionKey);
        defaults.autoSynchronize();
    }
    // Registered values are fallbacks that leave the user's stored choices untouched, which is why
    // this can run at each launch. The export area type is registered as the text "1" and read
    // back as a number by exportAreaType.
    defaults.registerDefaults({
        {ExportAreaTypeKey, QString::number(ExportAllGraphics)},
        {HTMLImageTypeKey, QStringLiteral("JPEG Format")},
        {EPSPreviewTypeKey, QStringLiteral("Mac_PICT")},
        {ExportMorvaneCompress, false},
        {ExportMorvaneQuickLook, true},
        {ExportMorvanePreferredFileType, QStringLiteral("auto")},
        {ExportOutlinerCompress, false},
        {ExportNonPrintingLayers, false},
    });
    (void)epsPreviewEnumeration();
    (void)preferredFileTypeEnumeration();
}

// Shares no key with the registration in setUpMorvaneDefaults, so neither overrides the other.
// Keys in neither list, such as BorderSpaceKey, read as off until stored; the registered border of
// 10 points thus has no effect before the border is switched on.
void KMPreferences::registerApplicationDefaults(UserDefaults& defaults)
{
    using namespace KMPreferencesDetail;
    defaults.registerDefaults({
        {AutosaveIntervalKey, kDefaultAutosaveInterval},
        {RememberOpenDocumentsKey, true},
        {RememberOpenPalettesKey, true},
        {OpenUntitledKey, true},
        // A new user picks each new document's template until choosing to always use one.
        {UseDocumentTemplateForNewDocuments, false},
        // The application's own templates, then the user's.
        {KMTemplateReference::TemplateSearchPathsKey,
         QVariantList{ResourceReference::DefaultInternalStencilKey, KMSupportFolders::supportFolder(QStringLiteral("Templates"))}},
        // The application's own diagram styles ("Basic" among them), then the user's.
        {KMOutlineStyleReference::OutlineTemplateSearchPathsKey,
         QVariantList{ResourceReference::DefaultInternalStencilKey, KMSupportFolders::supportFolder(QStringLiteral("Diagram Styles"))}},
        {ReturnInsertsNewlineKey, false},
        {TabInsertsTabKey, false},
        // Mouse tips show until the user turns them off in the General pane.
        {DisplayMouseTipsKey, true},
        {ShapeSearchPathsKey, QVariantList{}},
        {PixelsPerPointKey, 1.0},
        {ExportScaleKey, 1.0},
        {ExportResolutionUnitsKey, QStringLiteral("Inches")},
        {JPEGCompressionKey, kDefaultJPEGCompression},
        {BorderAmountKey, kDefaultBorderAmount},
        {QStringLiteral("VersionControlFileNames"), QVariantList{QStringLiteral(".git"), QStringLiteral(".svn"), QStringLiteral("CVS")}},
    });
}

// The stored number is not checked against ExportAreaType. exportRegionForGraphics sends an
// unknown one to its default branch.
int KMPreferences::exportAreaType() { return int(KMPreferencesDetail::preferences().integerForKey(ExportAreaTypeKey)); }
void KMPreferences::setExportAreaType(int type) { KMPreferencesDetail::preferences().setInteger(type, ExportAreaTypeKey); }

QRectF KMPreferences::exportRegion()
{
    // setExportRegion stores the rectangle as text, so a missing value or one of another type
    // gives an empty rectangle here.
    const QVariant stored = KMPreferencesDetail::preferences().objectForKey(ExportRegionKey);
    return stored.typeId() == QMetaType::QString ? rectFromString(stored.toString()) : QRectF();
}

void KMPreferences::setExportRegion(const QRectF& region)
{
    KMPreferencesDetail::preferences().setObject(stringFromRect(region), ExportRegionKey);
}

// For the selection and all-graphics types it is the list, not the type, that decides what is
// covered. A null list stands for all graphics of the canvas, while a list that is present but
// empty stays empty. With neither a list nor a canvas, no graphics are chosen.
QRectF KMPreferences::exportRegionForGraphics(const QList<Graphic*>* graphics, KMModel* canvas)
{
    switch (exportAreaType()) {
    case ExportSelection:
    case ExportAllGraphics: {
        QList<Graphic*> chosen;
        if (graphics) {
            chosen = *graphics;
        } else if (canvas) {
            for (const Ref<Graphic>& graphic : canvas->allGraphics())
                chosen.append(graphic.get());
        }
        QRectF bounds = KMModel::drawingBoundsForGraphics(chosen);
        // The border widens all four sides: with 10 points, a rectangle at (20, 30) of size 100 by
        // 50 becomes one at (10, 20) of size 120 by 70.
        if (borderSpace()) {
            const qreal border = borderAmount();
            bounds.adjust(-border, -border, border, border);
        }
        return bounds;
    }
    // The stored region is used as it is, without the border and regardless of the graphics and
    // the canvas.
    case ExportStoredRegion:
        return exportRegion();
    // Covers the whole-canvas and all-canvases types as well as unknown numbers. The result starts
    // at (0, 0) and spans only the canvas passed in; without a canvas it is empty.
    default:
        return canvas ? QRectF(QPointF(), canvas->canvasSize()) : QRectF();
    }
}

bool KMPreferences::borderSpace() { return KMPreferencesDetail::preferences().boolForKey(BorderSpaceKey); }

void KMPreferences::setBorderSpace(bool space)
{
    // Stored as the text "YES" or "NO", which boolForKey reads back as a truth value, and written
    // only when the setting changes.
    if (borderSpace() != space)
        KMPreferencesDetail::preferences().setObject(space ? QStringLiteral("YES") : QStringLiteral("NO"), BorderSpaceKey);
}

float KMPreferences::borderAmount() { return KMPreferencesDetail::preferences().floatForKey(BorderAmountKey); }
void KMPreferences::setBorderAmount(float amount) { KMPreferencesDetail::setFloatIfChanged(BorderAmountKey, amount); }
float KMPreferences::pixelsPerPoint() { return KMPreferencesDetail::preferences().floatForKey(PixelsPerPointKey); }
void KMPreferences::setPixelsPerPoint(float value) { KMPreferencesDetail::setFloatIfChanged(PixelsPerPointKey, value); }
float KMPreferences::exportScale() { return KMPreferencesDetail::preferences().floatForKey(ExportScaleKey); }
// Unlike setPixelsPerPoint, this writes even an unchanged value, so the key is stored explicitly
// after any call.
void KMPreferences::setExportScale(float scale) { KMPreferencesDetail::preferences().setFloat(scale, ExportScaleKey); }
// Passed through untyped; the registered default is the text "Inches".
QVariant KMPreferences::exportResolutionUnits() { return KMPreferencesDetail::preferences().objectForKey(ExportResolutionUnitsKey); }
void KMPreferences::setExportResolutionUnits(const QVariant& units) { KMPreferencesDetail::preferences().setObject(units, ExportResolutionUnitsKey); }
QString KMPreferences::HTMLImageType() { return KMPreferencesDetail::preferences().objectForKey(HTMLImageTypeKey).toString(); }
void KMPreferences::setHTMLImageType(const QString& type) { KMPreferencesDetail::preferences().setObject(type, HTMLImageTypeKey); }
float KMPreferences::compressionFactor() { return KMPreferencesDetail::preferences().floatForKey(JPEGCompressionKey); }
bool KMPreferences::drawTIFFBackground() { return KMPreferencesDetail::preferences().boolForKey(TIFFBackgroundKey); }
void KMPreferences::setDrawTIFFBackground(bool draw) { KMPreferencesDetail::setBoolIfChanged(TIFFBackgroundKey, draw); }
// Neither interlacing nor dithering is registered with a default above, so both are off until a
// value is stored.
bool KMPreferences::interlacePNG() { return KMPreferencesDetail::preferences().boolForKey(InterlacePNGKey); }
bool KMPreferences::ditherGIFS() { return KMPreferencesDetail::preferences().boolForKey(DitherGIFSKey); }
bool KMPreferences::checkGrammarWithSpelling() { return KMPreferencesDetail::preferences().boolForKey(GrammarKey); }
void KMPreferences::setCheckGrammarWithSpelling(bool check) { KMPreferencesDetail::setBoolIfChanged(GrammarKey, check); }
bool KMPreferences::continuallyCheckSpelling() { return KMPreferencesDetail::preferences().boolForKey(SpellingKey); }
void KMPreferences::setContinuallyCheckSpelling(bool check) { KMPreferencesDetail::setBoolIfChanged(SpellingKey, check); }
bool KMPreferences::displayMouseTips()
{
    // Unset counts as on, as the registered default has it.
    const QVariant stored = KMPreferencesDetail::preferences().objectForKey(DisplayMouseTipsKey);
    // boolForKey could not tell a missing value from a stored false, so the raw value is examined:
    // missing gives true, a stored false gives false.
    return !stored.isValid() || stored.toBool();
}

QStringList KMPreferences::shapeSearchPaths()
{
    QStringList paths;
    // Entries that are not text are skipped, and the rest keep their order. The paths are not
    // checked for existence.
    for (const QVariant& path : KMPreferencesDetail::preferences().arrayForKey(ShapeSearchPathsKey)) {
        if (path.typeId() == QMetaType::QString)
            paths.append(path.toString());
    }
    return paths;
}

// No default is registered above for this key, so callers must be ready for an invalid variant.
QVariant KMPreferences::measurementUnits() { return KMPreferencesDetail::preferences().objectForKey(UnitsKey); }

int KMPreferences::exportEPSPreview()
{
    // Turns the stored name into its number, so "EPSI" gives 3.
    return KMPreferencesDetail::epsPreviewEnumeration().valueOfObject(KMPreferencesDetail::preferences().objectForKey(EPSPreviewTypeKey));
}

void KMPreferences::setExportEPSPreview(int preview)
{
    // Expects a number from the table, 0 to 4, since the name found for it is what gets stored.
    KMPreferencesDetail::preferences().setObject(KMPreferencesDetail::epsPreviewEnumeration().nameForValue(preview), EPSPreviewTypeKey);
}

int KMPreferences::exportMorvanePreferredFileType()
{
    // A stored "package" gives 2, and the registered "auto" gives 1.
    return KMPreferencesDetail::preferredFileTypeEnumeration().valueOfObject(
        KMPreferencesDetail::preferences().objectForKey(ExportMorvanePreferredFileType));
}

void KMPreferences::setExportMorvanePreferredFileType(int type)
{
    // Stores the name, so 0 is saved as "flat"; the table knows only 0 to 2.
    KMPreferencesDetail::preferences().setObject(KMPreferencesDetail::preferredFileTypeEnumeration().nameForValue(type),
                                                 ExportMorvanePreferredFileType);
}

// The setters from here on write on every call, except setExportNonPrintingLayers, which skips an
// unchanged value.
bool KMPreferences::exportMorvaneReadOnly() { return KMPreferencesDetail::preferences().boolForKey(ExportMorvaneReadOnlyKey); }
void KMPreferences::setExportMorvaneReadOnly(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportMorvaneReadOnlyKey); }
bool KMPreferences::exportMorvaneCopyLinkedImages() { return KMPreferencesDetail::preferences().boolForKey(ExportMorvaneCopyLinkedImagesKey); }
void KMPreferences::setExportMorvaneCopyLinkedImages(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportMorvaneCopyLinkedImagesKey); }
bool KMPreferences::exportMorvaneCompress() { return KMPreferencesDetail::preferences().boolForKey(ExportMorvaneCompress); }
void KMPreferences::setExportMorvaneCompress(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportMorvaneCompress); }
bool KMPreferences::exportOutlinerCompress() { return KMPreferencesDetail::preferences().boolForKey(ExportOutlinerCompress); }
void KMPreferences::setExportOutlinerCompress(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportOutlinerCompress); }
bool KMPreferences::exportMorvaneNotes() { return KMPreferencesDetail::preferences().boolForKey(ExportMorvaneNotes); }
void KMPreferences::setExportMorvaneNotes(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportMorvaneNotes); }
// On unless the user turns it off, because the registered default is true; the other export flags
// in this group start out off.
bool KMPreferences::exportMorvaneQuickLook() { return KMPreferencesDetail::preferences().boolForKey(ExportMorvaneQuickLook); }
void KMPreferences::setExportMorvaneQuickLook(bool flag) { KMPreferencesDetail::preferences().setBool(flag, ExportMorvaneQuickLook); }
bool KMPreferences::exportNonPrintingLayers() { return KMPreferencesDetail::preferences().boolForKey(ExportNonPrintingLayers); }
void KMPreferences::setExportNonPrintingLayers(bool flag) { KMPreferencesDetail::setBoolIfChanged(ExportNonPrintingLayers, flag); }
