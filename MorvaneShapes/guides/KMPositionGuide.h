#pragma once
// KMPositionGuide: a guide line at one coordinate, vertical (it snaps x) or horizontal (it snaps
// y). The base of ruler, smart-alignment, abutment and equal-spacing guides.
#include "guides/KMGuide.h"

class KMPositionGuide : public KMGuide {
public:
    float position() const { return m_position; }
    // Stores the position; ruler guides move undoably.
    virtual void setPosition(float position) { m_position = position; }
    bool isVertical() const { return m_isVertical; }
    void setIsVertical(bool vertical) { m_isVertical = vertical; }

    // -1, 0 or 1 as this position is smaller than, equal to or larger than the other's.
    int comparePositions(const KMPositionGuide& other) const;
    // Equal positions; class and orientation are not compared.
    bool isEqual(const KMPositionGuide& other) const { return m_position == other.m_position; }

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;

    // The guide of a list sorted by position nearest to position (ties: the larger position);
    // null for an empty list. No distance limit: the caller applies its own.
    template <typename Guide>
    static Guide* nearestGuideInArray(const QList<Ref<Guide>>& guides, float position)
    {
        const qsizetype i = indexWherePositionWouldBelong(guides, position);
        if (guides.isEmpty())
            return nullptr;
        if (i == guides.size())
            return guides.last().get();
        if (i == 0)
            return guides.first().get();
        Guide* before = guides[i - 1].get();
        Guide* at = guides[i].get();
        return at->position() - position > position - before->position() ? before : at;
    }
    // The index at which a guide at position would be inserted (after equal positions).
    template <typename Guide>
    static qsizetype indexWherePositionWouldBelong(const QList<Ref<Guide>>& guides, float position)
    {
        qsizetype low = 0;
        qsizetype high = guides.size();
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            if (guides[mid]->position() <= position)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

private:
    float m_position = 0;
    bool m_isVertical = false;
};
