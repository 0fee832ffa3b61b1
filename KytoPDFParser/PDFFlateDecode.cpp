/*
 * Inflates a whole zlib stream in memory, growing the output as it fills and giving up once it
 * passes the limit.
 */
#include "PDFFlateDecode.h"

#include <QDebug>

#include <climits>
#include <unistd.h>
#include <zlib.h>

std::optional<QByteArray> PDFFlateDecode(const QByteArray& input, qsizetype limit)
{
    // zlib counts the available input in an unsigned int, so longer input could not be handed over
    // in one piece.
    if (input.size() > qsizetype(UINT_MAX))
        return std::nullopt;
    static const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Room for the limit and one page more, so that output past it shows.
    const qsizetype cap = limit + page;
    // With 4096-byte pages, 10000 bytes of input start with 3 pages, 12288 bytes, unless cap is
    // smaller.
    QByteArray out(std::min(cap, page * (input.size() / page + 1)), Qt::Uninitialized);
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    int status = inflateInit(&stream);
    if (status != Z_OK) {
        qWarning().noquote() << QStringLiteral("zlib error (%1): %2").arg(status).arg(QString::fromLatin1(stream.msg ? stream.msg : ""));
        return std::nullopt;
    }
    qsizetype produced = 0;
    for (;;) {
        // Less than a page left at full cap means that produced is above limit, so the loop stops
        // with status still Z_OK.
        if (out.size() - produced < page) {
            if (out.size() >= cap)
                break;
            // Grow by half in whole pages.
            out.resize(std::min(cap, page * ((out.size() + out.size() / 2) / page + 1)));
        }
        const qsizetype room = std::min<qsizetype>(out.size() - produced, UINT_MAX);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = uInt(room);
        // When the input ends early no progress is possible, and zlib answers Z_BUF_ERROR, which
        // ends the loop.
        status = inflate(&stream, Z_PARTIAL_FLUSH);
        produced += room - qsizetype(stream.avail_out);
        if (status != Z_OK)
            break;
    }
    const QString message = QString::fromLatin1(stream.msg ? stream.msg : "");
    inflateEnd(&stream);
    // The stream can also end inside the spare page, so reaching its end does not prove that the
    // limit was kept.
    if (status == Z_STREAM_END && produced <= limit) {
        out.truncate(produced);
        return out;
    }
    if (status == Z_OK)
        qWarning().noquote() << QStringLiteral("Flate data inflates past %1 bytes; not decoded").arg(limit);
    else
        qWarning().noquote() << QStringLiteral("zlib error (%1): %2").arg(status).arg(message);
    return std::nullopt;
}
