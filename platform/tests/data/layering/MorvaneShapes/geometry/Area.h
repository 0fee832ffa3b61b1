#pragma once
#include "AppKit/BezierPath.h"
#include <vector>
#include "Local.h"
