/*
 * Supplies the line tool's prototype and its connection highlight. A prototype is either a plain
 * line or a connected shape, rebuilt from an archived dictionary with its ends detached and its
 * geometry set to a fixed size. While the pointer moves, that prototype decides whether
 * connections are allowed and which graphic of the active layer would be hit, and the view keeps
 * the result as its target.
 */
#include "tools/KMLineTool.h"

#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "AppKit/Event.h"
#include "archiving/KMImportContext.h"
#include "document/KMLayer.h"
#include "graphics/Connection.h"
#include "graphics/ConnectedGraphic.h"
#include "graphics/TrackingLoop.h"
#include "lines/LineGraphic.h"

#include <typeinfo>

QStringList KMLineTool::preferredInspectors() const
{
    const QString application = KytoMorvaneBundleIdentifier;
    return {application + QStringLiteral(".StrokeLineInspector"), application + QStringLiteral(".ShadowInspector"),
            application + QStringLiteral(".List")};
}

Ref<Graphic> KMLineTool::defaultPrototype() const
{
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->loadPropertyListRepresentation(QVariantMap(), nullptr);
    return line;
}

QString KMLineTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMLineTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Line Tool (%@): Draw lines or connect objects"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

bool KMLineTool::graphicAppliesToTool(const Graphic* graphic) const
{
    // Comparing typeid instead of casting leaves subclasses of the two classes out.
    return graphic && (typeid(*graphic) == typeid(LineGraphic) || typeid(*graphic) == typeid(ConnectedGraphic));
}

Ref<Graphic> KMLineTool::loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const
{
    // Only the presence of the isConnectedShape key counts, not its value.
    if (dictionary.value(QStringLiteral("Class")).toString() == QLatin1String("ShapedGraphic")
        && dictionary.contains(QStringLiteral("isConnectedShape"))) {
        Ref<ConnectedGraphic> shape = Graphic::create<ConnectedGraphic>();
        shape->disallowNotifications();
        shape->loadPropertyListRepresentation(dictionary, context);
        // The archived ends may refer to graphics the prototype has nothing to do with, so both
        // are cleared before the points are set.
        shape->setTail(Ref<Connection>());
        shape->setHead(Ref<Connection>());
        shape->setTailPointHeadPoint(QPointF(0, kPrototypeSide / 2), QPointF(kPrototypeSide, kPrototypeSide / 2));
        shape->setTextBounds();
        shape->resetPath();
        shape->allowNotifications();
        return shape;
    }
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->disallowNotifications();
    line->loadPropertyListRepresentation(dictionary, context);
    line->setTail(Ref<Connection>());
    line->setHead(Ref<Connection>());
    const QPointF points[2] = {QPointF(0, 0), QPointF(kPrototypeSide, kPrototypeSide)};
    line->setPoints(points, 2);
    line->allowNotifications();
    return line;
}

void KMLineTool::mouseMoved(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const QPointF point = view->canvasPoint(event);
    auto* line = dynamic_cast<LineGraphic*>(prototype());
    auto* connected = dynamic_cast<ConnectedGraphic*>(prototype());
    // A prototype of neither class gives false here, so past the early return below, a null line
    // means that connected is set.
    const bool connects = line ? line->allowConnectionsToBeMade() : connected && connected->allowConnections();
    const bool applies = connects && !event.has(ModifierFlag::Option)
        && !event.has(ModifierFlag::Command) && TrackingLoop::isVisible(view, point);
    if (!applies) {
        if (view->targetGraphic())
            view->setTargetGraphic(nullptr);
        return;
    }
    QList<Graphic*> candidates;
    if (KMLayer* layer = view->activeLayer())
        for (const Ref<Graphic>& graphic : layer->modelGraphics())
            candidates.append(graphic.get());
    // Stays 0 unless the hit test writes to it; it tells apart places on the same target, which is
    // why it is compared along with the graphic further down.
    qint32 targetInfo = 0;
    const float knobScale = float(view->knobScale());
    Graphic* target = line ? line->connectionUnderPoint(point, candidates, &targetInfo, knobScale)
                           : connected->connectionUnderPoint(point, candidates, &targetInfo, knobScale);
    if (!target && !view->targetGraphic())
        return;
    // The target is set again only when the graphic or the place on it changes, so moving within
    // one spot does not touch the view.
    if (target != view->targetGraphic() || targetInfo != view->targetInfo())
        view->setTargetGraphic(target, targetInfo, target ? kConnectionHighlightMode : 0);
}
