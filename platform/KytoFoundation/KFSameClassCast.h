#pragma once

#include <type_traits>
#include <typeinfo>

// dynamic_cast<const T*>(other) for comparisons where other is nearly always of self's own class
// (a style element against the element of the same name, a graphic against a similar one). When
// both are of one exact class the answer is a pointer test on their class records; dynamic_cast
// instead walks the class hierarchy comparing class names, a string comparison per step, because
// each library holding the class carries its own copy of the record.
template <class T, class Self, class Other>
const T* sameClassCast(const Self* self, const Other* other)
{
    static_assert(std::is_base_of_v<T, Self>, "self must be a T, so that other of self's class is one");
    if (!other)
        return nullptr;
    if (typeid(*other) == typeid(*self))
        return static_cast<const T*>(other);
    return dynamic_cast<const T*>(other);
}
