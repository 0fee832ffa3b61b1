/*
 * Fills the operator table by checking each registration against the drawer's named methods, so
 * that a filled cell holds a method whose type fits its argument code.
 */
#include "PDFParserDispatchTable.h"

#include <QDebug>

PDFParserDispatchTable::PDFParserDispatchTable(QHash<QString, Method> methods)
    : m_methods(std::move(methods)), m_table(size_t(kCharacters) * kCharacters)
{
}

void PDFParserDispatchTable::registerMethodName(const QString& methodName, const QString& operatorName, int32_t argumentTypes)
{
    const QByteArray op = operatorName.toLatin1();
    bool ascii = !op.isEmpty() && op.size() <= 2;
    // Tested on the original string, because toLatin1 substitutes characters it cannot represent.
    for (const QChar c : operatorName)
        ascii = ascii && c.unicode() < 128;
    if (!ascii) {
        qWarning().noquote() << QStringLiteral("Warning, operand %1 too long for registry.").arg(operatorName);
        return;
    }
    const auto found = m_methods.constFind(methodName);
    if (found == m_methods.cend()) {
        qWarning().noquote() << QStringLiteral("Warning, parser no selector named %1").arg(methodName);
        return;
    }
    // The parser fetches the method with std::get by this code, which would throw if the two
    // differed.
    if (argumentTypes < 0 || size_t(argumentTypes) != found->index()) {
        qWarning().noquote() << QStringLiteral("Warning, parser no implementation named %1").arg(methodName);
        return;
    }
    const auto first = uchar(op[0]), second = op.size() > 1 ? uchar(op[1]) : uchar(0);
    // "Tj" goes to row 84 - 33 = 51 and column 106 - 33 = 73, "q" to row 80 and column 0.
    const size_t row = first > 33 ? size_t(first - 33) : 0;
    const size_t column = second > 33 ? size_t(second - 33) : 0;
    if (row >= kCharacters || column >= kCharacters) {
        qWarning().noquote() << QStringLiteral("Warning, operand %1 too long for registry.").arg(operatorName);
        return;
    }
    m_table[row * kCharacters + column] = Entry{*found, argumentTypes};
}
