#pragma once
// A stencil row of the favourites or recents that points at a library stencil: equal to any row
// or reference of the same file.
#include "stencils/KMStencilCategoryStencilReference.h"

class KMStencilReferenceAlias : public KMStencilCategoryStencilReference {
public:
    static Ref<KMStencilReferenceAlias> aliasWithStencilReference(Ref<KMStencilReference> reference);
    static Ref<KMStencilReferenceAlias> stencilReferenceWithXmlElement(const KFXMLElement& element,
                                                                       const QString& category = {});

    using KMStencilCategoryStencilReference::KMStencilCategoryStencilReference;

    size_t hash() const override;
    bool isEqual(const KFObject* other) const override { return isReferenceEqualTo(other); }
    bool isAlias() const override { return true; }
};
