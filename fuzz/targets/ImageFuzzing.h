#pragma once
// What the image targets share.
#include <QByteArray>

namespace ImageFuzzing {

// The decoding limits let one image take up to 2 GB by design; declared sizes beyond this
// budget are skipped so that the fuzzer spends its time parsing rather than filling memory.
constexpr qint64 kFuzzPixelBudget = qint64(1) << 22;

// False when a reader declares a size over the budget (true when no reader can tell).
bool declaredSizeWithinBudget(const QByteArray& data);

} // namespace ImageFuzzing
