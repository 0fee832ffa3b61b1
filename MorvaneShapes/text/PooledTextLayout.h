#pragma once
// One use of a layout manager from the text areas' pool: taken and prepared for one text in
// one container size (no line-fragment padding, the text's hyphenation factor), the text laid
// out, and given back to the pool when the use ends. Any thread; one thread per use.
#include "Foundation/NSRange.h"
#include "KytoFoundation/Ref.h"

#include <QSizeF>

class TextLayoutManager;
class TextContainer;
class TextStorage;

class PooledTextLayout {
public:
    PooledTextLayout(TextStorage* text, QSizeF containerSize, float hyphenationFactor);
    // The same with a layout manager already taken from the pool.
    PooledTextLayout(Ref<TextLayoutManager> manager, TextStorage* text, QSizeF containerSize, float hyphenationFactor);
    ~PooledTextLayout();
    PooledTextLayout(const PooledTextLayout&) = delete;
    PooledTextLayout& operator=(const PooledTextLayout&) = delete;

    // When the layout placed no glyph: detaches, sizes the container anew, attaches and lays
    // out again. True when it laid out again.
    bool retryIfEmpty(QSizeF containerSize);

    // Lays the same text out for a container of another size: the lines are made again only
    // where the layout manager finds the width or the hyphenation changed.
    void resize(QSizeF containerSize, float hyphenationFactor);

    // The text laid out, or null once it is gone.
    TextStorage* textStorage() const;
    TextLayoutManager* layoutManager() const { return m_manager.get(); }
    TextContainer* textContainer() const { return m_container; }
    // The glyphs that fit the container.
    NSRange glyphRange() const { return m_glyphRange; }

private:
    void layOut(QSizeF containerSize);

    Ref<TextLayoutManager> m_manager;
    TextContainer* m_container = nullptr; // owned by the layout manager
    TextStorage* m_text;
    NSRange m_glyphRange{0, 0};
};
