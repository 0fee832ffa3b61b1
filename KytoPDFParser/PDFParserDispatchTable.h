#pragma once
// The operators a drawer class runs, indexed directly by an operator's first two characters
// (94 × 94 cells for the printable characters "!" to "~"; one-character operators in column 0),
// each with the method to call and how its operands are taken from the stack.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <variant>
#include <vector>

class PDFObject;
class PDFParserDrawer;

class PDFParserDispatchTable : public KFObject {
public:
    // The method types by argument code: the index of the alternative is the code.
    using Method0 = void (PDFParserDrawer::*)();
    using Method1 = void (PDFParserDrawer::*)(float);
    using Method2 = void (PDFParserDrawer::*)(float, float);
    using Method3 = void (PDFParserDrawer::*)(float, float, float);
    using Method4 = void (PDFParserDrawer::*)(float, float, float, float);
    using Method5 = void (PDFParserDrawer::*)(float, float, float, float, float, float);
    using Method6 = void (PDFParserDrawer::*)(int32_t);
    using Method7 = void (PDFParserDrawer::*)(const Ref<PDFObject>&);
    using Method8 = void (PDFParserDrawer::*)(const Ref<PDFObject>&, float);
    using Method9 = void (PDFParserDrawer::*)(float, float, const Ref<PDFObject>&);
    using Method = std::variant<Method0, Method1, Method2, Method3, Method4, Method5, Method6, Method7, Method8, Method9>;

    static constexpr int kCharacters = 94;

    struct Entry {
        Method method;
        int32_t argumentTypes = -1; // -1: no operator
    };

    // A table for a drawer class whose methods, by name, are those given (the names its
    // registrations use); all cells empty.
    explicit PDFParserDispatchTable(QHash<QString, Method> methods);

    // A drawer class's method as the table holds it.
    template <typename Drawer, typename... Arguments>
    static Method method(void (Drawer::*member)(Arguments...))
    {
        return static_cast<void (PDFParserDrawer::*)(Arguments...)>(member);
    }

    // Puts the named method in the operator's cell (replacing what was there). An operator of
    // no or more than two ASCII characters, an unknown name, or a method whose parameters do
    // not fit the argument code is logged and leaves the table unchanged.
    void registerMethodName(const QString& methodName, const QString& operatorName, int32_t argumentTypes);

    // The cell of an operator of printable characters (second 0 for a one-character operator).
    const Entry& entry(uchar first, uchar second) const
    {
        return m_table[size_t(first - 33) * kCharacters + (second > 33 ? size_t(second - 33) : 0)];
    }

private:
    QHash<QString, Method> m_methods;
    std::vector<Entry> m_table;
};
