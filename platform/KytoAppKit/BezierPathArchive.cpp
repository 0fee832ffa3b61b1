// The property-list archive of a path: a dictionary whose "Elements" list holds one string per
// element ("M x y", "L x y", "C x1 y1 x2 y2 x y", "Z"), each coordinate in the shortest decimal
// form that reads back as the same 32-bit float, so every point survives exactly.
#include "AppKit/BezierPath.h"

#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFFloatString.h"

#include <QStringList>

#include <cmath>

namespace BezierPathArchiveDetail {

const QString kElementsKey = QStringLiteral("Elements");
const QString kWindingRuleKey = QStringLiteral("WindingRule");
// Checked before the element vector is reserved, so an oversized list costs no further memory
// here.
constexpr qsizetype kMaxArchivedElements = 4'000'000; // far beyond any drawing; bounds hostile input

// Reads count x, y pairs from the parts after the element letter, so parts must hold at least 1 +
// 2 * count entries; the caller checks this first. On failure some points may already be written.
bool parseCoordinates(const QStringList& parts, int count, QPointF* points)
{
    for (int k = 0; k < count; ++k) {
        float x = 0, y = 0;
        if (!KFFloatFromString(parts[1 + 2 * k], &x) || !KFFloatFromString(parts[2 + 2 * k], &y))
            return false;
        points[k] = QPointF(x, y);
    }
    return true;
}

} // namespace BezierPathArchiveDetail

// Writes one string per element, its letter followed by two numbers for each point, so a curve has
// seven parts and a close has one.
QVariant BezierPath::propertyListRepresentation() const
{
    using namespace BezierPathArchiveDetail;
    QVariantList elements;
    elements.reserve(qsizetype(m_elements.size()));
    // Indexed by the element type's numeric value, so the order must follow the enum: move, line,
    // curve, close.
    static const char* const kCodes[] = {"M", "L", "C", "Z"};
    for (const Element& e : m_elements) {
        QString s = QLatin1String(kCodes[e.type]);
        for (int k = 0; k < 2 * pointCountFor(e.type); ++k)
            s += QLatin1Char(' ') + KFShortestFloatString(e.coords[size_t(k)]);
        elements.append(s);
    }
    QVariantMap dict;
    dict.insert(kElementsKey, elements);
    // The non-zero rule is the default and is left out; loading takes a missing key to mean the
    // same.
    if (m_windingRule != NSNonZeroWindingRule)
        dict.insert(kWindingRuleKey, qint64(m_windingRule));
    return dict;
}

// Replaces the path with the archived one, or returns false. Elements are built in a local vector
// and moved in only after the winding rule has passed as well, so a malformed entry late in the
// list never leaves half a path behind.
bool BezierPath::loadPropertyListRepresentation(const QVariant& plist)
{
    using namespace BezierPathArchiveDetail;
    // Cleared before any check, so a failed load leaves an empty path rather than the old one. The
    // winding rule keeps its former value in that case.
    m_elements.clear();
    if (plist.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap dict = plist.toMap();
    const QVariant list = dict.value(kElementsKey);
    if (list.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList elements = list.toList();
    if (elements.size() > kMaxArchivedElements)
        return false;
    std::vector<Element> loaded;
    loaded.reserve(size_t(elements.size()));
    for (const QVariant& v : elements) {
        if (v.typeId() != QMetaType::QString)
            return false;
        const QStringList parts = v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts[0].size() != 1)
            return false;
        NSBezierPathElement type;
        switch (parts[0][0].toLatin1()) {
        case 'M': type = NSMoveToBezierPathElement; break;
        case 'L': type = NSLineToBezierPathElement; break;
        case 'C': type = NSCurveToBezierPathElement; break;
        case 'Z': type = NSClosePathBezierPathElement; break;
        default: return false;
        }
        const int count = pointCountFor(type);
        // The count must match exactly: "L 1 2" has 1 + 2 * 1 = 3 parts and passes, while "L 1"
        // and "Z 0" are refused. This also keeps parseCoordinates within the list.
        if (parts.size() != 1 + 2 * count)
            return false;
        QPointF points[3];
        if (!parseCoordinates(parts, count, points))
            return false;
        Element e{type, {}};
        for (int k = 0; k < count; ++k) {
            // The values were parsed as floats and only widened to double in QPointF, so narrowing
            // them again loses nothing.
            e.coords[size_t(2 * k)] = float(points[k].x());
            e.coords[size_t(2 * k + 1)] = float(points[k].y());
        }
        loaded.push_back(e);
    }
    const QVariant rule = dict.value(kWindingRuleKey);
    if (rule.isValid()) {
        // Text too: the old ASCII property-list form stores every number as a string.
        const bool textual = rule.typeId() == QMetaType::QString;
        const bool integral = rule.typeId() == QMetaType::LongLong || rule.typeId() == QMetaType::Int;
        const std::optional<qint64> value = integral || textual ? integerFromValue(rule) : std::nullopt;
        // Only 0 and 1 are accepted, which keeps the cast below to those two rules; a value of
        // another type, or text that yields no integer, is refused here too.
        if (!value || (*value != 0 && *value != 1))
            return false;
        m_windingRule = NSWindingRule(*value);
    } else {
        // Set explicitly so that a rule left from the path's earlier contents does not carry over.
        m_windingRule = NSNonZeroWindingRule;
    }
    m_elements = std::move(loaded);
    return true;
}
