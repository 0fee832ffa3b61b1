/*
 * Fills the groups of export controls from the preferences and reports which groups apply. The
 * update methods share a pattern: set the controls, then return whether the group makes sense for
 * the file type and area. Their order counts: updateImageTypeControls() replaces "html" in
 * m_requiredFileType with the picture's extension, which later methods test, and
 * updateAreaControls() settles the area that the region and border methods read back from the
 * pop-up. Some also write preferences, for instance the computed region or a background the format
 * cannot leave out.
 */
#include "export/KMExportHelper.h"
#include "export/KMExportHelperSupport.h"

#include "drawing/KMGraphic2Image.h"
#include "inspectors/UnitTextField.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <cmath>

using namespace KMExportHelperDetail;

// ---- Which groups apply -----------------------------------------------------------------------

bool KMExportHelper::extensionIsOneOf(std::initializer_list<const char*> extensions) const
{
    // The comparison is exact, so the extension must be in lower case and without a dot.
    for (const char* extension : extensions)
        if (m_requiredFileType == QLatin1String(extension))
            return true;
    return false;
}

// Extensions for which the area, region, border, background and non-printing layers groups do not
// apply.
bool KMExportHelper::isNativeFamily() const { return extensionIsOneOf({"morvane", "mvstencil", "mvdiagramstyle", "mvtemplate"}); }

bool KMExportHelper::isOutliner() const
{
    // Either the file type or the extension is enough here, whereas updateAreaControls() looks at
    // the file type alone.
    return m_fileType == KMAbstractDocument::OutlinerType || m_requiredFileType == KMAbstractDocument::OutlinerExtensionType;
}

bool KMExportHelper::isVisioXML() const { return m_fileType == KMAbstractDocument::VisioXMLDrawingType; }

// Reads the pop-up, not the preference, so callers get the area after updateAreaControls() has
// replaced one that does not apply.
int KMExportHelper::selectedAreaTag() const { return m_areaPopUp->currentData().toInt(); }

// The canvas shown in the document's first window, or else the document's first canvas. It is null
// for a document without canvases, so callers must check.
KMModel* KMExportHelper::currentCanvas() const
{
    // value(0) gives null when there are no windows, and qobject_cast passes null on.
    auto* controller = qobject_cast<MorvaneWindowController*>(m_document.windowControllers().value(0));
    if (controller && controller->currentModel())
        return controller->currentModel();
    return m_document.models().isEmpty() ? nullptr : m_document.models().first().get();
}

bool KMExportHelper::updateImageTypeControls()
{
    if (m_requiredFileType != QLatin1String("html"))
        return false;
    const QString imageType = KMPreferences::HTMLImageType();
    if (QAbstractButton* button = m_HTMLTypeMatrix->button(tagForHTMLImageType(imageType)))
        button->setChecked(true);
    // From here on the helper treats the export as a picture of this type, so an HTML page with
    // JPEG pictures gets the quality slider.
    m_requiredFileType = KMAbstractDocument::extensionForType(imageType);
    if (m_requiredFileType.isEmpty())
        m_requiredFileType = QStringLiteral("jpg");
    return true;
}

// Disables the areas that do not apply and picks a replacement when the stored one is among them.
// The steps build on each other: with the selection stored, nothing selected and an empty canvas,
// the area goes from selection to all graphics and then to the whole canvas. The preference is
// left alone, so the stored choice comes back once it applies again.
bool KMExportHelper::updateAreaControls()
{
    if (isNativeFamily() || isVisioXML())
        return false;
    int area = KMPreferences::exportAreaType();
    auto* controller = qobject_cast<MorvaneWindowController*>(m_document.windowControllers().value(0));
    const KMSelection* selection = controller ? controller->selection() : nullptr;
    const bool hasSelection = selection && selection->count() > 0;
    // The tag serves as the row number here, so the pop-up must list its items in tag order.
    setPopUpItemEnabled(m_areaPopUp, AreaSelection, hasSelection);
    if (!hasSelection && area == AreaSelection)
        area = AreaAllGraphics;
    const bool outliner = m_fileType == KMAbstractDocument::OutlinerType;
    setPopUpItemEnabled(m_areaPopUp, AreaRegion, !outliner);
    if (outliner && area == AreaRegion)
        area = AreaWholeCanvas;
    const KMModel* canvas = currentCanvas();
    // False for an outliner whatever the canvas holds, which together with the region test leaves
    // it the selection, the whole canvas and all canvases.
    const bool allGraphics = !outliner && canvas && !canvas->allGraphics().isEmpty();
    setPopUpItemEnabled(m_areaPopUp, AreaAllGraphics, allGraphics);
    if (!allGraphics && area == AreaAllGraphics)
        area = AreaWholeCanvas;
    const bool severalCanvases = m_document.models().size() > 1;
    setPopUpItemEnabled(m_areaPopUp, AreaAllCanvases, severalCanvases);
    if (!severalCanvases && area == AreaAllCanvases)
        area = AreaWholeCanvas;
    setPopUpItemEnabled(m_areaPopUp, AreaWholeCanvas, true);
    // A stored value out of the range of tags reads as the whole canvas.
    if (area < AreaSelection || area > AreaAllCanvases)
        area = AreaWholeCanvas;
    selectPopUpTag(m_areaPopUp, area);
    return true;
}

bool KMExportHelper::updateNonPrintingLayersView()
{
    m_nonPrintingCheckbox->setChecked(KMPreferences::exportNonPrintingLayers());
    return !isNativeFamily() && !isVisioXML() && !isOutliner();
}

// Works out the rectangle of the chosen area, shows it in the fields and stores it as the export
// region, also when the user cannot edit it. True is returned for the region area alone. It needs
// the area already settled by updateAreaControls().
bool KMExportHelper::updateRegionControls()
{
    if (isNativeFamily() || isVisioXML() || isOutliner())
        return false;
    KMModel* canvas = currentCanvas();
    if (!canvas)
        return false;
    const int area = selectedAreaTag();
    QRectF rect;
    if (area == AreaSelection || area == AreaAllGraphics) {
        QList<Graphic*> graphics;
        if (area == AreaSelection) {
            auto* controller = qobject_cast<MorvaneWindowController*>(m_document.windowControllers().value(0));
            if (controller && controller->selection())
                graphics = controller->selection()->orderedSelectedGraphics();
        } else {
            // A graphic counts when its layer is visible and either printable or let in by the
            // preference; one without a layer is left out. The selection above is not filtered
            // this way.
            const bool nonPrinting = KMPreferences::exportNonPrintingLayers();
            for (const Ref<Graphic>& graphic : canvas->allGraphics()) {
                const KMLayer* layer = graphic->layer();
                if (layer && layer->isVisible() && (layer->isPrintable() || nonPrinting))
                    graphics.append(graphic.get());
            }
        }
        rect = KMModel::drawingBoundsForGraphics(graphics);
        // A border of 10 turns a 200 by 100 rectangle at (50, 50) into one of 220 by 120 at (40,
        // 40).
        if (KMPreferences::borderSpace()) {
            const qreal border = KMPreferences::borderAmount();
            rect.adjust(-border, -border, border, border);
        }
    } else if (area == AreaRegion) {
        rect = KMPreferences::exportRegion();
    } else {
        // The choice of all canvases ends up here too and shows the size of the current one.
        rect = QRectF(QPointF(), canvas->canvasSize());
    }
    const QPointF origin = canvas->canvasOrigin();
    // Shown from the canvas origin; storeRegion() adds it back. With the origin at (100, 50) the
    // whole canvas shows x as -100 and y as -50.
    const double values[] = {rect.x() - origin.x(), rect.y() - origin.y(), rect.width(), rect.height()};
    for (int index = 0; index < 4; ++index) {
        m_regionFields[index]->setScale(canvas->displayScale());
        m_regionFields[index]->setPointValue(values[index]);
    }
    // An empty area (no graphics shown) leaves the stored region as it was.
    storeRegion();

    if (!m_shownLargePDFWarning && m_requiredFileType == QLatin1String("pdf") &&
        (rect.width() > kLargestPortablePDFSide || rect.height() > kLargestPortablePDFSide)) {
        // Set before the alert opens, so that a further rebuild does not raise it again.
        m_shownLargePDFWarning = true;
        showAlert(KMLocalizedString(QStringLiteral("Warning: Page Size Too Large")),
                  KMLocalizedString(QStringLiteral("Acrobat and many other applications which read PDF are unable to deal with page sizes larger "
                                                   "than 200 inches (14,400 points). Exporting this document may result in it being "
                                                   "unreadable to these other applications.")));
    }
    return area == AreaRegion;
}

bool KMExportHelper::updateBorderControls()
{
    m_borderCheckbox->setChecked(KMPreferences::borderSpace());
    KMModel* canvas = currentCanvas();
    m_borderAmountField->setScale(canvas ? canvas->displayScale() : nullptr);
    m_borderAmountField->setPointValue(KMPreferences::borderAmount());
    const int area = selectedAreaTag();
    // The border applies to the two areas whose rectangle comes from graphics, the same two that
    // updateRegionControls() widens.
    return !isNativeFamily() && !isVisioXML() && !isOutliner() && (area == AreaSelection || area == AreaAllGraphics);
}

bool KMExportHelper::updateScaleControls()
{
    const bool tiff = extensionIsOneOf({"tiff", "tif"});
    const bool resolutionSettable = !tiff || KMGraphic2Image::canSetTIFFResolution();
    // One pixel per point, or 72 per inch, replaces the stored resolution when a TIFF cannot carry
    // its own; the controls are locked to match.
    if (!resolutionSettable)
        KMPreferences::setPixelsPerPoint(1.0f);
    m_resolutionIntroText->setEnabled(resolutionSettable);
    m_pixelsPerUnitField->setEnabled(resolutionSettable);
    m_unitPopUp->setEnabled(resolutionSettable);

    m_scaleField->setValue(KMPreferences::exportScale() * 100.0);
    const int unit = KMPreferences::exportResolutionUnits().toString() == QLatin1String("Inches") ? ResolutionPerInch : ResolutionPerCentimeter;
    showResolution(KMPreferences::pixelsPerPoint(), unit);
    // This list and the one in updateResolutionControls() differ: eps, pdf and gif have a scale
    // but no resolution, bmp and psd a resolution but no scale.
    return extensionIsOneOf({"jpg", "tiff", "png", "eps", "pdf", "tif", "gif"});
}

// The reverse of updatePixelsPerUnit(), written in the locale that typedResolution() tries first.
void KMExportHelper::showResolution(double pixelsPerPoint, int unit)
{
    selectPopUpTag(m_unitPopUp, unit);
    // The preference is stored from a float, so 300 per inch may come back as 299.99999; five
    // significant digits show it as 300 again.
    m_pixelsPerUnitField->setText(QLocale().toString(pixelsPerPoint * pointsPerResolutionUnit(unit), 'g', kExportResolutionDigits));
    // Marks the text as not typed, so endEditing() leaves it alone.
    m_pixelsPerUnitField->setModified(false);
}

bool KMExportHelper::updateResolutionControls() { return extensionIsOneOf({"jpg", "tiff", "tif", "bmp", "png", "psd"}); }

bool KMExportHelper::updatePreviewTypeControls()
{
    selectPopUpTag(m_epsPreviewTypePopUp, KMPreferences::exportEPSPreview());
    return m_requiredFileType == QLatin1String("eps");
}

bool KMExportHelper::updateCompressionControls()
{
    // Clamped so that a stored factor outside 0 to 1 stays on the slider, and rounded because 0.29
    // times 100 falls just below 29 in floating point, which a plain cast would cut to 28.
    m_compressionSlider->setValue(int(std::lround(std::clamp(double(KMPreferences::compressionFactor()), 0.0, 1.0) * kJPEGQualitySteps)));
    return m_requiredFileType == QLatin1String("jpg");
}

bool KMExportHelper::updateTransparencyControls()
{
    if (isNativeFamily() || isVisioXML() || isOutliner()) {
        // Ticked for display without touching the preference, unlike the formats below, which
        // store an opaque background. After a switch from jpg to png the checkbox therefore starts
        // unticked.
        m_backgroundCheckbox->setChecked(true);
        return false;
    }
    // Our picture type's own extension is "pict"; "pct" is the older one.
    if (extensionIsOneOf({"jpg", "bmp", "pct", "pict"})) {
        // These formats have no transparency: the background is stored as drawn.
        setBackgroundIsTransparent(false);
        m_backgroundCheckbox->setChecked(false);
        return false;
    }
    m_backgroundCheckbox->setChecked(!KMPreferences::drawTIFFBackground());
    return true;
}

bool KMExportHelper::updateNotesControlsView()
{
    m_notesCheckbox->setChecked(KMPreferences::exportMorvaneNotes());
    return m_requiredFileType == QLatin1String("pdf");
}

bool KMExportHelper::updateMorvaneControls()
{
    if (m_requiredFileType != QLatin1String("morvane"))
        return false;
    m_readOnlyCheckbox->setChecked(KMPreferences::exportMorvaneReadOnly());
    m_copyImagesCheckbox->setChecked(KMPreferences::exportMorvaneCopyLinkedImages());
    selectPopUpTag(m_exportPreferredTypePopUp, KMPreferences::exportMorvanePreferredFileType());
    // updateOutlinerControls() fills this same checkbox from another preference;
    // setCompressAction() tests the type again to know which one to write.
    m_exportCompressedCheckbox->setChecked(KMPreferences::exportMorvaneCompress());
    m_exportQuickLookCheckbox->setChecked(KMPreferences::exportMorvaneQuickLook());
    return true;
}

bool KMExportHelper::updateOutlinerControls()
{
    if (!isOutliner())
        return false;
    m_exportCompressedCheckbox->setChecked(KMPreferences::exportOutlinerCompress());
    return true;
}

