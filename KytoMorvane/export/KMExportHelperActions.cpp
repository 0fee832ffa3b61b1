/*
 * Stores what the user sets in the export controls in KMPreferences and, where other controls
 * depend on the value, refreshes them through updateUI(). The slots return without storing while
 * m_updating is set, so that filling a control from the preferences is not taken for a user's
 * change. Typed text is stored late: endEditing() looks for fields whose modified flag is still up
 * and runs their actions before another change goes on. Lengths and resolutions are converted on
 * the way in, to points, pixels per point and canvas coordinates.
 */
#include "export/KMExportHelper.h"
#include "export/KMExportHelperSupport.h"

#include "inspectors/UnitTextField.h"
#include "shell/KMPreferences.h"

#include "document/KMModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <cmath>

using namespace KMExportHelperDetail;

// ---- Actions ----------------------------------------------------------------------------------

void KMExportHelper::endEditing()
{
    // Typing raises a line edit's modified flag and setText() lowers it, so a value put in by the
    // code does not count as a pending edit.
    if (m_pixelsPerUnitField->isModified())
        pixelsPerUnitAction();
    if (m_borderAmountField->isModified())
        borderAmountAction();
    // One call stores the four fields together and lowers their flags, so the loop stops at the
    // first edited one.
    for (UnitTextField* field : m_regionFields)
        if (field->isModified()) {
            regionFieldAction();
            break;
        }
    // The spin box may hold typed text it has not yet turned into a value; this makes value()
    // agree with what is seen.
    if (m_scaleField->hasFocus())
        m_scaleField->interpretText();
}

// For controls whose value decides what other groups show, as the area decides whether the border
// applies. The rebuild comes last because it reads the value just stored.
void KMExportHelper::storeAndRebuild(const std::function<void()>& store)
{
    if (m_updating)
        return;
    endEditing();
    store();
    syncExportDefaults();
    updateUI();
}

void KMExportHelper::areaMatrixAction()
{
    storeAndRebuild([this] { KMPreferences::setExportAreaType(selectedAreaTag()); });
}

void KMExportHelper::HTMLTypeMatrixAction()
{
    // With no button checked checkedId() is -1, which HTMLImageTypeForTag() turns into JPEG.
    storeAndRebuild([this] { KMPreferences::setHTMLImageType(HTMLImageTypeForTag(m_HTMLTypeMatrix->checkedId())); });
}

void KMExportHelper::scaleAction()
{
    if (m_updating)
        return;
    // The field shows percent and the preference holds a factor: 150 is stored as 1.5.
    KMPreferences::setExportScale(float(m_scaleField->value() / 100.0));
    syncExportDefaults();
}

void KMExportHelper::pixelsPerUnitAction()
{
    if (m_updating)
        return;
    // updateUI() follows a refused value too, so that the field can go back to the stored
    // resolution.
    updatePixelsPerUnit(m_unitPopUp->currentData().toInt(), typedResolution());
    updateUI();
}

double KMExportHelper::typedResolution() const
{
    const QString text = m_pixelsPerUnitField->text().trimmed();
    bool ok = false;
    // The user's locale goes first: where the comma is the decimal sign, "118,5" reads as 118.5.
    // Text it refuses is tried again with the C locale's point, and text neither can read becomes
    // NaN, which updatePixelsPerUnit() turns down.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok ? value : std::nan("");
}

// Returns false and leaves the preference alone when the value is refused. NaN compares false with
// any number, so !(value > 0) catches it where value <= 0 would let it through.
bool KMExportHelper::updatePixelsPerUnit(int unit, double value)
{
    // A resolution is a positive number; one that makes a picture unallocatable is the
    // renderer's to refuse.
    if (!(value > 0) || !std::isfinite(value)) {
        beep();
        return false;
    }
    // 300 per inch is stored as 300 / 72 = 4.1667 pixels per point, 100 per centimetre as 100 /
    // 28.3465 = 3.5278.
    KMPreferences::setPixelsPerPoint(float(value / pointsPerResolutionUnit(unit)));
    syncExportDefaults();
    return true;
}

void KMExportHelper::unitPopUpAction()
{
    if (m_updating)
        return;
    if (m_pixelsPerUnitField->isModified()) {
        // What was typed was meant in the unit shown while it was typed.
        const int previous = KMPreferences::exportResolutionUnits().toString() == QLatin1String("Inches") ? ResolutionPerInch : ResolutionPerCentimeter;
        // With 300 typed under inches and centimetres just chosen, 4.1667 pixels per point is
        // stored, which then shows as 118.11.
        updatePixelsPerUnit(previous, typedResolution());
        // Lowered here so that a later endEditing() does not store the same text again under the
        // new unit.
        m_pixelsPerUnitField->setModified(false);
    } else {
        endEditing();
    }
    // A tag other than per inch is stored as centimetres; reading follows the same rule, where a
    // string other than "Inches" means centimetres.
    KMPreferences::setExportResolutionUnits(m_unitPopUp->currentData().toInt() != ResolutionPerInch ? QStringLiteral("Centimeters")
                                                                                                     : QStringLiteral("Inches"));
    syncExportDefaults();
    updateUI();
}

void KMExportHelper::borderAction()
{
    storeAndRebuild([this] { KMPreferences::setBorderSpace(m_borderCheckbox->isChecked()); });
}

void KMExportHelper::borderAmountAction()
{
    if (m_updating)
        return;
    const std::optional<double> amount = m_borderAmountField->pointValue();
    // Lowered before updateUI() and for refused text as well, so that one entry is not handled
    // twice.
    m_borderAmountField->setModified(false);
    // A border is added around the graphics; a negative one would cut them off.
    if (!amount || *amount < 0) {
        beep();
    } else {
        KMPreferences::setBorderAmount(float(*amount));
        syncExportDefaults();
    }
    updateUI();
}

void KMExportHelper::regionFieldAction()
{
    // storeRegion() does the checking and storing; when it succeeds the fields already show what
    // was stored.
    if (m_updating || storeRegion())
        return;
    // A region is a place and a positive size; anything else keeps the region stored before.
    beep();
    KMModel* canvas = currentCanvas();
    const QPointF origin = canvas ? canvas->canvasOrigin() : QPointF();
    const QRectF stored = KMPreferences::exportRegion();
    // The region is stored in canvas coordinates but shown from the canvas origin: a stored x of
    // 130 with the origin at 100 shows as 30.
    const double shown[] = {stored.x() - origin.x(), stored.y() - origin.y(), stored.width(), stored.height()};
    for (int index = 0; index < 4; ++index)
        m_regionFields[index]->setPointValue(shown[index]);
}

// Reads the four fields, adds the canvas origin back and stores the region. Returns false with
// nothing stored when a value is missing or a side is not above zero; x and y may be negative.
// updateRegionControls() also calls it, after filling the fields itself.
bool KMExportHelper::storeRegion()
{
    KMModel* canvas = currentCanvas();
    const QPointF origin = canvas ? canvas->canvasOrigin() : QPointF();
    std::optional<double> values[4];
    // The flags are lowered before the check, so a refused region is no longer pending either.
    for (int index = 0; index < 4; ++index) {
        values[index] = m_regionFields[index]->pointValue();
        m_regionFields[index]->setModified(false);
    }
    if (!values[0] || !values[1] || !values[2] || !values[3] || !(*values[2] > 0) || !(*values[3] > 0))
        return false;
    KMPreferences::setExportRegion(QRectF(*values[0] + origin.x(), *values[1] + origin.y(), *values[2], *values[3]));
    syncExportDefaults();
    return true;
}

void KMExportHelper::setCompressionFactorAction()
{
    if (m_updating)
        return;
    // The slider position 80 is stored as 0.8. The cast to double matters: dividing two integers
    // would give 0 for positions below 100.
    exportPreferences().setObject(double(m_compressionSlider->value()) / kJPEGQualitySteps, JPEGCompressionKey);
    syncExportDefaults();
}

void KMExportHelper::setBackgroundAction()
{
    if (m_updating)
        return;
    setBackgroundIsTransparent(m_backgroundCheckbox->isChecked());
}

// The preference has the opposite sense, whether the background is drawn. The m_updating test
// stays in the slot because updateTransparencyControls() calls this method to force the value.
void KMExportHelper::setBackgroundIsTransparent(bool transparent)
{
    KMPreferences::setDrawTIFFBackground(!transparent);
    syncExportDefaults();
}

void KMExportHelper::setIncludeNotesAction()
{
    if (!m_updating)
        KMPreferences::setExportMorvaneNotes(m_notesCheckbox->isChecked());
}

void KMExportHelper::nonPrintingLayersAction()
{
    if (m_updating)
        return;
    KMPreferences::setExportNonPrintingLayers(m_nonPrintingCheckbox->isChecked());
    // The all-graphics region follows which layers are exported.
    updateUI();
}

void KMExportHelper::epsPreviewTypeAction()
{
    if (!m_updating)
        KMPreferences::setExportEPSPreview(m_epsPreviewTypePopUp->currentData().toInt());
}

void KMExportHelper::setReadOnlyAction()
{
    if (!m_updating)
        KMPreferences::setExportMorvaneReadOnly(m_readOnlyCheckbox->isChecked());
}

void KMExportHelper::setCopyImagesAction()
{
    if (!m_updating)
        KMPreferences::setExportMorvaneCopyLinkedImages(m_copyImagesCheckbox->isChecked());
}

void KMExportHelper::exportPreferredFileTypeAction()
{
    if (!m_updating)
        KMPreferences::setExportMorvanePreferredFileType(m_exportPreferredTypePopUp->currentData().toInt());
}

void KMExportHelper::setCompressAction()
{
    if (m_updating)
        return;
    // One checkbox serves two preferences. The morvane extension is tested first, and for a type
    // that is neither the click is dropped.
    if (m_requiredFileType == QLatin1String("morvane"))
        KMPreferences::setExportMorvaneCompress(m_exportCompressedCheckbox->isChecked());
    else if (isOutliner())
        KMPreferences::setExportOutlinerCompress(m_exportCompressedCheckbox->isChecked());
}

void KMExportHelper::setQuickLookAction()
{
    if (!m_updating)
        KMPreferences::setExportMorvaneQuickLook(m_exportQuickLookCheckbox->isChecked());
}

