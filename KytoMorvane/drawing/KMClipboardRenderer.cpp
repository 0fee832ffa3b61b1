/*
 * Registers a separate provider for each image type; every closure holds its own copy of the
 * dictionary, so it stays valid after the call returns.
 */
#include "drawing/KMClipboardRenderer.h"

#include "drawing/KMGraphic2Image.h"

#include "AppKit/Pasteboard.h"

void KMClipboardRenderer::provideImageTypes(Pasteboard& pasteboard, const QVariantMap& graphicFormat, const QStringList& types)
{
    for (const QString& type : types)
        if (KMGraphic2Image::isPasteboardImageType(type))
            pasteboard.setDataProvider(type, [graphicFormat, type] {
                return KMGraphic2Image::pasteboardDataForType(graphicFormat, type);
            });
}
