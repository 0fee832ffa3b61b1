#include "shapes/LoadableLineEnd.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

namespace LoadableLineEndDetail {

const QString kNameKey = QStringLiteral("Name");
const QString kGapKey = QStringLiteral("Gap");
const QString kLineGapKey = QStringLiteral("LineGap");
const QString kWidthKey = QStringLiteral("Width");
const QString kOldIndexKey = QStringLiteral("OldIndex");
const QString kPathKey = QStringLiteral("Path");
const QString kShouldExportKey = QStringLiteral("ShouldExport");
const QString kFilledKey = QStringLiteral("Filled");
const QString kYes = QStringLiteral("YES");

} // namespace LoadableLineEndDetail

Ref<LineEnd> LoadableLineEnd::copy() const
{
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    end->copyLineEnd(*this);
    return end;
}

void LoadableLineEnd::copyLineEnd(const LoadableLineEnd& other)
{
    m_bezierPath = other.m_bezierPath;
    m_lineEndName = other.m_lineEndName;
    m_gap = other.m_gap;
    m_lineGap = other.m_lineGap;
    m_isFilled = other.m_isFilled;
    m_unscaledWidth = other.m_unscaledWidth;
    m_shouldExport = other.m_shouldExport;
    m_oldIndex = other.m_oldIndex;
}

QVariantMap LoadableLineEnd::propertyListRepresentation() const
{
    using namespace LoadableLineEndDetail;
    QVariantMap dict;
    if (!m_lineEndName.isNull())
        dict.insert(kNameKey, m_lineEndName);
    dict.insert(kGapKey, double(m_gap));
    dict.insert(kLineGapKey, double(m_lineGap));
    dict.insert(kWidthKey, double(m_unscaledWidth));
    dict.insert(kPathKey, m_bezierPath ? m_bezierPath->propertyListRepresentation()
                                       : BezierPath().propertyListRepresentation());
    if (m_shouldExport)
        dict.insert(kShouldExportKey, kYes);
    if (m_isFilled)
        dict.insert(kFilledKey, kYes);
    return dict;
}

void LoadableLineEnd::loadPropertyListRepresentation(const QVariantMap& dict)
{
    using namespace LoadableLineEndDetail;
    if (dict.contains(kFilledKey))
        m_isFilled = isYesForKey(dict, kFilledKey);
    m_oldIndex = intForKey(dict, kOldIndexKey, m_oldIndex);
    if (dict.contains(kNameKey))
        m_lineEndName = stringForKey(dict, kNameKey);
    if (dict.contains(kPathKey)) {
        auto path = std::make_shared<BezierPath>();
        if (!path->loadPropertyListRepresentation(dict.value(kPathKey)))
            KBRaise(NSInvalidArgumentException,
                    QStringLiteral("Line end %1 has a malformed \"Path\"").arg(m_lineEndName));
        m_bezierPath = std::move(path);
    }
    m_gap = floatForKey(dict, kGapKey, m_gap);
    m_lineGap = floatForKey(dict, kLineGapKey, m_lineGap);
    m_unscaledWidth = floatForKey(dict, kWidthKey, m_unscaledWidth);
    if (dict.contains(kShouldExportKey))
        m_shouldExport = isYesForKey(dict, kShouldExportKey);
}
