/*
 * Borrows a layout manager from the pool, fits its first container to the caller's size and lays
 * the text out at once, so the glyph range is ready when construction ends. retryIfEmpty and
 * resize replace that range. The destructor hands the manager back.
 */
#include "text/PooledTextLayout.h"

#include "text/TextArea.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

PooledTextLayout::PooledTextLayout(TextStorage* text, QSizeF containerSize, float hyphenationFactor)
    : PooledTextLayout(TextArea::getLayoutManager(), text, containerSize, hyphenationFactor)
{
}

PooledTextLayout::PooledTextLayout(Ref<TextLayoutManager> manager, TextStorage* text, QSizeF containerSize,
                                   float hyphenationFactor)
    : m_manager(std::move(manager)), m_text(text)
{
    // The manager must already have a container; only its first one is used.
    m_container = m_manager->textContainers().first().get();
    m_container->setLineFragmentPadding(0);
    m_manager->setHyphenationFactor(hyphenationFactor);
    layOut(containerSize);
}

PooledTextLayout::~PooledTextLayout()
{
    TextArea::releaseLayoutManager(std::move(m_manager));
}

void PooledTextLayout::layOut(QSizeF containerSize)
{
    // Sized before the text is attached, so layout cannot start from a size left by an earlier
    // use.
    m_container->setContainerSize(containerSize);
    if (m_text)
        m_text->addLayoutManager(m_manager.get());
    m_glyphRange = m_manager->glyphRangeForTextContainer(m_container);
}

bool PooledTextLayout::retryIfEmpty(QSizeF containerSize)
{
    if (m_glyphRange.length > 0)
        return false;
    // Detached first because layOut attaches the manager again.
    if (m_text)
        m_text->removeLayoutManager(m_manager.get());
    layOut(containerSize);
    return true;
}

void PooledTextLayout::resize(QSizeF containerSize, float hyphenationFactor)
{
    m_manager->setHyphenationFactor(hyphenationFactor);
    m_container->setContainerSize(containerSize);
    m_glyphRange = m_manager->glyphRangeForTextContainer(m_container);
}

TextStorage* PooledTextLayout::textStorage() const
{
    // m_text is a plain pointer that does not keep the text alive, so the manager is asked
    // instead.
    return m_manager->textStorage();
}
