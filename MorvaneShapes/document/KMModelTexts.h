#pragma once
// The texts of a canvas's graphics in the order a reader meets them, for searching and spell
// checking across a document.
#include "document/KMLayer.h"
#include "graphics/Graphic.h"

#include "KytoFoundation/Ref.h"

#include <QList>

#include <algorithm>
#include <vector>

class TextArea;

// Appends to texts the texts of the graphics on visible layers (with onlyEditable, only on
// editable layers and of unlocked graphics), in reading order: by the top of the graphics'
// bounds, then by their left; a group gives its members' texts back to front, a table its
// cells' row by row, a line none of its own.
inline void addTextInGraphics(const QList<Ref<Graphic>>& graphics, QList<TextArea*>& texts, bool onlyEditable)
{
    // The corners are read once each: a large canvas is sorted in a search the user waits for.
    struct Placed {
        qreal top;
        qreal left;
        Graphic* graphic;
    };
    std::vector<Placed> placed;
    placed.reserve(std::size_t(graphics.size()));
    for (const Ref<Graphic>& graphic : graphics) {
        const KMLayer* layer = graphic->layer();
        if (layer && (!layer->isVisible() || (onlyEditable && !layer->isEditable())))
            continue;
        const QRectF bounds = graphic->bounds();
        placed.push_back({bounds.top(), bounds.left(), graphic.get()});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (const Placed& entry : placed) {
        if (onlyEditable)
            entry.graphic->addEditableText(texts);
        else
            entry.graphic->addText(texts);
    }
}
