#pragma once
// Stands in for a question the program puts to the user through a process-wide hook (a panel,
// a sheet): every question gets the one answer, is kept for the test to look at, and the hook is
// cleared when the scope ends.
#include <QList>

#include <functional>

template <typename Question, typename Answer, void (*install)(std::function<Answer(const Question&)>)>
class ScriptedAnswers {
public:
    explicit ScriptedAnswers(Answer answer)
    {
        install([this, answer](const Question& question) {
            asked.append(question);
            return answer;
        });
    }
    ~ScriptedAnswers() { install({}); }
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    QList<Question> asked;
};
