#pragma once
// Graphics with real styles for the style tests: a solid graphic whose default style holds the
// five solid elements (shared by all instances, as the graphic classes keep it) and a line
// whose style holds a shadow and a line element. Both record what their style tells them.
#include "AppKit/BezierPath.h"
#include "graphics/Graphic.h"
#include "graphics/SolidGraphic.h"
#include "lines/LineGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/ImageFillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "styles/TextPositionStyleElement.h"

#include <QList>
#include <QStringList>

namespace StyleTest {

inline Ref<MorvaneStyle> solidStyle()
{
    return SolidGraphic::makeDefaultStyle();
}

inline Ref<MorvaneStyle> lineStyle()
{
    return LineGraphic::makeDefaultStyle();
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

// A recording graphic whose default style is the one makeStyle makes, made once and shared by
// all instances as the graphic classes keep it.
template <Ref<MorvaneStyle> (*makeStyle)()>
class DefaultStyledGraphic : public RecordingGraphic {
public:
    Ref<MorvaneStyle> createDefaultStyle() override { return defaultStyle()->copy(); }
    MorvaneStyle* defaultStyle() const override
    {
        static const Ref<MorvaneStyle> shared = makeStyle();
        return shared.get();
    }
};

using SolidStyleGraphic = DefaultStyledGraphic<&solidStyle>;
using RecordingLine = DefaultStyledGraphic<&lineStyle>;

inline const Color kRed = Color::colorWithCalibratedRed(1, 0, 0);
inline const Color kHalfRed = Color::colorWithCalibratedRed(1, 0, 0, 0.5);
inline const Color kBlue = Color::colorWithCalibratedRed(0, 0, 1);

inline Ref<SolidStyleGraphic> solid()
{
    return Graphic::create<SolidStyleGraphic>();
}

} // namespace StyleTest
