/*
 * Adds the shadow's offset and blur to what a colour element already copies.
 */
#include "shapes/ShadowStyleElement.h"

ShadowStyleElement::ShadowStyleElement()
{
    // Called here because a virtual call made in the base constructor would not reach this class's
    // defaultColor.
    initColorDefaults();
}

ShadowStyleElement::~ShadowStyleElement() = default;

void ShadowStyleElement::copySettingsTo(StyleElement& copy) const
{
    ColorStyleElement::copySettingsTo(copy);
    auto& target = static_cast<ShadowStyleElement&>(copy);
    target.setShadowVector(m_vector);
    target.setFuzziness(m_fuzziness);
}
