#include "layout/GraphvizPlainOutput.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// The answer is read in place, a line and its fields at a time: views into the answer's bytes,
// the field list reused from line to line, so that a large answer is read without a copy of any
// of its lines or fields (it is read on the main thread while the window waits).
using PlainField = QByteArrayView;

// The blanks a number may be padded with inside its field (spaces separate the fields).
bool isFieldPadding(char c)
{
    return c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

PlainField trimmedField(PlainField field)
{
    while (!field.isEmpty() && isFieldPadding(field.front()))
        field = field.sliced(1);
    while (!field.isEmpty() && isFieldPadding(field.back()))
        field.chop(1);
    return field;
}

// from_chars reads no leading plus sign; the text may carry one before a number.
PlainField fieldWithoutPlus(PlainField field)
{
    return field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+' ? field.sliced(1) : field;
}

std::optional<double> number(PlainField field)
{
    field = fieldWithoutPlus(trimmedField(field));
    double value = 0;
    const char* end = field.data() + field.size();
    const auto [stop, failure] = std::from_chars(field.data(), end, value);
    if (field.isEmpty() || failure != std::errc() || stop != end || !std::isfinite(value)
        || std::fabs(value) > GraphvizPlainOutput::kMaxCoordinate)
        return std::nullopt;
    return value;
}

template <typename Integer>
std::optional<Integer> plainInteger(PlainField field)
{
    field = fieldWithoutPlus(trimmedField(field));
    Integer value = 0;
    const char* end = field.data() + field.size();
    const auto [stop, failure] = std::from_chars(field.data(), end, value);
    if (field.isEmpty() || failure != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The integer after the first character of a name ("n12", "e7"); 0 when there is none.
int idAfterFirst(PlainField name)
{
    if (name.size() < 2)
        return 0;
    const std::optional<int> id = plainInteger<int>(name.sliced(1));
    return id && *id > 0 ? *id : 0;
}

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Splits a line at every single space: two spaces in a row give an empty field.
void splitPlainFields(PlainField line, std::vector<PlainField>& fields)
{
    fields.clear();
    qsizetype start = 0;
    for (qsizetype space; (space = line.indexOf(' ', start)) >= 0; start = space + 1)
        fields.push_back(line.sliced(start, space - start));
    fields.push_back(line.sliced(start));
}

} // namespace

std::optional<GraphvizPlainOutput> GraphvizPlainOutput::parse(const QByteArray& data, QString* error)
{
    GraphvizPlainOutput output;
    if (data.isEmpty())
        return output;
    if (data.size() > kMaxBytes) {
        fail(error, QStringLiteral("the layout program's answer is larger than %1 bytes").arg(kMaxBytes));
        return std::nullopt;
    }
    std::vector<PlainField> fields;
    const PlainField text(data);
    qsizetype lineNumber = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype stop = text.indexOf('\n', start);
        if (stop < 0)
            stop = text.size();
        PlainField line = text.sliced(start, stop - start);
        start = stop + 1;
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        splitPlainFields(line, fields);
        const auto where = [lineNumber](const QString& what) {
            return QStringLiteral("line %1 of the layout program's answer: %2").arg(lineNumber).arg(what);
        };
        const auto field = [&fields](size_t index) { return index < fields.size() ? fields[index] : PlainField(); };
        if (lineNumber == 1) {
            const std::optional<double> w = fields.size() >= 4 ? number(fields[2]) : std::nullopt;
            const std::optional<double> h = fields.size() >= 4 ? number(fields[3]) : std::nullopt;
            if (!w || !h) {
                fail(error, where(QStringLiteral("the graph line has no width and height")));
                return std::nullopt;
            }
            output.width = *w;
            output.height = *h;
            continue;
        }
        if (fields[0] == "node") {
            // The program may write two spaces after the name (an empty field 2) or one.
            const size_t x = fields.size() > 2 && fields[2].isEmpty() ? 3 : 2;
            const std::optional<double> cx = fields.size() > x + 1 ? number(fields[x]) : std::nullopt;
            const std::optional<double> cy = fields.size() > x + 1 ? number(fields[x + 1]) : std::nullopt;
            if (!cx || !cy) {
                fail(error, where(QStringLiteral("a node line without a position")));
                return std::nullopt;
            }
            output.entries.append({Kind::Node, idAfterFirst(field(1)), QPointF(*cx, *cy), {}});
        } else if (fields[0] == "edge") {
            const std::optional<qint64> announced = fields.size() > 3 ? plainInteger<qint64>(fields[3]) : std::nullopt;
            const qint64 count = announced.value_or(0);
            if (!announced || count < 0 || count > kMaxSplinePoints || qint64(fields.size()) < 4 + 2 * count + 1) {
                fail(error, where(QStringLiteral("an edge line shorter than its point count")));
                return std::nullopt;
            }
            Entry entry{Kind::Edge, idAfterFirst(fields[size_t(4 + 2 * count)]), {}, {}};
            entry.points.reserve(count);
            for (qint64 i = 0; i < count; ++i) {
                const std::optional<double> px = number(fields[size_t(4 + 2 * i)]);
                const std::optional<double> py = number(fields[size_t(5 + 2 * i)]);
                if (!px || !py) {
                    fail(error, where(QStringLiteral("an edge point that is not a number")));
                    return std::nullopt;
                }
                entry.points.append(QPointF(*px, *py));
            }
            output.entries.append(std::move(entry));
        }
    }
    return output;
}
