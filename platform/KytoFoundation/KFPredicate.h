#pragma once
// A test on objects, as the inspectors filter what they are handed: model objects and views
// alike, so that one predicate can accept a canvas, a graphic or a canvas view.
#include <QObject>

#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

class KFObject;

// A predicate's answers remembered by class, for one pass over many objects: a selection of
// thousands holds objects of a handful of classes, and each class is then tested once.
class KFClassAnswers {
public:
    const bool* find(const std::type_info* type) const
    {
        for (const auto& [known, answer] : m_answers)
            if (known == type)
                return &answer;
        return nullptr;
    }
    void insert(const std::type_info* type, bool answer) { m_answers.emplace_back(type, answer); }
    void clear() { m_answers.clear(); }

private:
    // Few entries, searched in order. A class whose type information a library duplicates
    // simply gets two entries with the same answer.
    std::vector<std::pair<const std::type_info*, bool>> m_answers;
};

class KFPredicate {
public:
    // Matches nothing.
    KFPredicate() = default;
    // dependsOnlyOnClass: the answer for an object is the answer for any object of its class.
    KFPredicate(std::function<bool(const KFObject*)> objects, std::function<bool(const QObject*)> views,
                bool dependsOnlyOnClass = false)
        : m_objects(std::move(objects)), m_views(std::move(views)), m_dependsOnlyOnClass(dependsOnlyOnClass)
    {
    }

    // Objects of class T or a subclass of it.
    template <typename T>
    static KFPredicate isKindOfClassPredicate()
    {
        return KFPredicate([](const KFObject* object) { return dynamic_cast<const T*>(object) != nullptr; },
                           [](const QObject* view) { return dynamic_cast<const T*>(view) != nullptr; }, true);
    }

    bool dependsOnlyOnClass() const { return m_dependsOnlyOnClass; }
    bool evaluate(const KFObject* object) const { return object && m_objects && m_objects(object); }
    bool evaluate(const QObject* view) const { return view && m_views && m_views(view); }
    // The same answers, taken from and added to answers when the predicate depends only on the
    // class; answers must serve this predicate alone. type, when given, is the object's class as
    // the caller found it before (a pass of several predicates over the same objects then reads
    // each object once).
    bool evaluate(const KFObject* object, KFClassAnswers& answers, const std::type_info* type = nullptr) const;
    bool evaluate(const QObject* view, KFClassAnswers& answers, const std::type_info* type = nullptr) const;

private:
    std::function<bool(const KFObject*)> m_objects;
    std::function<bool(const QObject*)> m_views;
    bool m_dependsOnlyOnClass = false;
};
