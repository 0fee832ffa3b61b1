/*
 * Registers a layout manager with the text areas that catches a KBException raised while a line is
 * laid out, logs it and answers a fixed failure rectangle.
 */
#include "canvas/KMLayoutManager.h"

#include "text/TextArea.h"

#include "KytoBase/KBAssert.h"

#include <QDebug>

void KMLayoutManager::registerClass()
{
    // The static's initialiser runs once, so further calls change nothing.
    static const bool registered = [] {
        TextArea::setLayoutManagerClass(&KMLayoutManager::create);
        return true;
    }();
    Q_UNUSED(registered);
}

Ref<TextLayoutManager> KMLayoutManager::create()
{
    return makeRef<KMLayoutManager>();
}

QRectF KMLayoutManager::lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange)
{
    try {
        return baseLineFragmentRect(glyphIndex, effectiveGlyphRange);
    } catch (const KBException& exception) {
        qWarning().noquote() << QString::fromUtf8(exception.what());
        return kFailedLineFragment;
    }
}
