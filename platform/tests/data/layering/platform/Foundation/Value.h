#pragma once
#include "KytoBase/Assert.h"
