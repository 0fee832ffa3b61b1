#pragma once
#include "Foundation/Value.h"
#include "AppKit/Font.h"
