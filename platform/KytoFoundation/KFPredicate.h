#pragma once
// A test on objects, as the inspectors filter what they are handed: model objects and views
// alike, so that one predicate can accept a canvas, a graphic or a canvas view.
#include <QObject>

#include <functional>

class KFObject;

class KFPredicate {
public:
    // Matches nothing.
    KFPredicate() = default;
    KFPredicate(std::function<bool(const KFObject*)> objects, std::function<bool(const QObject*)> views)
        : m_objects(std::move(objects)), m_views(std::move(views))
    {
    }

    // Objects of class T or a subclass of it.
    template <typename T>
    static KFPredicate isKindOfClassPredicate()
    {
        return KFPredicate([](const KFObject* object) { return dynamic_cast<const T*>(object) != nullptr; },
                           [](const QObject* view) { return dynamic_cast<const T*>(view) != nullptr; });
    }

    bool evaluate(const KFObject* object) const { return object && m_objects && m_objects(object); }
    bool evaluate(const QObject* view) const { return view && m_views && m_views(view); }

private:
    std::function<bool(const KFObject*)> m_objects;
    std::function<bool(const QObject*)> m_views;
};
