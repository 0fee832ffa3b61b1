#pragma once
// What every row stored in the stencil list file offers: its element, and the folder that holds
// it. Rows are read back from elements by their constructors.
#include "KytoFoundation/Ref.h"

class KFXMLElement;
class KMStencilCategory;

class KMXMLStencilItem {
public:
    virtual ~KMXMLStencilItem() = default;
    virtual Ref<KFXMLElement> xmlElement() const = 0;
    virtual KMStencilCategory* parent() const = 0;
    virtual void setParent(KMStencilCategory* parent) = 0;
};
