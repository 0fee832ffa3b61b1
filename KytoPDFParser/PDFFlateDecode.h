#pragma once
// Inflating zlib data (with header and checksum), as the Flate filter of PDF streams asks.
#include <QByteArray>

#include <optional>

// The inflated bytes, or none (logged) when the data is corrupt, ends early, or would inflate
// to more than limit bytes: a few kilobytes can claim gigabytes.
std::optional<QByteArray> PDFFlateDecode(const QByteArray& input, qsizetype limit);
