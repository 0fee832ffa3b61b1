/*
 * Composes the text, icon and fixed height of a placeholder tile.
 */
#include "stencils/KMMissingStencilView.h"

#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMStencilImages.h"

void KMMissingStencilView::setTitle(const QString& stencilTitle)
{
    // Both arguments are replaced in one pass, so a "%2" inside a stencil's title stays as it is.
    m_title = QStringLiteral("%1 : %2").arg(stencilTitle, KMLocalizedString(QStringLiteral("File Missing")));
}

QImage KMMissingStencilView::stencilIcon() const { return KMStencilImages::imageNamed(QStringLiteral("MissingPalette")); }

qreal KMMissingStencilView::heightForWidth(qreal width) const
{
    Q_UNUSED(width);
    return referenceTitleHeight() + kContentHeight;
}
