/*
 * Keeps a list of weakly held lines and passes one line's change on to the rest. Entries of lines
 * that are gone stay listed until the next removeComponent, and the methods that count or collect
 * members skip them.
 */
#include "lines/LineSet.h"

#include "lines/LineGraphic.h"

QList<Ref<LineGraphic>> LineSet::components() const
{
    QList<Ref<LineGraphic>> alive;
    alive.reserve(m_components.size());
    for (const KFWeakRef<LineGraphic>& member : m_components)
        if (LineGraphic* line = member.get())
            alive.append(Ref<LineGraphic>(line));
    return alive;
}

qsizetype LineSet::count() const
{
    qsizetype n = 0;
    for (const KFWeakRef<LineGraphic>& member : m_components)
        n += member ? 1 : 0;
    return n;
}

bool LineSet::containsComponent(const LineGraphic* line) const
{
    for (const KFWeakRef<LineGraphic>& member : m_components)
        if (member.get() == line)
            return true;
    return false;
}

void LineSet::addComponent(LineGraphic* line)
{
    if (line && !containsComponent(line))
        m_components.append(KFWeakRef<LineGraphic>(line));
}

void LineSet::removeComponent(LineGraphic* line)
{
    // A line on its way out already reads as gone: drop those entries too.
    m_components.removeIf([line](const KFWeakRef<LineGraphic>& member) {
        return !member || member.get() == line;
    });
    // The line is already out of the list, so every member left is reset.
    componentDidChange(line);
}

void LineSet::componentDidChange(LineGraphic* line)
{
    if (m_isChanging)
        return;
    m_isChanging = true;
    // The set lives through its members' references, so if a member leaves during the loop, this
    // reference keeps the set itself in place.
    const Ref<LineSet> keepAlive(this);
    const QList<Ref<LineGraphic>> members = components();
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        LineGraphic* member = it->get();
        if (member != line)
            member->resetPath();
        member->didChange(GraphicChangedAll);
    }
    m_isChanging = false;
}
