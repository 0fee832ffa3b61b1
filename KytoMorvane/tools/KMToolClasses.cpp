/*
 * Pairs the name of each built-in tool with a factory that makes it. The pairs go to the callback
 * the caller passes in; the tool manager fills its registry this way, and no tool is made until a
 * factory is called.
 */
#include "tools/KMToolClasses.h"

#include "tools/KMBrowseTool.h"
#include "tools/KMDiagramTool.h"
#include "tools/KMDividerTool.h"
#include "tools/KMHandTool.h"
#include "tools/KMLineTool.h"
#include "tools/KMMagnetTool.h"
#include "tools/KMPenTool.h"
#include "tools/KMSelectionTool.h"
#include "tools/KMShapeTool.h"
#include "tools/KMStampTool.h"
#include "tools/KMStyleTool.h"
#include "tools/KMTextTool.h"
#include "tools/KMZoomTool.h"

namespace {
// Each call makes a new default-constructed T. Its pointer is returned as a pointer to KMTool, so
// T must derive from that.
template <typename T>
KMToolManager::ToolFactory toolFactory()
{
    return [] { return std::make_unique<T>(); };
}
} // namespace

void registerBuiltInToolClasses(const std::function<void(const QString&, KMToolManager::ToolFactory)>& add)
{
    // These names must match the entries of the tool ordering exactly; the order of the calls does
    // not set the order of the tools.
    add(QStringLiteral("KMSelectionTool"), toolFactory<KMSelectionTool>());
    add(QStringLiteral("KMShapeTool"), toolFactory<KMShapeTool>());
    add(QStringLiteral("KMLineTool"), toolFactory<KMLineTool>());
    add(QStringLiteral("KMTextTool"), toolFactory<KMTextTool>());
    add(QStringLiteral("KMPenTool"), toolFactory<KMPenTool>());
    add(QStringLiteral("KMMagnetTool"), toolFactory<KMMagnetTool>());
    add(QStringLiteral("KMStampTool"), toolFactory<KMStampTool>());
    add(QStringLiteral("KMStyleTool"), toolFactory<KMStyleTool>());
    add(QStringLiteral("KMDiagramTool"), toolFactory<KMDiagramTool>());
    add(QStringLiteral("KMDividerTool"), toolFactory<KMDividerTool>());
    add(QStringLiteral("KMZoomTool"), toolFactory<KMZoomTool>());
    add(QStringLiteral("KMBrowseTool"), toolFactory<KMBrowseTool>());
    add(QStringLiteral("KMHandTool"), toolFactory<KMHandTool>());
}
