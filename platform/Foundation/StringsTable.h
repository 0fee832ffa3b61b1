#pragma once
// Reader of string tables in the text form `"key" = "value";` (C and C++ comments allowed,
// backslash escapes \" \\ \n \t \r and \Uhhhh). A malformed table keeps the entries read before
// the fault and reports where it stopped.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace StringsTable {

// Largest table file read, in bytes; a larger one is refused.
constexpr qint64 kMaximumTableBytes = 4 * 1024 * 1024;

// Parses UTF-8 (or UTF-16 with a byte-order mark) table text. error, when given, receives a
// description of the first fault, or stays empty.
QHash<QString, QString> parse(const QByteArray& bytes, QString* error = nullptr);

// Reads and parses a table file; empty when it is missing, too large or unreadable.
QHash<QString, QString> read(const QString& path, QString* error = nullptr);

} // namespace StringsTable
