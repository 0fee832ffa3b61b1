#pragma once
#include "KytoAppKit/Curve.h"
