// Spreading the middle bars of orthogonal lines: line sets whose areas overlap are gathered into
// clusters, and the sets of a cluster get their bars at evenly spaced fractions, so that the bars
// of neighbouring lines do not lie on top of one another.
#include "layout/LMHierarchical.h"

#include "lines/LineGraphic.h"
#include "lines/LineSet.h"
#include "styles/LineStyleElement.h"

#include <algorithm>
#include <utility>

QRectF LMHierarchical::boundsForLineSet(const LineSet& set)
{
    const QList<Ref<LineGraphic>> members = set.components();
    if (members.isEmpty())
        return QRectF();
    QRectF bounds;
    for (const Ref<LineGraphic>& line : members)
        bounds = bounds.isNull() ? line->frame() : bounds.united(line->frame());
    return bounds.adjusted(-kLineSetMargin, -kLineSetMargin, kLineSetMargin, kLineSetMargin);
}

void LMHierarchical::adjustOrthogonalLines()
{
    QList<LineGraphic*> orthogonal;
    for (const Ref<Graphic>& graphic : graphics())
        if (auto* line = dynamic_cast<LineGraphic*>(graphic.get()); line && line->lineType() == LineStyleElement::OrthogonalLine)
            orthogonal.append(line);
    if (orthogonal.isEmpty())
        return;
    for (LineGraphic* line : orthogonal) {
        line->newOrthogonalBarPositionByBecomingAutomatic();
        line->bezierPath();
    }
    // The sets in order without repetition; a line without a set stands in a set of its own.
    QList<Ref<LineSet>> sets;
    for (LineGraphic* line : orthogonal) {
        if (LineSet* shared = line->lineSet()) {
            if (!std::any_of(sets.cbegin(), sets.cend(), [shared](const Ref<LineSet>& s) { return s.get() == shared; }))
                sets.append(Ref<LineSet>(shared));
            continue;
        }
        Ref<LineSet> alone = makeRef<LineSet>(0, QPointF());
        alone->addComponent(line);
        sets.append(alone);
    }
    QList<QRectF> bounds;
    for (const Ref<LineSet>& set : sets)
        bounds.append(boundsForLineSet(*set));

    // Clusters of set indexes, each in the order its members joined.
    QList<QList<qsizetype>> clusters;
    const auto joinOnce = [](QList<qsizetype>& cluster, qsizetype index) {
        if (!cluster.contains(index))
            cluster.append(index);
    };
    for (qsizetype i = 0; i < sets.size(); ++i)
        for (qsizetype j = i + 1; j < sets.size(); ++j) {
            if (!bounds[i].intersects(bounds[j]))
                continue;
            QList<qsizetype>* first = nullptr;
            for (QList<qsizetype>& cluster : clusters) {
                if (!cluster.contains(i) && !cluster.contains(j))
                    continue;
                if (!first) {
                    first = &cluster;
                    joinOnce(cluster, i);
                    joinOnce(cluster, j);
                    continue;
                }
                for (qsizetype member : std::exchange(cluster, {}))
                    joinOnce(*first, member);
            }
            if (!first)
                clusters.append({i, j});
        }

    for (const QList<qsizetype>& cluster : clusters) {
        const qsizetype count = cluster.size();
        for (qsizetype n = 0; n < count; ++n) {
            const QList<Ref<LineGraphic>> members = sets[cluster[n]]->components();
            for (qsizetype m = 0; m < members.size(); ++m) {
                if (m == 0)
                    members[m]->setOrthogonalBarPosition(float(n + 1) / float(count + 2));
                else
                    members[m]->newOrthogonalBarPositionByBecomingAutomatic();
            }
        }
    }
}
