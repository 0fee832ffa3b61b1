#pragma once
// A view that shows its content at a zoom factor (1.0 is actual size).
class KAZoomableView {
public:
    virtual ~KAZoomableView() = default;
    virtual void zoomTo(float zoomFactor) = 0;
};
