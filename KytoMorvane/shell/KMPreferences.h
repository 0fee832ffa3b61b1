#pragma once
// The application's preference keys and their typed accessors, and the one place where stored
// defaults of older versions are brought up to date and the application's defaults registered.
// Every accessor reads and writes the standard user defaults through the shared preference
// wrapper (a missing value reads as NO, 0 or empty).
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

class Graphic;
class KMModel;
class UserDefaults;

// The stored defaults' format version.
extern const QString DefaultsVersionKey; // "DefaultsVersion"
extern const QString DefaultsVersion;    // "3"

extern const QString ExportAreaTypeKey;
extern const QString ExportRegionKey;
extern const QString BorderSpaceKey;
extern const QString BorderAmountKey;
extern const QString PixelsPerPointKey;
extern const QString ExportScaleKey;
extern const QString ExportResolutionUnitsKey;
extern const QString HTMLImageTypeKey;
extern const QString JPEGCompressionKey;
extern const QString TIFFBackgroundKey;
extern const QString InterlacePNGKey;
extern const QString DitherGIFSKey;
extern const QString EPSPreviewTypeKey;
extern const QString ExportMorvaneReadOnlyKey;
extern const QString ExportMorvaneCopyLinkedImagesKey;
extern const QString ExportMorvanePreferredFileType;
extern const QString ExportMorvaneCompress;
extern const QString ExportOutlinerCompress;
extern const QString ExportMorvaneNotes;
extern const QString ExportNonPrintingLayers;
extern const QString ExportMorvaneQuickLook;
extern const QString NewDocumentTemplateKey;
extern const QString UseDocumentTemplateForNewDocuments;
extern const QString ShapeSearchPathsKey;
extern const QString GrammarKey;
extern const QString SpellingKey;
extern const QString UnitsKey;
extern const QString AlphaKey;
extern const QString OpenUntitledKey;
extern const QString RememberOpenPalettesKey;
extern const QString RememberOpenDocumentsKey;
extern const QString TabInsertsTabKey;
extern const QString ReturnInsertsNewlineKey;
extern const QString DisplayMouseTipsKey; // "DisplayMouseTips": notes and user data in mouse tips
// Launch and quit keys of the application delegate.
extern const QString DocumentsToOpenOnLaunchKey; // "MorvaneDocumentsToOpenOnLaunch"
extern const QString IsPaletteVisibleKey;        // "IsPaletteVisible"
extern const QString AutosaveIntervalKey;        // "AutosaveInterval", seconds

// Posted by the preference panes, with the pane as object.
extern const QString AutosavePreferencesDidChangeNotification;  // "AutosavePreferencesChanged"
extern const QString ListViewPreferencesDidChangeNotification;  // "ListPreferencesChangedNotification"

namespace KMPreferences {

// Export area types.
enum ExportAreaType { ExportSelection = 0, ExportAllGraphics = 1, ExportStoredRegion = 2, ExportWholeCanvas = 3, ExportAllCanvases = 4 };

// Brings stored defaults older than DefaultsVersion up to date (dropping the settings that
// older versions stored in another form) and registers the export defaults. The program calls
// it once on the standard defaults before anything reads a default.
void setUpMorvaneDefaults(UserDefaults& defaults);
// The application's own default values of the keys setUpMorvaneDefaults does not register.
void registerApplicationDefaults(UserDefaults& defaults);

int exportAreaType();
void setExportAreaType(int type);
QRectF exportRegion();
void setExportRegion(const QRectF& region);
// The rectangle an export covers, by the export area type (graphics empty: all of the canvas).
QRectF exportRegionForGraphics(const QList<Graphic*>* graphics, KMModel* canvas);
bool borderSpace();
void setBorderSpace(bool space);
float borderAmount();
void setBorderAmount(float amount);
float pixelsPerPoint();
void setPixelsPerPoint(float value);
float exportScale();
void setExportScale(float scale);
QVariant exportResolutionUnits();
void setExportResolutionUnits(const QVariant& units);
QString HTMLImageType();
void setHTMLImageType(const QString& type);
float compressionFactor();
bool drawTIFFBackground();
void setDrawTIFFBackground(bool draw);
bool interlacePNG();
bool ditherGIFS();
bool checkGrammarWithSpelling();
void setCheckGrammarWithSpelling(bool check);
bool continuallyCheckSpelling();
void setContinuallyCheckSpelling(bool check);
bool displayMouseTips();
QStringList shapeSearchPaths();
QVariant measurementUnits();
// 0 none, 1 DOS TIFF, 2 DOS WMF, 3 EPSI, 4 Mac PICT.
int exportEPSPreview();
void setExportEPSPreview(int preview);
// 0 flat, 1 automatic, 2 package.
int exportMorvanePreferredFileType();
void setExportMorvanePreferredFileType(int type);
bool exportMorvaneReadOnly();
void setExportMorvaneReadOnly(bool flag);
bool exportMorvaneCopyLinkedImages();
void setExportMorvaneCopyLinkedImages(bool flag);
bool exportMorvaneCompress();
void setExportMorvaneCompress(bool flag);
bool exportOutlinerCompress();
void setExportOutlinerCompress(bool flag);
bool exportMorvaneNotes();
void setExportMorvaneNotes(bool flag);
bool exportMorvaneQuickLook();
void setExportMorvaneQuickLook(bool flag);
bool exportNonPrintingLayers();
void setExportNonPrintingLayers(bool flag);

} // namespace KMPreferences
