#pragma once
// The layout each text area keeps for its measure, drawing, hit tests and run exports (made and
// read in TextAreaDrawing.cpp, under the text's drawing lock).
#include "Foundation/NSRange.h"

#include <QSizeF>

#include <functional>

class TextArea;
class TextContainer;
class TextLayoutManager;
class TextStorage;

// Hands use the layout area keeps, laid out from text in a container of size (of retrySize
// when nothing fits size) and hyphenated by factor, and the glyphs it placed; under the text's
// drawing lock, taken unless this thread holds it already.
void useKeptTextLayout(const TextArea* area, TextStorage* text, QSizeF size, QSizeF retrySize, float hyphenationFactor,
                       const std::function<void(TextLayoutManager&, TextContainer&, NSRange)>& use);
// Frees the layout the text area keeps; called as the text area goes.
void forgetKeptTextLayout(const TextArea* text);
