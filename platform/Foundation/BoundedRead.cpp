#include "Foundation/BoundedRead.h"

#include <QIODevice>

#include <algorithm>

QByteArray readAtMost(QIODevice& device, qint64 bound)
{
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray data;
    if (!device.isSequential())
        data.reserve(qsizetype(std::clamp<qint64>(device.size() - device.pos(), 0, bound)));
    while (data.size() < bound) {
        const qsizetype before = data.size();
        // Once what was set aside for the file's size is full, one byte read alone tells its end
        // from more data: room for a chunk would first move everything read into a larger buffer,
        // only to find the end.
        if (before > 0 && before == data.capacity()) {
            char next = 0;
            if (device.read(&next, 1) != 1)
                break;
            data.append(next);
            continue;
        }
        qint64 want = std::min<qint64>(kChunk, bound - before);
        if (const qsizetype room = data.capacity() - before; room > 0)
            want = std::min<qint64>(want, room);
        data.resize(before + qsizetype(want));
        const qint64 got = device.read(data.data() + before, want);
        data.resize(before + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
    }
    return data;
}
