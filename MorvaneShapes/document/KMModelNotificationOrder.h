#pragma once
// The graphics of a canvas notification in an order worth keeping: a change batch names its
// graphics in the order they changed, and a walk over them in that order reads them nearly in
// the order they lie in memory.
#include <QList>
#include <QVariant>
#include <QVariantMap>

class Graphic;

// The "graphics" entry in the array's order (a set's in its own), empty when absent.
QList<Graphic*> graphicsListFromUserInfo(const QVariantMap& userInfo);
// A "graphics" entry of graphics without repeats, kept in their order.
QVariant graphicsListVariant(const QList<Graphic*>& graphics);
