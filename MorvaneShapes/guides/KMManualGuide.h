#pragma once
// KMManualGuide: a ruler guide the user placed on a canvas, drawn across the whole view in pink.
// The canvas owns its guides; a guide moves undoably and tells its canvas, which keeps its lists
// sorted. Guides without a canvas (the canvas's short-lived alignment lines) only store moves.
#include "guides/KMPositionGuide.h"

#include "KytoFoundation/KFWeakRef.h"

class KMModel;

class KMManualGuide : public KMPositionGuide {
public:
    KMManualGuide() = default;
    KMManualGuide(float position, bool vertical)
    {
        KMPositionGuide::setPosition(position);
        setIsVertical(vertical);
    }

    KMModel* model() const;
    // Not retained: the canvas owns the guide (read as null once the canvas is gone).
    void setModel(KMModel* model);
    // Registers the move back and tells the canvas, also when the position does not change.
    void setPosition(float position) override;

    QColor guideColor() const override { return manualGuideColor(); }
    static QColor manualGuideColor();

private:
    KFWeakRef<KMModel> m_model;
};
