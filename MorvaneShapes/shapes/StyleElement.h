#pragma once
// The base of the parts a graphic's style is made of (fill, stroke, shadow, ...). Each kind adds
// its own settings; the style finds them by name.
#include "KytoFoundation/KFObject.h"

class StyleElement : public KFObject {
public:
    ~StyleElement() override = default;
};
