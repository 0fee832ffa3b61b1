/*
 * Sorts a graphic by comparing its dynamic type for equality, so a subclass that is not listed
 * answers Other, not its base's value.
 */
#include "graphics/CommonGraphicClass.h"

#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include <typeinfo>

CommonGraphicClass commonGraphicClass(const Graphic& graphic)
{
    const std::type_info& type = typeid(graphic);
    if (type == typeid(ShapedGraphic) || type == typeid(SolidGraphic))
        return CommonGraphicClass::Solid;
    if (type == typeid(LineGraphic))
        return CommonGraphicClass::Line;
    return CommonGraphicClass::Other;
}
