// The stencil browser's panes keep usable sizes: the source list at least kPopUpFormHeight (its
// pop-up form there), the tiles at least kMinimumTileArea, the graphics pane hidden or at least
// kMinimumGraphicsPane, whether a divider is dragged, the window resized or zoomed, or the
// graphics pane shown and hidden with the status bar's toggle.
#include "stencils/KMResourceController.h"

#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMMultipleStencilGraphicView.h"
#include "stencils/KMStencilPaletteView.h"
#include "window/KMThinSplitView.h"

#include "AppKit/Window.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSourceListPane = 0;
constexpr int kTilePane = 1;
constexpr int kGraphicsPane = 2;
constexpr int kToggleImageSide = 12; // points

const QString kRevealDownImage = QStringLiteral("DataRevealDown");
const QString kRevealImage = QStringLiteral("DataReveal");

// The toggle's disclosure triangle: pointing down while the graphics pane shows, right while
// it is hidden.
QIcon revealIcon(bool down)
{
    QPixmap pixmap(kToggleImageSide, kToggleImageSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    const qreal s = kToggleImageSide;
    if (down) {
        triangle.moveTo(s * 0.15, s * 0.3);
        triangle.lineTo(s * 0.85, s * 0.3);
        triangle.lineTo(s * 0.5, s * 0.8);
    } else {
        triangle.moveTo(s * 0.3, s * 0.15);
        triangle.lineTo(s * 0.8, s * 0.5);
        triangle.lineTo(s * 0.3, s * 0.85);
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(Qt::darkGray));
    return QIcon(pixmap);
}

} // namespace

// ---- The split view's rules ---------------------------------------------------------------------

bool KMResourceController::splitViewCanCollapseSubview(KASplitView* split, QWidget* pane) const
{
    if (split != m_splitView || !pane)
        return false;
    const int index = m_splitView->indexOf(pane);
    if (index == kSourceListPane)
        return m_splitView->sizes().value(kSourceListPane) > kPopUpFormHeight;
    return index == kGraphicsPane;
}

bool KMResourceController::splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(KASplitView* split,
                                                                                       QWidget* pane, int)
{
    if (split != m_splitView || !pane)
        return false;
    return m_splitView->indexOf(pane) != kTilePane;
}

qreal KMResourceController::splitViewConstrainSplitPosition(KASplitView* split, qreal proposed, int dividerIndex)
{
    if (split != m_splitView)
        return proposed;
    const QList<int> sizes = m_splitView->sizes();
    if (sizes.size() < 3)
        return proposed;
    if (dividerIndex == 0) {
        if (proposed < kPopUpFormHeight)
            return kPopUpFormHeight;
        // The tile area keeps its minimum.
        return std::min(proposed, qreal(sizes[kSourceListPane] + sizes[kTilePane]) - kMinimumTileArea);
    }
    if (dividerIndex != 1)
        return proposed;
    const qreal total = m_splitView->length();
    const qreal thickness = m_splitView->handleWidth();
    const qreal sourceList = sizes[kSourceListPane];
    const qreal tiles = proposed - thickness - sourceList;
    const qreal graphics = total - sourceList - tiles - 2 * thickness;
    if (tiles <= kMinimumTileArea) {
        // The tile area is pushed back to its minimum, at the graphics pane's expense while that
        // leaves it a usable height.
        const qreal shortfall = kMinimumTileArea - tiles;
        return graphics - shortfall >= kMinimumGraphicsPane ? proposed + shortfall : total;
    }
    if (graphics > kMinimumGraphicsPane)
        return proposed;
    // Too small a graphics pane snaps to its minimum when it is at least half of it and the
    // tiles can spare the difference; otherwise it goes.
    if (graphics >= kGraphicsPaneSnap && tiles - (kMinimumGraphicsPane - graphics) >= kMinimumTileArea)
        return total - kMinimumGraphicsPane - thickness;
    return total;
}

void KMResourceController::splitViewResizeSubviewsWithOldSize(KASplitView* split, int oldLength,
                                                              const QList<int>& oldSizes)
{
    if (split != m_splitView || oldSizes.size() < 3 || m_splitView->count() < 3)
        return;
    QList<int> sizes = m_splitView->sizes();
    const int thickness = m_splitView->handleWidth();
    const int room = m_splitView->length() - 2 * thickness;
    if (m_isAnimatingSplitterResize) {
        // Only the tiles and the graphics pane take part in the animation.
        const int sourceList = m_sourceListHeightBeforeAnimation >= 0 ? m_sourceListHeightBeforeAnimation
                                                                        : oldSizes[kSourceListPane];
        sizes[kTilePane] += sizes[kSourceListPane] - sourceList;
        sizes[kSourceListPane] = sourceList;
        applyPaneSizes(sizes);
        return;
    }
    // Gives a change of height to the tile area, or, where that would take it below its minimum,
    // keeps it at its minimum and gives the rest to the source list or the graphics pane.
    const auto takeChange = [](QList<int> panes, int change) {
        if (panes[kTilePane] + change >= int(kMinimumTileArea)) {
            panes[kTilePane] += change;
            return panes;
        }
        const int rest = panes[kTilePane] + change - int(kMinimumTileArea);
        panes[kTilePane] = int(kMinimumTileArea);
        if (panes[kSourceListPane] + rest >= int(kPopUpFormHeight))
            panes[kSourceListPane] += rest;
        else
            panes[kGraphicsPane] = std::max(0, panes[kGraphicsPane] + rest);
        return panes;
    };
    const int change = m_splitView->length() - oldLength;
    if (change != 0) {
        applyPaneSizes(takeChange(oldSizes, change));
        return;
    }
    // A re-layout at the same height: the source list and the tiles get their minimums, taken
    // from the graphics pane while it keeps a usable height, else it is hidden.
    const int sourceList = std::max(sizes[kSourceListPane], int(kPopUpFormHeight));
    const int tiles = std::max(sizes[kTilePane], int(kMinimumTileArea));
    const int excess = sourceList - sizes[kSourceListPane] + tiles - sizes[kTilePane];
    int graphics = sizes[kGraphicsPane];
    if (graphics < excess || graphics - excess < int(kMinimumGraphicsPane))
        graphics = 0;
    else
        graphics -= excess;
    QList<int> laidOut{sourceList, tiles, graphics};
    const int overflow = sourceList + tiles + graphics - room;
    if (overflow > 0)
        laidOut = takeChange(laidOut, -overflow);
    if (laidOut != sizes)
        applyPaneSizes(laidOut);
}

void KMResourceController::splitViewDidResizeSubviews(KASplitView* split)
{
    if (split != m_splitView || m_splitView->count() < 3)
        return;
    // The form of the source list is chosen once the window shows (and from then on here).
    if (isWindowLoaded() && window()->isVisible())
        updateStencilView();
    if (m_selectedGraphics.isEmpty() && m_graphicsPane && !m_graphicsPane->graphics().isEmpty())
        m_graphicsPane->setGraphics({});
    const QString imageBefore = m_toggleImageName;
    updateGraphicsViewToggleButton();
    QList<int> sizes = m_splitView->sizes();
    if (sizes[kSourceListPane] <= 0) {
        // The source list never stays collapsed: it comes back in its pop-up form.
        sizes[kTilePane] -= int(kPopUpFormHeight);
        sizes[kSourceListPane] = int(kPopUpFormHeight);
        m_splitView->setSubviewSizes(sizes);
        sizes = m_splitView->sizes();
    }
    if (m_graphicsToggle) {
        const qreal thickness = m_splitView->handleWidth();
        // Showing the pane at its remembered height must leave the tiles their minimum; while it
        // shows, the negated height makes this hold.
        m_graphicsToggle->setEnabled(sizes[kGraphicsPane] > kHiddenGraphicsPane
                                     || sizes[kTilePane] + thickness - m_lastGraphicViewHeight >= kMinimumTileArea);
    }
    if (imageBefore != m_toggleImageName && m_statusBar)
        m_statusBar->update();
    applyWindowMinimumHeight();
}

void KMResourceController::applyPaneSizes(const QList<int>& sizes)
{
    m_splitView->setSubviewSizes(sizes);
}

// ---- The window -----------------------------------------------------------------------------------

QSize KMResourceController::windowWillResizeToSize(QSize proposed)
{
    if (!isWindowLoaded() || !m_tileScroll)
        return proposed;
    const int current = window()->height();
    const int tiles = m_tileScroll->height();
    if (proposed.height() < current && tiles + (proposed.height() - current) <= int(kMinimumTileArea))
        proposed.setHeight(current - (tiles - int(kMinimumTileArea)));
    return proposed;
}

void KMResourceController::applyWindowMinimumHeight()
{
    if (!isWindowLoaded() || !m_tileScroll)
        return;
    Window* browser = window();
    // The smallest height windowWillResizeToSize allows; never above the window's own height,
    // which would make it grow.
    const int smallest = windowWillResizeToSize(QSize(browser->width(), 0)).height();
    const int minimum = std::clamp(smallest, 0, browser->height());
    if (browser->minimumHeight() != minimum)
        browser->setMinimumHeight(minimum);
}

QRect KMResourceController::windowWillUseStandardFrame(const QRect& defaultFrame)
{
    if (!isWindowLoaded() || !m_tiles || !m_tileScroll)
        return defaultFrame;
    Window* browser = window();
    const QSizeF ideal = m_tiles->idealSizeForSubviews();
    const QSize visible = m_tileScroll->viewport()->size();
    const QRect frame = browser->geometry();
    int width = int(std::ceil(ideal.width())) + frame.width() - visible.width();
    int height = int(std::ceil(std::max(ideal.height(), kMinimumTileArea))) + frame.height() - visible.height();
    width = std::min(width, defaultFrame.width());
    height = std::min(height, defaultFrame.height());
    width = std::clamp(width, browser->minimumWidth(), std::max(browser->minimumWidth(), browser->maximumWidth()));
    height = std::clamp(height, browser->minimumHeight(), std::max(browser->minimumHeight(), browser->maximumHeight()));
    // The left and top edges stay, moved only as far as the default frame needs.
    QRect zoomed(frame.left(), frame.top(), width, height);
    if (zoomed.right() > defaultFrame.right())
        zoomed.moveRight(defaultFrame.right());
    if (zoomed.bottom() > defaultFrame.bottom())
        zoomed.moveBottom(defaultFrame.bottom());
    if (zoomed.left() < defaultFrame.left())
        zoomed.moveLeft(defaultFrame.left());
    if (zoomed.top() < defaultFrame.top())
        zoomed.moveTop(defaultFrame.top());
    return zoomed;
}

void KMResourceController::zoom()
{
    if (!isWindowLoaded())
        return;
    Window* browser = window();
    const QScreen* screen = browser->screen();
    const QRect available = screen ? screen->availableGeometry() : browser->geometry();
    const QRect standard = windowWillUseStandardFrame(available);
    // A second zoom goes back to the frame the user gave it.
    if (m_userFrame && browser->geometry() == standard) {
        browser->setGeometry(*std::exchange(m_userFrame, std::nullopt));
        return;
    }
    m_userFrame = browser->geometry();
    browser->setGeometry(standard);
}

// ---- Showing and hiding the graphics pane -------------------------------------------------------

void KMResourceController::toggleStencilGraphicViewAction()
{
    if (!m_splitView || m_splitView->count() < 3)
        return;
    const QList<int> sizes = m_splitView->sizes();
    QWidget* pane = m_splitView->widget(kGraphicsPane);
    m_isAnimatingSplitterResize = true;
    m_sourceListHeightBeforeAnimation = sizes[kSourceListPane];
    if (sizes[kGraphicsPane] > 0) {
        m_lastGraphicViewHeight = sizes[kGraphicsPane];
        m_splitView->animateSubviewResize(pane, sizes[kGraphicsPane], int(kHiddenGraphicsPane));
    } else {
        const qreal height = std::max(std::abs(m_lastGraphicViewHeight), kMinimumGraphicsPane);
        // Negated while shown: the toggle's enabling counts on it.
        m_lastGraphicViewHeight = -height;
        m_splitView->animateSubviewResize(pane, 0, int(height));
    }
    updateGraphicsViewToggleButton();
    if (m_statusBar)
        m_statusBar->update();
}

void KMResourceController::animationDidEnd(KASplitView* split)
{
    if (split != m_splitView || !m_isAnimatingSplitterResize)
        return;
    m_isAnimatingSplitterResize = false;
    m_sourceListHeightBeforeAnimation = -1;
    QList<int> sizes = m_splitView->sizes();
    if (m_lastGraphicViewHeight > 0 && sizes.size() > kGraphicsPane && sizes[kGraphicsPane] > 0) {
        // Hidden: the last point goes too, to the tiles.
        sizes[kTilePane] += sizes[kGraphicsPane];
        sizes[kGraphicsPane] = 0;
        m_splitView->setSubviewSizes(sizes);
    } else {
        splitViewDidResizeSubviews(m_splitView);
    }
}

QString KMResourceController::graphicsViewToggleImageName() const
{
    return m_toggleImageName;
}

void KMResourceController::updateGraphicsViewToggleButton()
{
    if (!m_splitView || !m_graphicsToggle || m_splitView->count() < 3)
        return;
    const QString name = m_splitView->sizes().value(kGraphicsPane) > 0 ? kRevealDownImage : kRevealImage;
    if (name == m_toggleImageName)
        return;
    m_toggleImageName = name;
    m_graphicsToggle->setIcon(revealIcon(name == kRevealDownImage));
    m_graphicsToggle->setProperty("imageName", name);
}
