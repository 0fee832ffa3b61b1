#pragma once
// RankGroup: a node standing for shapes that must share a rank (the first rank, the last rank, or
// one rank of their own) while the graph is ranked.
#include "layout/Node.h"

#include "KytoFoundation/Ref.h"

#include <vector>

class RankGroup : public Node {
public:
    enum RankType { FirstRank = 0, LastRank = 1, SameRank = 2 };

    // Keeps the members and makes this group their rank group.
    explicit RankGroup(const std::vector<Node*>& nodes);
    ~RankGroup() override;

    const std::vector<Ref<Node>>& nodes() const { return m_nodes; }
    int rankType() const { return m_rankType; }
    void setRankType(int type) { m_rankType = type; }
    bool containsNode(const Node* node) const { return node && node->rankGroup() == this; }

    // Reverses edges so that a first-rank group has no incoming and a last-rank group no
    // outgoing edge from outside it.
    void prepareForCycleDetection();
    // Gives every member the group's rank.
    void assignRankToNodes();

private:
    std::vector<Ref<Node>> m_nodes;
    int m_rankType = SameRank;
};
