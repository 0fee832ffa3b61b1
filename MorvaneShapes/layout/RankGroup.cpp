/*
 * Ties its members to one rank through a pointer each node holds back to its group. Construction
 * sets that pointer, the edge reversal reads it through containsNode to tell inside edges from
 * outside ones, and assignRankToNodes copies the group's rank down.
 */
#include "layout/RankGroup.h"

#include "layout/Edge.h"

RankGroup::RankGroup(const std::vector<Node*>& nodes)
{
    m_nodes.reserve(nodes.size());
    for (Node* node : nodes) {
        m_nodes.emplace_back(node);
        node->setRankGroup(this);
    }
}

RankGroup::~RankGroup()
{
    // A node since claimed by another group keeps that group's pointer.
    for (const Ref<Node>& node : m_nodes)
        if (node->rankGroup() == this)
            node->setRankGroup(nullptr);
}

void RankGroup::prepareForCycleDetection()
{
    if (m_rankType == FirstRank) {
        for (const Ref<Node>& member : m_nodes) {
            const auto& incoming = member->parentEdges();
            // Reversing may shorten this live list, so the walk runs backwards and checks the
            // index again.
            for (auto i = incoming.size(); i-- > 0;) {
                if (i >= incoming.size())
                    continue;
                Edge* edge = incoming[i];
                if (!containsNode(edge->parentNode()))
                    edge->reverse();
            }
        }
    } else if (m_rankType == LastRank) {
        for (const Ref<Node>& member : m_nodes) {
            const auto& outgoing = member->childEdges();
            for (auto i = outgoing.size(); i-- > 0;) {
                if (i >= outgoing.size())
                    continue;
                Edge* edge = outgoing[i];
                if (!containsNode(edge->childNode()))
                    edge->reverse();
            }
        }
    }
}

void RankGroup::assignRankToNodes()
{
    for (const Ref<Node>& member : m_nodes)
        member->setRank(rank());
}
