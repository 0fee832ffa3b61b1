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

// In reading order for a walk the user follows (find, spelling); in the canvas's own order
// (layers back to front) for a change made to every text at once, where the order shows nowhere.
enum class TextOrder { Reading, Canvas };

// Appends to texts the texts of the graphics on visible layers (with onlyEditable, only on
// editable layers and of unlocked graphics), in reading order: by the top of the graphics'
// bounds, then by their left; a group gives its members' texts back to front, a table its
// cells' row by row, a line none of its own.
// Whether the graphic's texts are searched: on a visible layer (with onlyEditable, an editable one).
inline bool isSearchedForText(const Graphic* graphic, bool onlyEditable)
{
    const KMLayer* layer = graphic->layer();
    return !layer || (layer->isVisible() && (!onlyEditable || layer->isEditable()));
}

inline void addTextInGraphics(const QList<Ref<Graphic>>& graphics, QList<TextArea*>& texts, bool onlyEditable,
                              TextOrder order = TextOrder::Reading)
{
    const auto searched = [onlyEditable](const Graphic* graphic) { return isSearchedForText(graphic, onlyEditable); };
    const auto add = [&texts, onlyEditable](Graphic* graphic) {
        if (onlyEditable)
            graphic->addEditableText(texts);
        else
            graphic->addText(texts);
    };
    if (order == TextOrder::Canvas) {
        for (const Ref<Graphic>& graphic : graphics)
            if (searched(graphic.get()))
                add(graphic.get());
        return;
    }
    // The corners are read once each: a large canvas is sorted in a search the user waits for.
    struct Placed {
        qreal top;
        qreal left;
        Graphic* graphic;
    };
    std::vector<Placed> placed;
    placed.reserve(std::size_t(graphics.size()));
    for (const Ref<Graphic>& graphic : graphics) {
        if (!searched(graphic.get()))
            continue;
        const QRectF bounds = graphic->bounds();
        placed.push_back({bounds.top(), bounds.left(), graphic.get()});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (const Placed& entry : placed)
        add(entry.graphic);
}
