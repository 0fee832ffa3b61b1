/*
 * Hands out a 16-byte token for a graphic and turns it back into the graphic within the same
 * process. Both directions share one table of weak references keyed by serial, and looking a token
 * up leaves its entry in place.
 */
#include "graphics/GraphicDragToken.h"

#include "graphics/Graphic.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QRandomGenerator>

namespace {

struct TokenTable {
    // Tells this process's tokens from those of any other process or run.
    const quint64 nonce = QRandomGenerator::system()->generate64();
    quint64 nextSerial = 1;
    QHash<quint64, KFWeakRef<Graphic>> live;
};

TokenTable& table()
{
    static TokenTable tokens;
    return tokens;
}

} // namespace

QByteArray GraphicDragToken::tokenForGraphic(Graphic* graphic)
{
    if (!graphic)
        return {};
    TokenTable& tokens = table();
    if (tokens.live.size() > kPruneThreshold) {
        // Only dead entries go, so the table can stay above the threshold while more graphics
        // live.
        for (auto it = tokens.live.begin(); it != tokens.live.end();)
            it = it.value() ? std::next(it) : tokens.live.erase(it);
    }
    const quint64 serial = tokens.nextSerial++;
    tokens.live.insert(serial, graphic);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Two quint64 values of 8 bytes each give the 16 bytes that graphicForToken checks for.
    out << tokens.nonce << serial;
    return bytes;
}

Ref<Graphic> GraphicDragToken::graphicForToken(const QByteArray& token)
{
    if (token.size() != kTokenSize)
        return {};
    QDataStream in(token);
    quint64 nonce = 0;
    quint64 serial = 0;
    in >> nonce >> serial;
    TokenTable& tokens = table();
    if (nonce != tokens.nonce)
        return {};
    // An unknown serial yields an empty weak reference, and so null.
    return Ref<Graphic>(tokens.live.value(serial).get());
}
