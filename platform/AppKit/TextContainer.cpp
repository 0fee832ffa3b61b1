/*
 * Keeps a container's size and padding finite and non-negative, and notifies the layout manager,
 * if one is set, after storing a changed value.
 */
#include "AppKit/TextContainer.h"

#include "AppKit/TextLayoutManager.h"

namespace TextContainerDetail {
qreal sanitizeLength(qreal v)
{
    // NaN and either infinity mean unlimited, while finite values are clamped: -5 gives 0, 2e7
    // gives 1e7.
    return std::isfinite(v) ? std::clamp<qreal>(v, 0, kTextContainerUnlimitedSize) : kTextContainerUnlimitedSize;
}
} // namespace TextContainerDetail

TextContainer::TextContainer(QSizeF size)
    : m_size(TextContainerDetail::sanitizeLength(size.width()), TextContainerDetail::sanitizeLength(size.height()))
{
}

void TextContainer::setContainerSize(QSizeF size)
{
    const QSizeF sane(TextContainerDetail::sanitizeLength(size.width()), TextContainerDetail::sanitizeLength(size.height()));
    // Compared after clamping, so an infinite size on an already unlimited container triggers no
    // new layout.
    if (sane == m_size)
        return;
    m_size = sane;
    if (m_layoutManager)
        m_layoutManager->textContainerChangedGeometry(this);
}

void TextContainer::setLineFragmentPadding(qreal padding)
{
    // Unlike a size, non-finite padding becomes 0, and there is no upper bound.
    const qreal sane = std::isfinite(padding) ? std::max<qreal>(0, padding) : 0;
    if (sane == m_padding)
        return;
    m_padding = sane;
    if (m_layoutManager)
        m_layoutManager->textContainerChangedGeometry(this);
}
