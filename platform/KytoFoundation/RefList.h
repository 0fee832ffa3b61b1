#pragma once
// The plain pointers of a list of references, in order: for calls that look at objects without
// keeping them, while the list keeps them alive.
#include "KytoFoundation/Ref.h"

#include <QList>

template <typename T>
QList<T*> rawPointers(const QList<Ref<T>>& references)
{
    QList<T*> pointers;
    pointers.reserve(references.size());
    for (const Ref<T>& reference : references)
        pointers.append(reference.get());
    return pointers;
}
