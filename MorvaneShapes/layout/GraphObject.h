#pragma once
// GraphObject: what the nodes and edges of the layered layout graph share: the unique ID of the
// graphic they stand for and the flags the network simplex keeps on them.
#include "KytoFoundation/KFObject.h"

#include <cstdint>

// Network-simplex cut values sum edge weights over a whole cut: 64 bits, so that heavy weights
// cannot wrap.
using CutValue = std::int64_t;

class GraphObject : public KFObject {
public:
    // The unique ID of the shape or line this object stands for; 0 for objects the layout adds.
    int uniqueID() const { return m_uniqueID; }
    void setUniqueID(int uniqueID) { m_uniqueID = uniqueID; }

    // Member of the current spanning tree of the network simplex.
    bool isInTree() const { return m_isInTree; }
    void setIsInTree(bool inTree) { m_isInTree = inTree; }

    // Added by the layout; stands for no graphic.
    bool isVirtual() const { return m_isVirtual; }
    virtual void setIsVirtual(bool isVirtual) { m_isVirtual = isVirtual; }

protected:
    int m_uniqueID = 0;
    bool m_isInTree = false;
    bool m_isVirtual = false;
};
