#pragma once
#include "AppKit/BezierPath.h"
#include "geometry/Area.h"
