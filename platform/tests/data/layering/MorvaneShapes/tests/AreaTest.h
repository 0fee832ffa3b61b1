#pragma once
#include "geometry/Area.h"
