/*
 * Evaluates predicates over many objects while remembering answers by class; both overloads share
 * one template, for model objects and views.
 */
#include "KytoFoundation/KFPredicate.h"

#include "KytoFoundation/KFObject.h"

namespace {

template <typename Object>
bool evaluateRemembering(const KFPredicate& predicate, const Object* object, KFClassAnswers& answers,
                         const std::type_info* type)
{
    if (!object)
        return false;
    // An answer that depends on more than the class must not be remembered for other objects.
    if (!predicate.dependsOnlyOnClass())
        return predicate.evaluate(object);
    // typeid through the reference gives the dynamic class, so a subclass gets its own entry.
    if (!type)
        type = &typeid(*object);
    if (const bool* known = answers.find(type))
        return *known;
    const bool answer = predicate.evaluate(object);
    answers.insert(type, answer);
    return answer;
}

} // namespace

bool KFPredicate::evaluate(const KFObject* object, KFClassAnswers& answers, const std::type_info* type) const
{
    return evaluateRemembering(*this, object, answers, type);
}

bool KFPredicate::evaluate(const QObject* view, KFClassAnswers& answers, const std::type_info* type) const
{
    return evaluateRemembering(*this, view, answers, type);
}
