#pragma once
// Collection helpers of the foundation library, for any container of values, pointers or Refs
// (QList, std::vector, ...). "Identical" means the same object: pointers and Refs compare by
// address; values compare with ==.
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <iterator>
#include <type_traits>

namespace KFCollectionDetail {

template <typename T> const void* identity(T* p) { return p; }
template <typename T> const void* identity(const Ref<T>& r) { return r.get(); }

template <typename T>
bool same(const T& a, const T& b, bool identical)
{
    if constexpr (requires { identity(a); })
        if (identical)
            return identity(a) == identity(b);
    return a == b;
}

} // namespace KFCollectionDetail

// Some element of the collection (the first), or an empty value when it has none.
template <typename Container>
typename Container::value_type anyObject(const Container& c)
{
    return std::empty(c) ? typename Container::value_type{} : *std::begin(c);
}

// Membership by identity: object is the very object (a pointer or the object a Ref holds).
template <typename Container>
bool containsObjectIdenticalTo(const Container& c, const void* object)
{
    return std::any_of(std::begin(c), std::end(c), [object](const auto& element) {
        return KFCollectionDetail::identity(element) == object;
    });
}

// Appends value unless an equal element is present; true when it was added.
template <typename Container, typename Value>
bool addObjectIfAbsent(Container& c, const Value& value)
{
    if (std::find(std::begin(c), std::end(c), value) != std::end(c))
        return false;
    c.push_back(value);
    return true;
}

// Orders c by the positions of its elements in order (by identity when identical, else by ==).
// Elements not found in order keep their relative order and go first when unknownAtFront, else
// last. The sort is stable.
template <typename Container, typename Order>
void sortBasedOnOrderInArray(Container& c, const Order& order, bool identical, bool unknownAtFront)
{
    using Element = typename Container::value_type;
    const qsizetype unknown = unknownAtFront ? -1 : qsizetype(std::size(order));
    std::vector<std::pair<qsizetype, Element>> keyed;
    keyed.reserve(std::size(c));
    if constexpr (requires(const Element& e) { KFCollectionDetail::identity(e); }) {
        if (identical) {
            QHash<const void*, qsizetype> positions;
            qsizetype i = 0;
            for (const auto& o : order) {
                const void* id = KFCollectionDetail::identity(o);
                if (!positions.contains(id)) // the first position counts, as with ==
                    positions.insert(id, i);
                ++i;
            }
            for (const auto& e : c)
                keyed.emplace_back(positions.value(KFCollectionDetail::identity(e), unknown), e);
        }
    }
    if (keyed.empty() && !std::empty(c)) {
        for (const auto& e : c) {
            const auto it = std::find_if(std::begin(order), std::end(order), [&](const auto& o) {
                return KFCollectionDetail::same<Element>(o, e, identical);
            });
            keyed.emplace_back(it == std::end(order) ? unknown : qsizetype(std::distance(std::begin(order), it)), e);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto out = std::begin(c);
    for (auto& [position, e] : keyed)
        *out++ = std::move(e);
}

// The results of fn for every element, in order (nulls included).
template <typename Container, typename Fn>
auto arrayByPerformingSelector(const Container& c, Fn fn)
{
    QList<std::decay_t<decltype(fn(*std::begin(c)))>> out;
    for (const auto& e : c)
        out.append(fn(e));
    return out;
}

// The distinct non-null results of fn over the elements, in the order first met.
template <typename Container, typename Fn>
auto setByPerformingSelector(const Container& c, Fn fn)
{
    using Result = std::decay_t<decltype(fn(*std::begin(c)))>;
    QList<Result> out;
    for (const auto& e : c) {
        Result r = fn(e);
        if (r == Result{})
            continue;
        if (std::find(out.begin(), out.end(), r) == out.end())
            out.append(std::move(r));
    }
    return out;
}

// Inserts value into c, kept sorted by less, after any elements it is equivalent to.
template <typename Container, typename Value, typename Less>
void insertObjectInArraySorted(Container& c, const Value& value, Less less)
{
    c.insert(std::upper_bound(std::begin(c), std::end(c), value, less), value);
}
