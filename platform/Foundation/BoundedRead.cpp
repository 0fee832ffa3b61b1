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
        const qint64 want = std::min<qint64>(kChunk, bound - data.size());
        const qsizetype before = data.size();
        data.resize(before + qsizetype(want));
        const qint64 got = device.read(data.data() + before, want);
        data.resize(before + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
    }
    return data;
}
