/*
 * Keeps a style's elements as name and element pairs, searched front to back by exact name. The
 * typed getters look up the fixed names below through styleElementNamed, so an element stored
 * under another name is reached by that name alone.
 */
#include "shapes/MorvaneStyle.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "shapes/ShadowStyleElement.h"
#include "shapes/StrokeStyleElement.h"

const QString FillElementName = QStringLiteral("fill");
const QString StrokeElementName = QStringLiteral("stroke");
const QString ShadowElementName = QStringLiteral("shadow");

MorvaneStyle::MorvaneStyle() = default;
MorvaneStyle::~MorvaneStyle() = default;

void MorvaneStyle::addStyleElement(const Ref<StyleElement>& element, const QString& name)
{
    // Replacing in place keeps names unique and leaves the element at its old position in the
    // list.
    for (auto& [key, value] : m_elements) {
        if (key == name) {
            value = element;
            return;
        }
    }
    m_elements.append({name, element});
}

StyleElement* MorvaneStyle::styleElementNamed(const QString& name) const
{
    for (const auto& [key, value] : m_elements)
        if (key == name)
            return value.get();
    return nullptr;
}

ColorStyleElement* MorvaneStyle::fillStyle() const
{
    // Null both when no element has the name and when the one stored there is of another class.
    return dynamic_cast<ColorStyleElement*>(styleElementNamed(FillElementName));
}

StrokeStyleElement* MorvaneStyle::strokeStyle() const
{
    return dynamic_cast<StrokeStyleElement*>(styleElementNamed(StrokeElementName));
}

ShadowStyleElement* MorvaneStyle::shadowStyle() const
{
    return dynamic_cast<ShadowStyleElement*>(styleElementNamed(ShadowElementName));
}

void MorvaneStyle::setGraphic(Graphic* graphic)
{
    m_graphic = graphic;
}

Graphic* MorvaneStyle::graphic() const
{
    // The downcast relies on setGraphic, which accepts nothing but a Graphic.
    return static_cast<Graphic*>(m_graphic.get());
}
