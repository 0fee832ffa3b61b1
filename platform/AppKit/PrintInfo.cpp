/*
 * Holds page setup as a dictionary of QVariant values under string keys, with typed getters and
 * setters over it. The printable area is kept apart from the dictionary, in m_imageable.
 * pageLayout turns the settings into a QPageLayout and setPageLayout takes one back, with lengths
 * stored in points. Paper size is kept as the sheet is turned, so a landscape page is already
 * wide, while QPageLayout wants the portrait size. One replaceable shared instance serves the
 * whole program.
 */
#include "AppKit/PrintInfo.h"

#include <QMarginsF>
#include <QPageSize>

const QString NSPrintPaperName = QStringLiteral("NSPaperName");
const QString NSPrintPaperSize = QStringLiteral("NSPaperSize");
const QString NSPrintLeftMargin = QStringLiteral("NSLeftMargin");
const QString NSPrintRightMargin = QStringLiteral("NSRightMargin");
const QString NSPrintTopMargin = QStringLiteral("NSTopMargin");
const QString NSPrintBottomMargin = QStringLiteral("NSBottomMargin");
const QString NSPrintOrientation = QStringLiteral("NSOrientation");
const QString NSPrintHorizontalPagination = QStringLiteral("NSHorizontalPagination");
const QString NSPrintVerticalPagination = QStringLiteral("NSVerticalPagination");
const QString NSPrintScalingFactor = QStringLiteral("NSScalingFactor");
const QString NSPrintHorizontallyCentered = QStringLiteral("NSHorizontallyCentered");
const QString NSPrintVerticallyCentered = QStringLiteral("NSVerticallyCentered");
const QString NSPrintReverseOrientation = QStringLiteral("NSPrintReverseOrientation");
const QString NSPrintPrinterName = QStringLiteral("NSPrinterName");
const QString NSPrintJobDisposition = QStringLiteral("NSJobDisposition");
const QString NSPrintSavePath = QStringLiteral("NSJobSavingURL");
const QString NSPrintFaxNumber = QStringLiteral("NSFaxNumber");
const QString NSPrintTime = QStringLiteral("NSPrintTime");

namespace PrintInfoDetail {

constexpr float kDefaultSideMargin = 72;     // points
constexpr float kDefaultTopBottomMargin = 90; // points

// Returned by reference so that setSharedPrintInfo can swap the instance; holders of the earlier
// one keep theirs.
Ref<PrintInfo>& shared()
{
    static Ref<PrintInfo> instance = makeRef<PrintInfo>();
    return instance;
}

} // namespace PrintInfoDetail

PrintInfo::PrintInfo()
{
    const QPageSize letter(QPageSize::Letter);
    // Letter is 612 by 792 points, so these margins leave 612 - 2 * 72 = 468 by 792 - 2 * 90 = 612
    // for content.
    m_dictionary = {
        {NSPrintPaperName, letter.key()},
        {NSPrintPaperSize, letter.size(QPageSize::Point)},
        {NSPrintLeftMargin, PrintInfoDetail::kDefaultSideMargin},
        {NSPrintRightMargin, PrintInfoDetail::kDefaultSideMargin},
        {NSPrintTopMargin, PrintInfoDetail::kDefaultTopBottomMargin},
        {NSPrintBottomMargin, PrintInfoDetail::kDefaultTopBottomMargin},
        {NSPrintOrientation, int(Portrait)},
        {NSPrintHorizontalPagination, int(ClipPagination)},
        {NSPrintVerticalPagination, int(AutoPagination)},
        {NSPrintScalingFactor, 1.0f},
        {NSPrintHorizontallyCentered, true},
        {NSPrintVerticallyCentered, true},
        {NSPrintJobDisposition, QStringLiteral("NSPrintSpoolJob")},
    };
}

// Takes the map as it stands and adds no defaults: floatValue then gives 0 for an absent number,
// and scalingFactor gives 1.
PrintInfo::PrintInfo(const QVariantMap& dictionary) : m_dictionary(dictionary) {}

Ref<PrintInfo> PrintInfo::sharedPrintInfo()
{
    return PrintInfoDetail::shared();
}

void PrintInfo::setSharedPrintInfo(const Ref<PrintInfo>& printInfo)
{
    if (printInfo)
        PrintInfoDetail::shared() = printInfo;
}

Ref<PrintInfo> PrintInfo::copy() const
{
    Ref<PrintInfo> result = makeRef<PrintInfo>(m_dictionary);
    // The printable area is not in the dictionary, so it has to be carried over separately.
    result->m_imageable = m_imageable;
    return result;
}

float PrintInfo::floatValue(const QString& key) const
{
    return m_dictionary.value(key).toFloat();
}

QString PrintInfo::paperName() const
{
    return m_dictionary.value(NSPrintPaperName).toString();
}

void PrintInfo::setPaperName(const QString& name)
{
    m_dictionary.insert(NSPrintPaperName, name);
}

QSizeF PrintInfo::paperSize() const
{
    return m_dictionary.value(NSPrintPaperSize).toSizeF();
}

void PrintInfo::setPaperSize(const QSizeF& size)
{
    m_dictionary.insert(NSPrintPaperSize, size);
}

PrintInfo::Orientation PrintInfo::orientation() const
{
    return m_dictionary.value(NSPrintOrientation).toInt() == Landscape ? Landscape : Portrait;
}

void PrintInfo::setOrientation(Orientation orientation)
{
    // Changes this entry only. The paper size has to be set to match, since pageLayout transposes
    // it for landscape.
    m_dictionary.insert(NSPrintOrientation, int(orientation));
}

PrintInfo::Pagination PrintInfo::horizontalPagination() const
{
    const int value = m_dictionary.value(NSPrintHorizontalPagination).toInt();
    // A stored number that is neither of these reads as AutoPagination instead of becoming an
    // invalid enum value.
    return value == FitPagination || value == ClipPagination ? Pagination(value) : AutoPagination;
}

void PrintInfo::setHorizontalPagination(Pagination pagination)
{
    m_dictionary.insert(NSPrintHorizontalPagination, int(pagination));
}

PrintInfo::Pagination PrintInfo::verticalPagination() const
{
    const int value = m_dictionary.value(NSPrintVerticalPagination).toInt();
    return value == FitPagination || value == ClipPagination ? Pagination(value) : AutoPagination;
}

void PrintInfo::setVerticalPagination(Pagination pagination)
{
    m_dictionary.insert(NSPrintVerticalPagination, int(pagination));
}

float PrintInfo::scalingFactor() const
{
    bool ok = false;
    const float factor = m_dictionary.value(NSPrintScalingFactor).toFloat(&ok);
    // Missing, non-numeric, zero and negative entries all give 1, so the result is always
    // positive: 0.5 stays 0.5, while -2 becomes 1.
    return ok && factor > 0 ? factor : 1.0f;
}

QRectF PrintInfo::imageablePageBounds() const
{
    if (m_imageable)
        return *m_imageable;
    return QRectF(QPointF(0, 0), paperSize());
}

QPageLayout PrintInfo::pageLayout() const
{
    // QPageLayout keeps the portrait paper and applies the orientation itself.
    QSizeF portrait = paperSize();
    const bool landscape = orientation() == Landscape;
    // A landscape Letter page, stored as 792 by 612, becomes 612 by 792 here.
    if (landscape)
        portrait.transpose();
    const QString name = paperName();
    QPageSize pageSize(portrait, QPageSize::Point, name, QPageSize::ExactMatch);
    QMarginsF minimum;
    if (m_imageable) {
        const QRectF paper(QPointF(0, 0), paperSize());
        // setPaperSize leaves m_imageable alone, so the area may reach past a smaller sheet;
        // clipping it keeps such an overhang from giving negative minimum margins. On 612 by 792
        // paper, an area at 18, 18 sized 576 by 756 gives 18 on all four sides.
        const QRectF area = m_imageable->intersected(paper);
        minimum = QMarginsF(area.left(), area.top(), paper.right() - area.right(),
                            paper.bottom() - area.bottom());
    }
    const QMarginsF margins(leftMargin(), topMargin(), rightMargin(), bottomMargin());
    QPageLayout layout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Point, QMarginsF());
    layout.setMode(QPageLayout::FullPageMode); // margins below the printer's minimum stay as set
    layout.setMinimumMargins(minimum);
    layout.setMargins(margins);
    return layout;
}

void PrintInfo::setPageLayout(const QPageLayout& layout)
{
    // Already turned to the layout's orientation, as paperSize expects, and in whole points.
    const QRectF paper = layout.fullRectPoints();
    setPaperSize(paper.size());
    setPaperName(layout.pageSize().key());
    setOrientation(layout.orientation() == QPageLayout::Landscape ? Landscape : Portrait);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    setLeftMargin(float(margins.left()));
    setRightMargin(float(margins.right()));
    setTopMargin(float(margins.top()));
    setBottomMargin(float(margins.bottom()));
    // These come in the layout's own units, unlike the margins above. The page width in both units
    // gives the factor: for A4 in millimetres 595 / 210 = 2.833, so 5 mm becomes about 14.2
    // points.
    QMarginsF minimum = layout.minimumMargins();
    if (layout.units() != QPageLayout::Point) {
        const qreal toPoints = layout.fullRectPoints().width() / layout.fullRect().width();
        minimum *= toPoints;
    }
    // Zero minimum margins mean the whole sheet is printable; clearing the area lets
    // imageablePageBounds follow later changes of paper size.
    if (minimum.isNull())
        m_imageable.reset();
    else
        m_imageable = QRectF(QPointF(0, 0), paper.size()).marginsRemoved(minimum);
}

QVariantMap PrintInfo::debugDictionary() const
{
    QVariantMap d = KFObject::debugDictionary();
    d.insert(QStringLiteral("settings"), m_dictionary);
    return d;
}
