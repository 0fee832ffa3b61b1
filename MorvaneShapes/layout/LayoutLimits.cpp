/*
 * Keeps a time and step budget for each layout phase. A phase begins with startPhase, adds its
 * work through count and polls isOver, which records an overrun; partialResultMessage later turns
 * those records into one sentence for the user.
 */
#include "layout/LayoutLimits.h"

#include "MorvaneShapes.h"

#include <algorithm>

LayoutLimits::LayoutLimits()
{
    // The clocks start here too, so a phase polled without startPhase is timed from construction,
    // not from the clock's epoch.
    m_stepLimit.fill(kDefaultStepLimit);
    m_started.fill(std::chrono::steady_clock::now());
}

void LayoutLimits::startPhase(LayoutPhase phase)
{
    m_started[index(phase)] = std::chrono::steady_clock::now();
    m_steps[index(phase)] = 0;
}

bool LayoutLimits::isOver(LayoutPhase phase)
{
    const size_t i = index(phase);
    // A recorded phase stays over: startPhase resets its clock and steps but not this flag.
    if (m_cutShort[i])
        return true;
    if (m_steps[i] >= m_stepLimit[i] || std::chrono::steady_clock::now() - m_started[i] >= m_timePerPhase)
        m_cutShort[i] = true;
    return m_cutShort[i];
}

bool LayoutLimits::anyCutShort() const
{
    return std::any_of(m_cutShort.begin(), m_cutShort.end(), [](bool cut) { return cut; });
}

QString LayoutLimits::partialResultMessage() const
{
    if (!anyCutShort())
        return {};
    // Indexed by LayoutPhase, so the order must follow the enum.
    static const char* const names[kPhaseCount] = {"breaking cycles", "ranking", "reducing crossings", "placing nodes in their rows"};
    QStringList phases;
    for (size_t i = 0; i < size_t(kPhaseCount); ++i)
        if (m_cutShort[i])
            phases << MorvaneLocalizedString(QString::fromLatin1(names[i]));
    return MorvaneLocalizedString(QStringLiteral("The graph is too large to lay out in full: the layout stopped early while %1. "
                                                 "Shapes do not overlap, but lines may cross more or bend more than they need to."))
        .arg(phases.join(QStringLiteral(", ")));
}
