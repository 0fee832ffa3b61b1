/*
 * Measures a mouse tip by laying its title out in a container with no practical width limit, so
 * lines aren't wrapped to fit. The width comes from the widest line and the height from the
 * layout's used rectangle, and tipSize adds the margins to both.
 */
#include "text/MouseTipTextSize.h"

#include "text/PooledTextLayout.h"
#include "text/WidestLine.h"

#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QFont>

#include <cmath>

namespace MouseTipTextSize {

// The tips of the whole application are measured so from the moment the library is loaded.
const bool kInstalled = (KAMouseTipWindow::setTextSizeFunction(&sizeOfText), true);

QSizeF tipSize(qreal widestLine, qreal linesHeight)
{
    // Only the width is rounded up: 80.2 by 15.5 becomes 95 by 21.5.
    return {std::ceil(widestLine) + kHorizontalMargin, linesHeight + kVerticalMargin};
}

QSizeF sizeOfText(const QString& title, const QFont& font)
{
    // Only family and point size carry over, so a bold or italic setting in font doesn't change
    // the result.
    const Font tipFont = Font::fontWithName(font.family(), font.pointSizeF());
    const Ref<TextStorage> text = makeRef<TextStorage>(
        title, TextAttributes{{NSFontAttributeName, QVariant::fromValue(tipFont)}});
    // The layout gets a bare pointer to text, which is declared first and so is destroyed after
    // it.
    PooledTextLayout layout(text.get(), QSizeF(kTextContainerUnlimitedSize, kTextContainerUnlimitedSize), 0);
    TextContainer* container = layout.textContainer();
    const qreal containerWidth = container->containerSize().width();
    const WidestLine widest = WidestLine::measure(*layout.layoutManager(), *text, layout.glyphRange(), containerWidth);
    const QRectF used = layout.layoutManager()->usedRectForTextContainer(container);
    return tipSize(widest.widest, used.height());
}

} // namespace MouseTipTextSize
