#pragma once
// The common base of a canvas and a layer: both keep a thumbnail icon for the sidebars, dropped
// whenever what it shows changes and drawn again on demand.
#include "KytoFoundation/KFObject.h"

#include <QImage>

class KMCanvas : public KFObject {
public:
    ~KMCanvas() override = 0;

    // The cached icon (null when none is kept).
    const QImage& cachedIcon() const { return m_cachedIcon; }
    void setCachedIcon(const QImage& icon) { m_cachedIcon = icon; }
    bool hasCachedIcon() const { return !m_cachedIcon.isNull(); }
    // Drops this object's own icon.
    void discardOwnCachedIcon() { m_cachedIcon = QImage(); }
    virtual void discardCachedIcon() { discardOwnCachedIcon(); }

private:
    QImage m_cachedIcon;
};

inline KMCanvas::~KMCanvas() = default;
