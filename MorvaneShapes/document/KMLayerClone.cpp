/*
 * Hands layer calls on to a master layer held by weak reference, so a change made through one
 * canvas reaches all canvases whose clones share that master. Most calls go to the master layer
 * itself, while the name and the list of graphics come from the canvas the master layer is on. The
 * master is looked up afresh in each call. While there is none, changes are dropped and questions
 * get a fallback: NSNotFound for indexes, zero or empty for graphics, and the clone's own base
 * flags.
 */
#include "document/KMLayerClone.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"

#include <QColor>

#include <cmath>

namespace KMLayerCloneDetail {
constexpr float kLabelBrightness = 0.5f;

// Turns the hue half way round the colour circle and keeps saturation and alpha: hue 0.75 gives
// 1.25, which fmod brings back to 0.25. A negative brightness means the highlight colour's own
// value is kept.
QColor complementary(float brightness = -1)
{
    const QColor base = Graphic::highlightColor();
    float hue = 0, saturation = 0, value = 0, alpha = 0;
    base.toRgb().getHsvF(&hue, &saturation, &value, &alpha);
    hue = hue < 0 ? 0.5f : std::fmod(hue + 0.5f, 1.0f); // achromatic colours report hue -1
    return QColor::fromHsvF(hue, saturation, brightness < 0 ? value : brightness, alpha);
}

} // namespace

using namespace KMLayerCloneDetail;

KMLayerClone::KMLayerClone() = default;
KMLayerClone::~KMLayerClone() = default;

// The clone starts without a master layer, so changes made through it have no effect until
// setMasterLayer is called.
Ref<KMLayerClone> KMLayerClone::createWithModel(KMModel* canvas)
{
    Ref<KMLayerClone> clone = makeRef<KMLayerClone>();
    clone->setModel(canvas);
    return clone;
}

KMModel* KMLayerClone::masterModel() const
{
    KMLayer* master = masterLayer();
    return master ? master->model() : nullptr;
}

void KMLayerClone::insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index)
{
    if (KMLayer* master = masterLayer())
        master->insertGraphics(graphics, index);
}

void KMLayerClone::addGraphics(const QList<Ref<Graphic>>& graphics)
{
    if (KMLayer* master = masterLayer())
        master->addGraphics(graphics);
}

void KMLayerClone::postNotificationOfChange(bool visibility)
{
    if (KMLayer* master = masterLayer())
        master->postNotificationOfChange(visibility);
}

void KMLayerClone::enableNotifications()
{
    if (KMLayer* master = masterLayer())
        master->enableNotifications();
}

void KMLayerClone::disableNotifications()
{
    if (KMLayer* master = masterLayer())
        master->disableNotifications();
}

void KMLayerClone::setGraphicCount(qsizetype count)
{
    if (KMLayer* master = masterLayer())
        master->setGraphicCount(count);
}

void KMLayerClone::setIsPrintable(bool printable)
{
    if (KMLayer* master = masterLayer())
        master->setIsPrintable(printable);
}

void KMLayerClone::setIsLocked(bool locked)
{
    if (KMLayer* master = masterLayer())
        master->setIsLocked(locked);
}

void KMLayerClone::setIsVisible(bool visible)
{
    if (KMLayer* master = masterLayer())
        master->setIsVisible(visible);
}

// Sets the sheet title of the master's canvas, not the master layer's name; name() reads the same
// title back, so all clones of that master are renamed together.
void KMLayerClone::setName(const QString& name)
{
    if (KMModel* master = masterModel())
        master->setSheetTitle(name);
}

qsizetype KMLayerClone::layerIndex() const
{
    KMLayer* master = masterLayer();
    return master ? master->layerIndex() : NSNotFound;
}

qsizetype KMLayerClone::graphicIndex() const
{
    KMLayer* master = masterLayer();
    return master ? master->graphicIndex() : NSNotFound;
}

qsizetype KMLayerClone::graphicCount() const
{
    KMLayer* master = masterLayer();
    return master ? master->graphicCount() : 0;
}

bool KMLayerClone::isPrintable() const
{
    KMLayer* master = masterLayer();
    return master ? master->isPrintable() : KMLayer::isPrintable();
}

bool KMLayerClone::isLocked() const
{
    KMLayer* master = masterLayer();
    return master ? master->isLocked() : KMLayer::isLocked();
}

bool KMLayerClone::isVisible() const
{
    KMLayer* master = masterLayer();
    return master ? master->isVisible() : KMLayer::isVisible();
}

QString KMLayerClone::name() const
{
    KMModel* master = masterModel();
    return master ? master->sheetTitle() : QString();
}

// Returns the master canvas's whole array rather than one run, because a master canvas has a
// single layer and its run covers everything.
QList<Ref<Graphic>> KMLayerClone::graphics() const
{
    KMModel* master = masterModel();
    return master ? master->graphics() : QList<Ref<Graphic>>();
}

std::pair<qsizetype, qsizetype> KMLayerClone::graphicRange() const
{
    KMLayer* master = masterLayer();
    return master ? master->graphicRange() : std::pair<qsizetype, qsizetype>(NSNotFound, 0);
}

// Must be the array that graphicRange indexes, hence the master canvas's and not that of the
// canvas showing the clone.
QList<Ref<Graphic>> KMLayerClone::modelGraphics() const
{
    return graphics();
}

KMModel* KMLayerClone::graphicsModel() const
{
    return masterModel();
}

QColor KMLayerClone::masterLayerColor()
{
    return complementary();
}

QColor KMLayerClone::masterLayerLabelColor()
{
    return complementary(kLabelBrightness);
}
