#pragma once
// Reading a property list while hearing of the entries of one of its arrays as soon as each is
// read, so that a caller can start on them before the whole list is read.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

namespace PropertyList {

// Hears of each entry of the array that the root dictionary holds under key, as soon as the
// reader has finished it. Only the XML form calls it, on the thread that called the read; an entry
// it is given is complete and never changed by the reader afterwards. What it hears is no promise:
// a read that fails, or a later value under the same key, makes the entries heard count for
// nothing, so the finished tree stays the reference. It must not throw.
struct EntryTap {
    QString key;
    std::function<void(const QVariant& entry)> entry;
    // Given the reading thread while it waits for the parser (a large text is parsed on another
    // thread): a short step of the caller's own work, so that the wait is not lost. Returns whether
    // it did any; the reader looks for what the parser made before asking for another. May be
    // empty; it must not throw.
    std::function<bool()> whileWaiting = {};
};

// As read(), with tap told of the entries it covers.
QVariant readTapped(const QByteArray& data, const EntryTap& tap, KMError* error = nullptr);

} // namespace PropertyList
