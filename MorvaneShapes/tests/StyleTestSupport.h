#pragma once
// Graphics with real styles for the style tests: a solid graphic whose default style holds the
// five solid elements (shared by all instances, as the graphic classes keep it) and a line
// whose style holds a shadow and a line element. Both record what their style tells them.
#include "AppKit/BezierPath.h"
#include "graphics/Graphic.h"
#include "shapes/FillStyleElement.h"
#include "shapes/ImageFillStyleElement.h"
#include "shapes/LineStyleElement.h"
#include "shapes/MorvaneStyle.h"
#include "shapes/ShadowStyleElement.h"
#include "shapes/StrokeStyleElement.h"
#include "shapes/TextPositionStyleElement.h"

#include <QList>
#include <QStringList>

namespace StyleTest {

inline Ref<MorvaneStyle> solidStyle()
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    style->addStyleElement(makeRef<ShadowStyleElement>(), ShadowElementName);
    style->addStyleElement(makeRef<StrokeStyleElement>(), StrokeElementName);
    style->addStyleElement(makeRef<FillStyleElement>(), FillElementName);
    style->addStyleElement(makeRef<ImageFillStyleElement>(), ImageFillElementName);
    style->addStyleElement(makeRef<TextPositionStyleElement>(), TextPositionElementName);
    return style;
}

inline Ref<MorvaneStyle> lineStyle()
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    Ref<ShadowStyleElement> shadow = makeRef<ShadowStyleElement>();
    shadow->setDraws(false);
    style->addStyleElement(shadow, ShadowElementName);
    style->addStyleElement(makeRef<LineStyleElement>(), StrokeElementName);
    return style;
}

// Records the change protocol calls its style makes.
class RecordingGraphic : public Graphic {
public:
    void didChange(qint32 bits) override
    {
        changes.append(bits);
        Graphic::didChange(bits);
    }
    void lineStyleChanged() override { calls.append(QStringLiteral("lineStyleChanged")); }
    void resetPath() override { calls.append(QStringLiteral("resetPath")); }
    void resetConnections() override { calls.append(QStringLiteral("resetConnections")); }
    BezierPath* pathForStroke() override { return strokePath.isEmpty() ? nullptr : &strokePath; }
    QList<qint32> changes;
    QStringList calls;
    BezierPath strokePath;
};

class SolidStyleGraphic : public RecordingGraphic {
public:
    Ref<MorvaneStyle> createDefaultStyle() override { return defaultStyle()->copy(); }
    MorvaneStyle* defaultStyle() const override
    {
        static const Ref<MorvaneStyle> shared = solidStyle();
        return shared.get();
    }
};

class RecordingLine : public RecordingGraphic {
public:
    Ref<MorvaneStyle> createDefaultStyle() override { return defaultStyle()->copy(); }
    MorvaneStyle* defaultStyle() const override
    {
        static const Ref<MorvaneStyle> shared = lineStyle();
        return shared.get();
    }
};

inline const Color kRed = Color::colorWithCalibratedRed(1, 0, 0);
inline const Color kHalfRed = Color::colorWithCalibratedRed(1, 0, 0, 0.5);
inline const Color kBlue = Color::colorWithCalibratedRed(0, 0, 1);

inline Ref<SolidStyleGraphic> solid()
{
    return Graphic::create<SolidStyleGraphic>();
}

} // namespace StyleTest
