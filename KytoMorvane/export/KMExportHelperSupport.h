/*
 * Translates between control tags and stored values, and wraps the pop-up and preference calls
 * that the slots and the update methods both use. The definitions are inline or constexpr, so
 * several source files can include them. The lookups have a fallback: an unknown HTML picture type
 * or tag reads as JPEG, an unknown unit as centimetres, and an unknown pop-up tag as the first
 * item.
 */
#pragma once
// What the files of the export options share: the tables between the controls' tags and the
// stored values, and the preferences the controls write.
#include "export/KMExportHelper.h"

#include "AppKit/Pasteboard.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace KMExportHelperDetail {

inline const QString kLastExportTypeKey = QStringLiteral("LastExportType");
constexpr double kExportPointsPerInch = 72;
constexpr double kExportPointsPerCentimeter = 72 / 2.54; // 28.346457
constexpr int kExportResolutionDigits = 5; // significant digits of a resolution shown
constexpr int kJPEGQualitySteps = 100; // slider positions for JPEG quality 0 … 1

inline QString HTMLImageTypeForTag(int tag)
{
    switch (tag) {
    case KMExportHelper::HTMLImageTIFF:
        return Pasteboard::TIFFType;
    case KMExportHelper::HTMLImageGIF:
        return QStringLiteral("GIF Format");
    case KMExportHelper::HTMLImagePNG:
        return QStringLiteral("PNG");
    default:
        return QStringLiteral("JPEG Format");
    }
}

inline int tagForHTMLImageType(const QString& type)
{
    // Searches through HTMLImageTypeForTag() so that both directions use one table. A new tag has
    // to be added to this list as well as to the switch.
    for (int tag : {KMExportHelper::HTMLImageJPEG, KMExportHelper::HTMLImageTIFF, KMExportHelper::HTMLImageGIF, KMExportHelper::HTMLImagePNG})
        if (HTMLImageTypeForTag(tag) == type)
            return tag;
    return KMExportHelper::HTMLImageJPEG;
}

inline double pointsPerResolutionUnit(int unit) { return unit == KMExportHelper::ResolutionPerInch ? kExportPointsPerInch : kExportPointsPerCentimeter; }

inline void setPopUpItemEnabled(QComboBox* popUp, int index, bool enabled)
{
    // A pop-up with another kind of model, or a row without an item, is left unchanged.
    if (auto* model = qobject_cast<QStandardItemModel*>(popUp->model()))
        if (QStandardItem* item = model->item(index))
            item->setEnabled(enabled);
}

inline void selectPopUpTag(QComboBox* popUp, int tag)
{
    const int index = popUp->findData(tag);
    // findData() gives -1 for a tag without an item, and passing that on would leave the pop-up
    // blank.
    popUp->setCurrentIndex(index < 0 ? 0 : index);
}

inline KFPreferenceWrapper& exportPreferences() { return KFPreferenceWrapper::sharedPreferenceWrapper(); }

inline void syncExportDefaults() { exportPreferences().autoSynchronize(); }

} // namespace KMExportHelperDetail
