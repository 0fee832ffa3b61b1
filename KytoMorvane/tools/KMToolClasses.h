#pragma once
// The tool classes this program knows by name: the only classes "Tool Ordering" can name.
#include "tools/KMToolManager.h"

#include <functional>

void registerBuiltInToolClasses(const std::function<void(const QString&, KMToolManager::ToolFactory)>& add);
