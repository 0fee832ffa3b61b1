#pragma once
// LineSet: orthogonal lines that leave the same point of the same target with the same end bias
// and so share one middle bar. The router decides who belongs; the set hands a change of one
// member's route on to the others.
//
// Ownership: each member line holds a reference to its set, and the set refers to its members
// weakly. A set therefore lives exactly as long as some line is in it and goes away with the last
// one to leave; it never frees itself, and a member that is gone simply reads as absent.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>

class LineGraphic;

class LineSet : public KFObject {
public:
    LineSet(int endBias, QPointF startPoint) : m_endBias(endBias), m_startCrossingPoint(startPoint) {}

    int endBias() const { return m_endBias; }
    QPointF startCrossingPoint() const { return m_startCrossingPoint; }
    void updateStartPoint(QPointF point) { m_startCrossingPoint = point; }

    // The members still alive, in the order they joined, held for the caller's walk over them.
    QList<Ref<LineGraphic>> components() const;
    qsizetype count() const;
    bool containsComponent(const LineGraphic* line) const;

    // Membership is the line's to change (LineGraphic joins and leaves; it keeps its reference).
    void addComponent(LineGraphic* line);
    // Takes the line out, then tells the others (componentDidChange).
    void removeComponent(LineGraphic* line);
    // One member's route changed: the others rebuild theirs and every member announces a change.
    // Ignored while such a change is being handed on, which ends the exchange between members.
    void componentDidChange(LineGraphic* line);

private:
    QList<KFWeakRef<LineGraphic>> m_components;
    int m_endBias = 0;
    QPointF m_startCrossingPoint;
    bool m_isChanging = false;
};
