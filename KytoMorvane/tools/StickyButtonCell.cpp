/*
 * Reads a tool's image and pop-up flag once in setTool, resolves the sticky state from the stored
 * mark, the preference and the tool, and computes where the two corner marks lie.
 */
#include "tools/StickyButtonCell.h"

#include "tools/KMTool.h"
#include "tools/KMToolNotifications.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

namespace {
constexpr qreal kPopupArrowSide = 6;      // points
constexpr qreal kTallCellHeight = 30;     // points: cells this high get the larger marks
constexpr qreal kSmallMarkSide = 9;       // points
constexpr qreal kLargeMarkSide = 12;      // points
} // namespace

void StickyButtonCell::setTool(KMTool* tool)
{
    m_tool = tool;
    m_image = tool ? tool->image() : QImage();
    m_hasPopup = tool && tool->hasPopup();
}

void StickyButtonCell::setIsSticky(bool sticky)
{
    // At 2 even a request for sticky is stored as false; alwaysSticky still wins in isSticky.
    if (KFPreferenceWrapper::sharedPreferenceWrapper().integerForKey(ToolDefaultsKeys::StickyBehavior) == 2)
        sticky = false;
    m_isSticky = sticky;
}

bool StickyButtonCell::isSticky() const
{
    return m_isSticky || (m_tool && m_tool->alwaysSticky());
}

QRectF StickyButtonCell::popupRectForCellFrame(const QRectF& frame)
{
    // A 28 x 32 frame at the origin puts the arrow at x 20 to 26, y 23 to 29.
    const qreal y = frame.y() + frame.height() - (frame.height() >= kTallCellHeight ? 9 : 8);
    return {frame.x() + frame.width() - 8, y, kPopupArrowSide, kPopupArrowSide};
}

QRectF StickyButtonCell::nonStickyRectForCellFrame(const QRectF& frame)
{
    if (frame.height() < kTallCellHeight)
        return {frame.x() + 2, frame.y() + 2, kSmallMarkSide, kSmallMarkSide};
    return {frame.x() + 3, frame.y() + 3, kLargeMarkSide, kLargeMarkSide};
}
