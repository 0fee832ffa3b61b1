// The archived point-array form (a property list of "{x, y}" strings) and the point, size and
// rectangle strings of text archives: what loads archives and loads back equal.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"
#include "geometry/KMPointArray.h"

int fuzzPointArray(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    KMPointFromString(text);
    pointFromString(text);
    sizeFromString(text);
    rectFromString(text);

    const QVariant plist = PropertyList::read(bytes);
    if (plist.typeId() != QMetaType::QVariantList)
        return 0;
    KMPointArray points;
    points.loadListRepresentation(plist);
    KMPointArray again;
    again.loadListRepresentation(points.listRepresentation());
    FUZZ_CHECK(again == points, "a loaded point array's archive loads back equal");
    return 0;
}
