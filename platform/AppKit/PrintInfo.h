#pragma once
// Print settings of a document or of the application: a settings dictionary under the
// platform's key names (paper, margins, orientation, pagination, scaling), typed accessors for
// what the model reads, the printer's imageable area when a printer reported one, and
// conversion to and from QPageLayout for Qt's print and page-setup dialogs.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <optional>

// Keys of the settings dictionary.
extern const QString NSPrintPaperName;
extern const QString NSPrintPaperSize;        // QSizeF, points, as oriented
extern const QString NSPrintLeftMargin;       // float, points
extern const QString NSPrintRightMargin;      // float, points
extern const QString NSPrintTopMargin;        // float, points
extern const QString NSPrintBottomMargin;     // float, points
extern const QString NSPrintOrientation;      // int, PrintInfo::Orientation
extern const QString NSPrintHorizontalPagination; // int, PrintInfo::Pagination
extern const QString NSPrintVerticalPagination;   // int, PrintInfo::Pagination
extern const QString NSPrintScalingFactor;    // float
extern const QString NSPrintHorizontallyCentered; // bool
extern const QString NSPrintVerticallyCentered;   // bool
extern const QString NSPrintReverseOrientation;   // int
extern const QString NSPrintPrinterName;      // QString
extern const QString NSPrintJobDisposition;   // QString
extern const QString NSPrintSavePath;         // QString
extern const QString NSPrintFaxNumber;        // QString
extern const QString NSPrintTime;             // QDateTime

class PrintInfo : public KFObject {
public:
    enum Orientation { Portrait = 0, Landscape = 1 };
    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

    // US Letter, portrait, margins 72 points left and right and 90 top and bottom, scale 1.
    PrintInfo();
    explicit PrintInfo(const QVariantMap& dictionary);

    // The application-wide settings new documents start from.
    static Ref<PrintInfo> sharedPrintInfo();
    static void setSharedPrintInfo(const Ref<PrintInfo>& printInfo);

    Ref<PrintInfo> copy() const;

    const QVariantMap& dictionary() const { return m_dictionary; }
    QVariantMap& dictionary() { return m_dictionary; }

    QString paperName() const;
    void setPaperName(const QString& name);
    QSizeF paperSize() const;
    void setPaperSize(const QSizeF& size);
    float leftMargin() const { return floatValue(NSPrintLeftMargin); }
    float rightMargin() const { return floatValue(NSPrintRightMargin); }
    float topMargin() const { return floatValue(NSPrintTopMargin); }
    float bottomMargin() const { return floatValue(NSPrintBottomMargin); }
    void setLeftMargin(float margin) { m_dictionary.insert(NSPrintLeftMargin, margin); }
    void setRightMargin(float margin) { m_dictionary.insert(NSPrintRightMargin, margin); }
    void setTopMargin(float margin) { m_dictionary.insert(NSPrintTopMargin, margin); }
    void setBottomMargin(float margin) { m_dictionary.insert(NSPrintBottomMargin, margin); }
    Orientation orientation() const;
    void setOrientation(Orientation orientation);
    Pagination horizontalPagination() const;
    void setHorizontalPagination(Pagination pagination);
    Pagination verticalPagination() const;
    void setVerticalPagination(Pagination pagination);
    float scalingFactor() const;

    // The part of the paper the printer can mark, in points from the paper's top left; the whole
    // paper when no printer reported its limits.
    QRectF imageablePageBounds() const;
    void setImageablePageBounds(const std::optional<QRectF>& bounds) { m_imageable = bounds; }

    // Paper, orientation and margins as a page layout; the printer's unprintable borders (when
    // known) become its minimum margins.
    QPageLayout pageLayout() const;
    // Takes paper, orientation and margins from a layout; its minimum margins, when any, give
    // the imageable area.
    void setPageLayout(const QPageLayout& layout);

    QVariantMap debugDictionary() const override;

private:
    float floatValue(const QString& key) const;

    QVariantMap m_dictionary;
    std::optional<QRectF> m_imageable;
};
