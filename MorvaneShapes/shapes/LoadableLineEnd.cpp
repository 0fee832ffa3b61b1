/*
 * Reads, writes and copies line ends whose outline and measures come from a dictionary. Reading
 * changes just what the dictionary names, so a fresh end keeps its defaults for the rest, and
 * copies share the outline instead of duplicating it.
 */
#include "shapes/LoadableLineEnd.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <cmath>
#include <optional>

namespace LoadableLineEndDetail {

const QString kNameKey = QStringLiteral("Name");
const QString kGapKey = QStringLiteral("Gap");
const QString kLineGapKey = QStringLiteral("LineGap");
const QString kWidthKey = QStringLiteral("Width");
const QString kOldIndexKey = QStringLiteral("OldIndex");
const QString kPathKey = QStringLiteral("Path");
const QString kShouldExportKey = QStringLiteral("ShouldExport");
const QString kFilledKey = QStringLiteral("Filled");

// A length of a definition read from outside: finite and no larger than limit in magnitude, else
// the value stays as it was, so that a damaged end never reaches placement or routing.
float boundedFloatForKey(const QVariantMap& dict, const QString& key, float current, float limit)
{
    if (!dict.contains(key))
        return current;
    const std::optional<float> value = finiteFloatFromValue(dict.value(key));
    // The limit itself is accepted in both directions: with a limit of 1000, -1000 is taken and
    // 1000.5 leaves the current value.
    return value && std::abs(*value) <= limit ? *value : current;
}

} // namespace LoadableLineEndDetail

Ref<LineEnd> LoadableLineEnd::copy() const
{
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    end->copyLineEnd(*this);
    return end;
}

void LoadableLineEnd::copyLineEnd(const LoadableLineEnd& other)
{
    // Copies the pointer, so both ends use one outline. Placement is left out on purpose of the
    // fresh copy; a new definition field has to be added here, or ends from the registry would
    // lack it.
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
    // Written even without an outline, as an empty path, whereas the name is left out when null.
    dict.insert(kPathKey, m_bezierPath ? m_bezierPath->propertyListRepresentation()
                                       : BezierPath().propertyListRepresentation());
    // Flags appear just when set, since a fresh end reads a missing flag as false.
    if (m_shouldExport)
        dict.insert(kShouldExportKey, ArchiveYes);
    if (m_isFilled)
        dict.insert(kFilledKey, ArchiveYes);
    return dict;
}

void LoadableLineEnd::loadPropertyListRepresentation(const QVariantMap& dict)
{
    using namespace LoadableLineEndDetail;
    if (dict.contains(kFilledKey))
        m_isFilled = isYesForKey(dict, kFilledKey);
    m_oldIndex = intForKey(dict, kOldIndexKey, m_oldIndex);
    // Read before the path, so that the error below can name the end.
    if (dict.contains(kNameKey))
        m_lineEndName = stringForKey(dict, kNameKey);
    if (dict.contains(kPathKey)) {
        // Read into a new object and assigned after success: ends sharing the earlier outline are
        // not affected, and a malformed path leaves it in place.
        auto path = std::make_shared<BezierPath>();
        if (!path->loadPropertyListRepresentation(dict.value(kPathKey)))
            KBRaise(NSInvalidArgumentException,
                    QStringLiteral("Line end %1 has a malformed \"Path\"").arg(m_lineEndName));
        m_bezierPath = std::move(path);
    }
    m_gap = boundedFloatForKey(dict, kGapKey, m_gap, kMaxLength);
    m_lineGap = boundedFloatForKey(dict, kLineGapKey, m_lineGap, kMaxLineGap);
    m_unscaledWidth = boundedFloatForKey(dict, kWidthKey, m_unscaledWidth, kMaxLength);
    if (dict.contains(kShouldExportKey))
        m_shouldExport = isYesForKey(dict, kShouldExportKey);
}
