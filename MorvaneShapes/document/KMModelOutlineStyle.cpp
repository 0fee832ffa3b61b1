/*
 * Resolves the canvas's stored outline style name to a style reference.
 */
#include "document/KMModel.h"

#include "document/KMOutlineStyleReference.h"

Ref<KMOutlineStyleReference> KMModel::outlineStyleReference() const
{
    return KMOutlineStyleReference::outlineStyleFromString(m_outlineStyleName);
}
