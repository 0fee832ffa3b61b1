#pragma once
#include "KytoBase/Assert.h"
#include "KytoAppKit/Curve.h"
