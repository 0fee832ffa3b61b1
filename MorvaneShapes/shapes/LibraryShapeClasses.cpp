/*
 * Makes the library's shape classes known to the shape registry. Each class gets a factory under
 * its class name, and the parametric ones then also get a registration entry that refers to the
 * class by that name.
 */
#include "shapes/LibraryShapeClasses.h"

#include "shapes/BezierShape.h"
#include "shapes/FlattenedRectangle.h"
#include "shapes/KMAdjustableArcShape.h"
#include "shapes/KMAdjustableDoubleArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"

namespace LibraryShapeClassesDetail {

template <typename T>
void registerClass(const char* className)
{
    Shape::registerShapeClass(QString::fromLatin1(className), [] { return Ref<Shape>(makeRef<T>()); });
}

} // namespace LibraryShapeClassesDetail

void LibraryShapeClasses::registerAll()
{
    using LibraryShapeClassesDetail::registerClass;
    // Free-form shapes are made by name ("Bezier"), never registered as prototypes.
    registerClass<BezierShape>("BezierShape");
    const char* const parametric[] = {"FlattenedRectangle", "KMAdjustableArrowShape",
                                      "KMAdjustableDoubleArrowShape", "KMAdjustableWedgeShape",
                                      "KMAdjustableArcShape", "KMAdjustableStarShape"};
    // Name and type are paired by position, so a change to the order of the array must be repeated
    // in these calls, or a name would create another class.
    registerClass<FlattenedRectangle>(parametric[0]);
    registerClass<KMAdjustableArrowShape>(parametric[1]);
    registerClass<KMAdjustableDoubleArrowShape>(parametric[2]);
    registerClass<KMAdjustableWedgeShape>(parametric[3]);
    registerClass<KMAdjustableArcShape>(parametric[4]);
    registerClass<KMAdjustableStarShape>(parametric[5]);
    const Bundle* bundle = Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier);
    // Runs after the factories are in place, since an entry carries its class just as a string.
    // The class name serves as the item name too.
    for (const char* className : parametric) {
        const QString name = QString::fromLatin1(className);
        Shape::registerItemName(name, bundle, {{QStringLiteral("className"), name}});
    }
}
