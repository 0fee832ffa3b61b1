#pragma once
// The document's print settings as a property-list archive that records only what differs from
// the application's shared print settings, and the margin checks the document makes when the
// paper changes. Companion of the platform's PrintInfo.
#include "KytoFoundation/Ref.h"

#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

class PrintInfo;

class PrintInfoArchive {
public:
    // Each entry is an array of strings: [type, text], or ["none"] for a setting the shared
    // print info has and this one lacks. Paper size and margins are always written.
    static QVariantMap propertyListRepresentation(const PrintInfo& printInfo);
    // The shared settings with the archive's entries applied; unusable entries are skipped.
    static Ref<PrintInfo> printInfoWithPropertyListRepresentation(const QVariantMap& archive);

    // Shrinks the margins of each direction that leaves less than minimum, keeping their
    // proportion; a paper smaller than the minimum gets margins of 0.
    static void adjustMarginsForMinimumUsableSize(PrintInfo& printInfo, const QSizeF& minimum);
    // The margins that leave exactly the imageable rectangle on the paper.
    static void getMargins(float* left, float* right, float* top, float* bottom,
                           const QSizeF& paperSize, const QRectF& imageableRect);
    static bool marginsAllowUsableSize(const PrintInfo& printInfo, const QSizeF& size);
};
