/*
 * Implements a layer as a run of consecutive graphics in its canvas's flat list. The layer stores
 * only how many graphics it has; where its run starts follows from the counts of the layers before
 * it, and adding graphics is left to the canvas. The property setters share one path: leave if
 * nothing changes, register the inverse with the undo manager, store the value, then post the
 * change. For a layer of a master canvas, posts and icon discards also reach its clones in the
 * dependent canvases.
 */
#include "document/KMLayer.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"
#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

namespace KMLayerDetail {

const QString kPrintKey = QStringLiteral("Print");
const QString kViewKey = QStringLiteral("View");
const QString kLockKey = QStringLiteral("Lock");
const QString kNameKey = QStringLiteral("Name");

QString localized(const QString& english)
{
    return KFLocalizedString(english, QString(), MorvaneShapesBundleIdentifier);
}

// Archived booleans are "YES"/"NO"; numbers are accepted too. Anything else keeps fallback.
bool boolValue(const QVariantMap& dictionary, const QString& key, bool fallback)
{
    // A missing key gives an invalid variant, which matches no type below and so ends at fallback.
    // The text "1" keeps fallback too, while the number 1 is true.
    const QVariant value = dictionary.value(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
            return false;
        return fallback;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::Double)
        return value.toDouble() != 0;
    return fallback;
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

using namespace KMLayerDetail;

KMLayer::KMLayer() = default;
KMLayer::~KMLayer() = default;

// The number is one more than the canvas's present layers: with two layers the new one starts as
// "Layer 3", and without a canvas as "Layer 1". setModel then makes the name unique in the canvas.
// The layer is not entered in the canvas's list here.
Ref<KMLayer> KMLayer::createWithModel(KMModel* canvas)
{
    Ref<KMLayer> layer = makeRef<KMLayer>();
    if (canvas && canvas->isMasterModel())
        layer->m_name = localized(QStringLiteral("Master layer"));
    else
        layer->m_name = localized(QStringLiteral("Layer %d"))
                            .replace(QLatin1String("%d"),
                                     QString::number(canvas ? canvas->layers().size() + 1 : 1));
    layer->setModel(canvas);
    return layer;
}

// The current values serve as fallbacks, so a partial dictionary changes only what it names.
// Fields are written directly: no undo step, no notification, and the name is not checked for
// uniqueness.
void KMLayer::loadPropertyListRepresentation(const QVariantMap& dictionary)
{
    m_isPrintable = boolValue(dictionary, kPrintKey, m_isPrintable);
    m_isVisible = boolValue(dictionary, kViewKey, m_isVisible);
    m_isLocked = boolValue(dictionary, kLockKey, m_isLocked);
    if (const QVariant name = dictionary.value(kNameKey); name.typeId() == QMetaType::QString)
        m_name = name.toString();
}

QVariantMap KMLayer::propertyListRepresentation() const
{
    return {{kPrintKey, yesNo(isPrintable())},
            {kViewKey, yesNo(isVisible())},
            {kLockKey, yesNo(isLocked())},
            {kNameKey, name()}};
}

// Without a canvas this does nothing, since a layer has no graphics list of its own.
void KMLayer::insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index)
{
    if (KMModel* canvas = model())
        canvas->insertGraphics(graphics, index, this);
}

void KMLayer::insertGraphic(const Ref<Graphic>& graphic, qsizetype index)
{
    insertGraphics({graphic}, index);
}

void KMLayer::addGraphics(const QList<Ref<Graphic>>& graphics)
{
    KMModel* canvas = model();
    const qsizetype own = layerIndex();
    // A layer can have a canvas without being in its layers(); it then has no index to add at, and
    // the graphics are not added.
    if (canvas && own != NSNotFound)
        canvas->addGraphicsToLayerIndex(graphics, own);
}

void KMLayer::addGraphic(const Ref<Graphic>& graphic)
{
    addGraphics({graphic});
}

void KMLayer::postNotificationOfChange(bool visibility)
{
    // Posts made while disabled are dropped, not queued. Calls to disable and enable nest and must
    // be paired, since any count other than 0 silences the layer.
    if (m_disableCount != 0)
        return;
    KMModel* canvas = model();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Each dependent canvas is told about its own clone, with itself as the sender, so its
    // observers need not know the master. The search stops at the first matching clone, giving one
    // post per dependent canvas.
    if (canvas && canvas->isMasterModel()) {
        for (KMModel* dependent : canvas->dependentModels()) {
            for (const Ref<KMLayerClone>& clone : dependent->layerClones()) {
                if (clone->masterLayer() != this)
                    continue;
                center.post(LayerDidChangeInModelNotification, dependent,
                            {{KMNotificationUserInfoDictionaryLayerKey,
                              QVariant::fromValue<KMLayer*>(clone.get())},
                             {KMNotificationUserInfoDictionaryLayerVisibilityKey, visibility}});
                break;
            }
        }
    }
    center.post(LayerDidChangeInModelNotification, canvas,
                {{KMNotificationUserInfoDictionaryLayerKey, QVariant::fromValue<KMLayer*>(this)},
                 {KMNotificationUserInfoDictionaryLayerVisibilityKey, visibility}});
}

void KMLayer::enableNotifications()
{
    --m_disableCount;
}

void KMLayer::disableNotifications()
{
    ++m_disableCount;
}

QSizeF KMLayer::iconCanvasSize() const
{
    KMModel* canvas = model();
    return canvas ? canvas->canvasSize() : KMCanvas::iconCanvasSize();
}

void KMLayer::discardCachedIcon()
{
    discardOwnCachedIcon();
    KMModel* canvas = model();
    if (!canvas)
        return;
    // An ordinary canvas draws this layer in its own icon. A master layer instead shows through
    // its clones, so the clone's icon and that of the canvas holding it are dropped.
    if (!canvas->isMasterModel()) {
        canvas->discardOwnCachedIcon();
        return;
    }
    for (KMModel* dependent : canvas->dependentModels()) {
        for (const Ref<KMLayer>& layer : dependent->combinedLayers()) {
            auto* clone = dynamic_cast<KMLayerClone*>(layer.get());
            if (clone && clone->masterLayer() == this) {
                clone->discardOwnCachedIcon();
                dependent->discardOwnCachedIcon();
                break;
            }
        }
    }
}

// The document is prepared before the step is registered. A layer without a canvas has no undo
// manager, so its changes go through but cannot be undone.
void KMLayer::registerUndo(std::function<void()> inverse)
{
    KMModel* canvas = model();
    if (GraphDocument* document = canvas ? canvas->document() : nullptr)
        document->prepareUndoToDisplayTheActiveDocument();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, std::move(inverse));
}

// The count also fixes where every later layer's run starts, so it must change together with the
// canvas's list. No undo step is registered here.
void KMLayer::setGraphicCount(qsizetype count)
{
    if (count == m_graphicCount)
        return;
    m_graphicCount = count;
    discardCachedIcon();
    postNotificationOfChange(false);
}

void KMLayer::setIsPrintable(bool printable)
{
    KMModel* canvas = model();
    GraphDocument* document = canvas ? canvas->document() : nullptr;
    if (canvas && !canvas->isMasterModel() && document && document->hasOnlyOneModelAndOneLayer()) {
        // The only layer of the only canvas must stay printable, or nothing would print.
        document->beep();
        return;
    }
    if (printable == m_isPrintable)
        return;
    // The Ref keeps the layer alive as long as the undo step. Undoing runs the setter again, which
    // registers the opposite step in turn.
    registerUndo([self = Ref<KMLayer>(this), old = m_isPrintable] { self->setIsPrintable(old); });
    m_isPrintable = printable;
    postNotificationOfChange(false);
}

void KMLayer::setIsLocked(bool locked)
{
    if (locked == m_isLocked)
        return;
    registerUndo([self = Ref<KMLayer>(this), old = m_isLocked] { self->setIsLocked(old); });
    m_isLocked = locked;
    KMModel* canvas = model();
    GraphDocument* document = canvas ? canvas->document() : nullptr;
    // A lock change is reported as a visibility change only while the document shows magnets.
    postNotificationOfChange(document && document->magnetsVisible());
}

void KMLayer::setIsVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    registerUndo([self = Ref<KMLayer>(this), old = m_isVisible] { self->setIsVisible(old); });
    m_isVisible = visible;
    discardCachedIcon();
    if (KMModel* canvas = model()) {
        canvas->graphicStructureDidChange();
        // discardCachedIcon leaves a master canvas's own icon in place, so it is dropped here.
        canvas->discardOwnCachedIcon();
    }
    postNotificationOfChange(true);
}

// A null name is ignored, but an empty one is taken as a proposal. The second comparison is needed
// because uniqueName may return the name the layer already has, which would otherwise leave an
// undo step that changes nothing.
void KMLayer::setName(const QString& proposed)
{
    if (proposed.isNull() || proposed == m_name)
        return;
    QString name = proposed;
    KMModel* canvas = model();
    if (canvas) {
        name = canvas->uniqueName(proposed, this);
        if (name == m_name)
            return;
    }
    registerUndo([self = Ref<KMLayer>(this), old = m_name] { self->setName(old); });
    m_name = name;
    // A layer not yet in the canvas's list is renamed without a post.
    if (canvas && layerIndex() != NSNotFound)
        postNotificationOfChange(false);
}

qsizetype KMLayer::layerIndex() const
{
    KMModel* canvas = model();
    if (!canvas)
        return NSNotFound;
    const auto& own = canvas->layers();
    for (qsizetype i = 0; i < own.size(); ++i)
        if (own[i].get() == this)
            return i;
    return NSNotFound;
}

// Sums the counts of the layers before this one: counts 3, 0 and 5 give starts 0, 3 and 3. An
// empty layer thus shares its start with the next one, so a start alone does not identify a layer.
qsizetype KMLayer::graphicIndex() const
{
    KMModel* canvas = model();
    if (!canvas)
        return NSNotFound;
    qsizetype start = 0;
    for (const Ref<KMLayer>& layer : canvas->layers()) {
        if (layer.get() == this)
            return start;
        start += layer->m_graphicCount;
    }
    return NSNotFound;
}

bool KMLayer::isEditable() const
{
    if (isLocked())
        return false;
    KMModel* canvas = model();
    GraphDocument* document = canvas ? canvas->document() : nullptr;
    // A layer with no canvas or document is editable unless locked.
    return !document || (!document->readOnly() && !document->editingDisabled());
}

// On a master canvas the name the user sees is the sheet title, so m_name stays untouched;
// displayName() makes the same choice.
void KMLayer::setDisplayName(const QString& name)
{
    KMModel* canvas = model();
    if (canvas && canvas->isMasterModel())
        canvas->setSheetTitle(name);
    else
        setName(name);
}

QString KMLayer::displayName() const
{
    KMModel* canvas = model();
    if (canvas && canvas->isMasterModel())
        return canvas->sheetTitle();
    return name();
}

// The range comes from the layers of model(), but the graphics are read from graphicsModel(), so
// the two must agree in order and count. Start 3 with count 5 reads indexes 3 to 7.
QList<Ref<Graphic>> KMLayer::graphics() const
{
    const auto [start, count] = graphicRange();
    KMModel* canvas = graphicsModel();
    if (start == NSNotFound || !canvas)
        return {};
    QList<Ref<Graphic>> run;
    run.reserve(count);
    for (qsizetype i = start; i < start + count; ++i)
        run.append(Ref<Graphic>(canvas->graphicAtIndex(i)));
    return run;
}

std::pair<qsizetype, qsizetype> KMLayer::graphicRange() const
{
    const qsizetype start = graphicIndex();
    if (start == NSNotFound)
        return {NSNotFound, 0};
    return {start, graphicCount()};
}

// Returns the whole canvas's graphics, not just this layer's run.
QList<Ref<Graphic>> KMLayer::modelGraphics() const
{
    KMModel* canvas = graphicsModel();
    return canvas ? canvas->graphics() : QList<Ref<Graphic>>();
}

// The name is adapted to the new canvas before the switch; a null canvas detaches the layer and
// keeps its name. Neither canvas's layer list is changed.
void KMLayer::setModel(KMModel* canvas)
{
    if (canvas == model())
        return;
    if (canvas)
        m_name = canvas->uniqueName(m_name, this);
    m_model = canvas;
}

UndoManager* KMLayer::undoManager() const
{
    KMModel* canvas = model();
    return canvas ? canvas->undoManager() : nullptr;
}

// Gives null when the notification carries no layer. Clones are posted as KMLayer pointers too, so
// this reads both kinds.
KMLayer* KMLayer::layerFromNotification(const Notification& notification)
{
    return notification.userInfo.value(KMNotificationUserInfoDictionaryLayerKey).value<KMLayer*>();
}

KMModel* KMLayer::model() const
{
    return m_model.get();
}
