#pragma once
// Runs a program with arguments and captures its standard output as text. The program is
// started directly (never through a shell), so arguments are passed as they are and cannot
// change what runs; standard input is closed.
#include "Foundation/KMError.h"

#include <QString>
#include <QStringList>
#include <optional>

// Longest a command may run before it is killed, in milliseconds.
constexpr int kKFRunCommandDefaultTimeoutMs = 30000;
// Most standard output kept, in bytes; a command writing more fails.
constexpr qint64 kKFRunCommandMaximumOutputBytes = 16 * 1024 * 1024;

// The standard output (UTF-8) of program run with arguments. program is an absolute path or a
// name looked up in PATH. nullopt with error set when the program is missing, fails to start,
// exits with a status other than 0, is killed at the timeout or writes too much.
std::optional<QString> KFOutputOfCommand(const QString& program, const QStringList& arguments,
                                         KMError* error = nullptr,
                                         int timeoutMs = kKFRunCommandDefaultTimeoutMs);
