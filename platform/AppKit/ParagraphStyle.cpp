/*
 * Keeps a paragraph style's tab stops sorted by location and works out where a tab goes next.
 * nextTabLocation takes the first stop past x and looks no further, so setTabStops and addTabStop
 * both have to keep that order.
 */
#include "AppKit/ParagraphStyle.h"

#include <QString>

namespace ParagraphStyleDetail {
constexpr int kDefaultTabCount = 12;
constexpr qreal kDefaultTabSpacing = 28.0; // points

// Made once and shared by every new style: each text a document reads makes a style or more.
const QList<TextTab>& defaultTabStops()
{
    static const QList<TextTab> stops = [] {
        QList<TextTab> made;
        made.reserve(kDefaultTabCount);
        for (int i = 1; i <= kDefaultTabCount; ++i)
            made.append(TextTab(NSLeftTabStopType, i * kDefaultTabSpacing));
        return made;
    }();
    return stops;
}

bool tabLocationBefore(const TextTab& a, const TextTab& b)
{
    return a.location() < b.location();
}
} // namespace ParagraphStyleDetail

ParagraphStyle::ParagraphStyle() : m_tabStops(ParagraphStyleDetail::defaultTabStops()) {}

const ParagraphStyle& ParagraphStyle::defaultParagraphStyle()
{
    static const ParagraphStyle style;
    return style;
}

void ParagraphStyle::setTabStops(QList<TextTab> tabs)
{
    using namespace ParagraphStyleDetail;
    // Stops mostly come in order; sorting only the others keeps a shared list shared.
    if (!std::is_sorted(tabs.cbegin(), tabs.cend(), tabLocationBefore))
        std::stable_sort(tabs.begin(), tabs.end(), tabLocationBefore);
    m_tabStops = std::move(tabs);
}

void ParagraphStyle::addTabStop(const TextTab& tab)
{
    // A stop at an equal location goes after those already there: 56 added to 28, 56, 84 becomes
    // the third entry.
    auto it = std::upper_bound(m_tabStops.begin(), m_tabStops.end(), tab, ParagraphStyleDetail::tabLocationBefore);
    m_tabStops.insert(it, tab);
}

qreal ParagraphStyle::nextTabLocation(qreal x, NSTextTabType* type) const
{
    // Keeps a tab from sticking at the stop it has just reached when rounding leaves x a hair
    // short: from 55.9999999 the next default stop is 84, not 56.
    constexpr qreal kTabEpsilon = 1e-6; // points
    for (const TextTab& tab : m_tabStops) {
        if (tab.location() > x + kTabEpsilon) {
            if (type)
                *type = tab.tabStopType();
            return tab.location();
        }
    }
    if (type)
        *type = NSLeftTabStopType;
    // With an interval of 36 and no stop left, x = 340 gives floor(9.44) + 1 = 10, so 360.
    if (m_defaultTabInterval > 0)
        return (std::floor((x + kTabEpsilon) / m_defaultTabInterval) + 1) * m_defaultTabInterval;
    return x;
}
