#pragma once
// The commands one responder class performs, by selector text, each with the member function
// that performs it. One table per class, built once; the responder looks actions up in it.
#include <QHash>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QObject;

template <class Target>
class ActionTable {
public:
    using Method = std::function<void(Target&, QObject* sender)>;

    ActionTable(std::initializer_list<std::pair<const char*, Method>> entries)
    {
        for (const auto& [action, method] : entries)
            m_methods.insert(QString::fromLatin1(action), method);
    }

    bool contains(const QString& action) const { return m_methods.contains(action); }
    QList<QString> actions() const { return m_methods.keys(); }

    // False when the table has no such action.
    bool perform(Target& target, const QString& action, QObject* sender) const
    {
        const auto found = m_methods.constFind(action);
        if (found == m_methods.constEnd())
            return false;
        found.value()(target, sender);
        return true;
    }

private:
    QHash<QString, Method> m_methods;
};
