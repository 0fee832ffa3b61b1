#include "layout/GraphvizPlainOutput.h"

#include <QList>

#include <cmath>

namespace {

std::optional<double> number(const QByteArray& field)
{
    bool ok = false;
    const double value = field.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > GraphvizPlainOutput::kMaxCoordinate)
        return std::nullopt;
    return value;
}

// The integer after the first character of a name ("n12", "e7"); 0 when there is none.
int idAfterFirst(const QByteArray& name)
{
    if (name.size() < 2)
        return 0;
    bool ok = false;
    const int id = name.mid(1).toInt(&ok);
    return ok && id > 0 ? id : 0;
}

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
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
    const QList<QByteArray> lines = data.split('\n');
    qsizetype lineNumber = 0;
    for (QByteArray line : lines) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split(' ');
        const auto where = [lineNumber](const QString& what) {
            return QStringLiteral("line %1 of the layout program's answer: %2").arg(lineNumber).arg(what);
        };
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
        if (fields.isEmpty())
            continue;
        if (fields[0] == "node") {
            // The program may write two spaces after the name (an empty field 2) or one.
            const qsizetype x = fields.size() > 2 && fields[2].isEmpty() ? 3 : 2;
            const std::optional<double> cx = fields.size() > x + 1 ? number(fields[x]) : std::nullopt;
            const std::optional<double> cy = fields.size() > x + 1 ? number(fields[x + 1]) : std::nullopt;
            if (!cx || !cy) {
                fail(error, where(QStringLiteral("a node line without a position")));
                return std::nullopt;
            }
            output.entries.append({Kind::Node, idAfterFirst(fields.value(1)), QPointF(*cx, *cy), {}});
        } else if (fields[0] == "edge") {
            bool ok = false;
            const qsizetype count = fields.size() > 3 ? fields[3].toLongLong(&ok) : 0;
            if (!ok || count < 0 || count > kMaxSplinePoints || fields.size() < 4 + 2 * count + 1) {
                fail(error, where(QStringLiteral("an edge line shorter than its point count")));
                return std::nullopt;
            }
            Entry entry{Kind::Edge, idAfterFirst(fields[4 + 2 * count]), {}, {}};
            entry.points.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                const std::optional<double> px = number(fields[4 + 2 * i]);
                const std::optional<double> py = number(fields[5 + 2 * i]);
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
