#include "tools/KMLineTool.h"

#include "tools/KMToolNotifications.h"

#include "archiving/KMImportContext.h"
#include "graphics/Connection.h"
#include "lines/LineGraphic.h"

#include <typeinfo>

QStringList KMLineTool::preferredInspectors() const
{
    const QString application = KMToolsApplicationIdentifier();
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
    return KMToolLocalizedString(label());
}

QString KMLineTool::toolTip() const
{
    return KMToolLocalizedString(QStringLiteral("Line Tool (%@): Draw lines or connect objects"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

bool KMLineTool::graphicAppliesToTool(const Graphic* graphic) const
{
    return graphic && typeid(*graphic) == typeid(LineGraphic);
}

Ref<Graphic> KMLineTool::loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const
{
    if (dictionary.value(QStringLiteral("Class")).toString() == QLatin1String("ShapedGraphic")
        && dictionary.contains(QStringLiteral("isConnectedShape")))
        return {};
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
