#pragma once
// Reading a file whose size has a bound without setting the bound aside first.
#include <QByteArray>

class QIODevice;

// What the device holds from where it stands, but at most bound bytes. The buffer grows with what
// is read: a bound of megabytes costs nothing for a small file, where QIODevice::read(bound) would
// allocate the whole bound before reading.
QByteArray readAtMost(QIODevice& device, qint64 bound);
