#pragma once
// LayoutLimits: how long, and for how many steps, each phase of the layered layout may run before
// it settles for the result it has reached, and which phases had to. A phase cut short still
// leaves a complete layout (acyclic ranks, rows without overlaps), only a less tidy one.
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>

enum class LayoutPhase { CycleRemoval, Ranking, Ordering, RowPositions };

class LayoutLimits {
public:
    static constexpr int kPhaseCount = 4;
    // Enough for every phase of graphs of a few thousand nodes but the placement along the rows
    // of the largest; four phases at most keep a run within seconds however large the graph.
    static constexpr std::chrono::milliseconds kDefaultTimePerPhase{3000};
    // Steps: nodes passed in cycle searches, exchanges of the network simplex, ordering sweeps.
    static constexpr std::int64_t kDefaultStepLimit = std::int64_t(1) << 40;

    LayoutLimits();
    void setTimePerPhase(std::chrono::milliseconds time) { m_timePerPhase = time; }
    void setStepLimit(LayoutPhase phase, std::int64_t steps) { m_stepLimit[index(phase)] = steps; }

    // Starts the phase's clock and step count.
    void startPhase(LayoutPhase phase);
    void count(LayoutPhase phase, std::int64_t steps = 1) { m_steps[index(phase)] += steps; }
    // The phase has used its time or its steps; the first answer yes records it as cut short.
    bool isOver(LayoutPhase phase);
    bool wasCutShort(LayoutPhase phase) const { return m_cutShort[index(phase)]; }
    bool anyCutShort() const;
    // What the user is told when a phase was cut short; empty when none was.
    QString partialResultMessage() const;

private:
    static size_t index(LayoutPhase phase) { return size_t(phase); }

    std::chrono::milliseconds m_timePerPhase = kDefaultTimePerPhase;
    std::array<std::int64_t, kPhaseCount> m_stepLimit{};
    std::array<std::int64_t, kPhaseCount> m_steps{};
    std::array<std::chrono::steady_clock::time_point, kPhaseCount> m_started{};
    std::array<bool, kPhaseCount> m_cutShort{};
};
