#pragma once
// Passes a graphic by reference inside this running process (drag and drop within the
// application) as an opaque token looked up in a table of live graphics. A token is never an
// address: bytes from another process, from an earlier run or of a graphic that is gone name
// nothing. Between processes graphics travel only as property lists.
#include "KytoFoundation/Ref.h"

#include <QByteArray>

class Graphic;

class GraphicDragToken {
public:
    static constexpr qsizetype kTokenSize = 16; // bytes: this process's nonce, then a serial
    // Dead entries are dropped once the table holds more than this many.
    static constexpr qsizetype kPruneThreshold = 1024;

    static QByteArray tokenForGraphic(Graphic* graphic);
    // The live graphic the token names; null for anything else.
    static Ref<Graphic> graphicForToken(const QByteArray& token);
};
