#include "AppKit/ParagraphStyle.h"

#include <QString>

namespace ParagraphStyleDetail {
constexpr int kDefaultTabCount = 12;
constexpr qreal kDefaultTabSpacing = 28.0; // points
} // namespace ParagraphStyleDetail

ParagraphStyle::ParagraphStyle()
{
    for (int i = 1; i <= ParagraphStyleDetail::kDefaultTabCount; ++i)
        m_tabStops.append(TextTab(NSLeftTabStopType, i * ParagraphStyleDetail::kDefaultTabSpacing));
}

const ParagraphStyle& ParagraphStyle::defaultParagraphStyle()
{
    static const ParagraphStyle style;
    return style;
}

void ParagraphStyle::setTabStops(QList<TextTab> tabs)
{
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const TextTab& a, const TextTab& b) { return a.location() < b.location(); });
    m_tabStops = std::move(tabs);
}

void ParagraphStyle::addTabStop(const TextTab& tab)
{
    auto it = std::upper_bound(m_tabStops.begin(), m_tabStops.end(), tab,
                               [](const TextTab& a, const TextTab& b) { return a.location() < b.location(); });
    m_tabStops.insert(it, tab);
}

qreal ParagraphStyle::nextTabLocation(qreal x, NSTextTabType* type) const
{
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
    if (m_defaultTabInterval > 0)
        return (std::floor((x + kTabEpsilon) / m_defaultTabInterval) + 1) * m_defaultTabInterval;
    return x;
}
