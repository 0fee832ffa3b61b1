/*
 * Turns the colour space entries of a PDF resource dictionary into colour space objects. A name or
 * an array is first reduced to a family name, colorSpaceClassForName makes an object of that
 * family, and initFromArray lets it read its parameters; a stage that fails gives null. The three
 * device spaces are shared objects, which the loader also puts into the page table under their own
 * names. Painting goes through colorForPDFColor, and a space that gives no colour there leaves the
 * context as it was.
 */
#include "PDFColorSpace.h"

#include "PDFArray.h"
#include "PDFColorSpaceCalibrated.h"
#include "PDFColorSpaceDevice.h"
#include "PDFColorSpaceIndexed.h"
#include "PDFColorSpacePattern.h"
#include "PDFDictionary.h"
#include "PDFException.h"

#include "Graphics/GraphicsContext.h"
#include "KytoBase/KBAssert.h"
#include "KytoBase/KBDidLoad.h"

namespace {

// Made once and retained for good: the shared spaces live as long as the process.
template <typename Space>
PDFColorSpace* sharedDeviceSpace()
{
    // A function-local static is made on first use, once for each Space type, so the globals below
    // and didLoad get the same pointer whichever runs first.
    static PDFColorSpace* space = [] {
        auto* made = new Space(QString());
        made->retain();
        return made;
    }();
    return space;
}

} // namespace

PDFColorSpace* PDFDeviceGray = sharedDeviceSpace<PDFColorSpaceDeviceGray>();
PDFColorSpace* PDFDeviceRGB = sharedDeviceSpace<PDFColorSpaceDeviceRGB>();
PDFColorSpace* PDFDeviceCMYK = sharedDeviceSpace<PDFColorSpaceDeviceCMYK>();

namespace PDFColorSpaceDetail {
// The constant is there for the effect of its initialiser, which registers didLoad.
const bool kDidLoadRegistered = KBRegisterDidLoad("PDFColorSpace", &PDFColorSpace::didLoad);
} // namespace PDFColorSpaceDetail

// Can be called repeatedly and before or after the initialisers above, since it assigns the same
// pointers each time.
void PDFColorSpace::didLoad()
{
    PDFDeviceGray = sharedDeviceSpace<PDFColorSpaceDeviceGray>();
    PDFDeviceRGB = sharedDeviceSpace<PDFColorSpaceDeviceRGB>();
    PDFDeviceCMYK = sharedDeviceSpace<PDFColorSpaceDeviceCMYK>();
}

// Null when there are no resources or no ColorSpace entry; the loader adds the device spaces
// without looking at this result.
PDFDictionary* PDFColorSpace::resourceFromPDFResourcesDictionary(PDFDictionary* resources)
{
    PDFObject* entry = resources ? resources->resolvedObjectForKey(QStringLiteral("ColorSpace")) : nullptr;
    return entry ? entry->dictionary() : nullptr;
}

void PDFColorSpace::loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable,
                                                   PDFResourceTable& context)
{
    PDFResource::loadFromPDFResourcesDictionary(
        resourceFromPDFResourcesDictionary(resources), pageTable, context, Kind::ColorSpace,
        [](const QString& name, PDFObject* object) { return Ref<PDFResource>(resourceName(name, object)); });
    // Makes sure the three pointers are set before they are inserted, even if static
    // initialisation hasn't reached them.
    didLoad();
    // The table holds counted references. The shared spaces keep a retain of their own, so
    // dropping the table doesn't destroy them.
    pageTable.insert(QStringLiteral("DeviceGray"), Ref<PDFResource>(PDFDeviceGray));
    pageTable.insert(QStringLiteral("DeviceRGB"), Ref<PDFResource>(PDFDeviceRGB));
    pageTable.insert(QStringLiteral("DeviceCMYK"), Ref<PDFResource>(PDFDeviceCMYK));
}

// The family must match exactly, case included, and an unknown one gives null. A device family
// gives a new object carrying the resource's name, not the shared one, so its pointer differs from
// PDFDeviceRGB and the others.
Ref<PDFColorSpace> PDFColorSpace::colorSpaceClassForName(const QString& family, const QString& name)
{
    if (family == QLatin1String("DeviceGray"))
        return makeRef<PDFColorSpaceDeviceGray>(name);
    if (family == QLatin1String("DeviceRGB"))
        return makeRef<PDFColorSpaceDeviceRGB>(name);
    if (family == QLatin1String("DeviceCMYK"))
        return makeRef<PDFColorSpaceDeviceCMYK>(name);
    if (family == QLatin1String("CalGray"))
        return makeRef<PDFColorSpaceCalGray>(name);
    if (family == QLatin1String("CalRGB"))
        return makeRef<PDFColorSpaceCalRGB>(name);
    if (family == QLatin1String("CalCMYK"))
        return makeRef<PDFColorSpaceCalCMYK>(name);
    if (family == QLatin1String("Indexed"))
        return makeRef<PDFColorSpaceIndexed>(name);
    if (family == QLatin1String("Lab"))
        return makeRef<PDFColorSpaceLab>(name);
    if (family == QLatin1String("Pattern"))
        return makeRef<PDFColorSpacePattern>(name);
    if (family == QLatin1String("Separation"))
        return makeRef<PDFColorSpaceSeparation>(name);
    return {};
}

Ref<PDFColorSpace> PDFColorSpace::resourceName(const QString& name, PDFObject* object)
{
    return resourceName(name, object, 0);
}

namespace {
// The device family of an ICC profile of n components: what a profile without Alternate stands
// for.
QString deviceFamilyOfComponents(int n)
{
    // A count such as 2 gives an empty family, which matches no class, so the profile ends up as
    // no space.
    switch (n) {
    case 1:
        return QStringLiteral("DeviceGray");
    case 3:
        return QStringLiteral("DeviceRGB");
    case 4:
        return QStringLiteral("DeviceCMYK");
    default:
        return {};
    }
}
} // namespace

Ref<PDFColorSpace> PDFColorSpace::resourceName(const QString& name, PDFObject* object, int depth)
{
    // Each nested space adds one to depth, so an Alternate that leads back to its own profile ends
    // in null instead of endless recursion.
    if (!object || depth > kMaxColorSpaceDepth)
        return {};
    PDFObject* real = object->realObject();
    if (!real)
        return {};
    QString family;
    // Stays null for a space given by a bare name, and initFromArray then receives null, so an
    // override has to expect that.
    PDFArray* array = nullptr;
    try {
        switch (real->objectType()) {
        case PDFObject::NameKind:
        case PDFObject::StringKind:
            family = real->stringValue();
            break;
        case PDFObject::ArrayKind: {
            array = real->array();
            if (array->count() == 0)
                return {};
            const Ref<PDFObject> first = array->objectAtIndex(0);
            PDFObject* firstReal = first ? first->realObject() : nullptr;
            family = firstReal ? firstReal->stringValue() : QString();
            // The profile data itself isn't read. Alternate decides if it is present, otherwise
            // the component count N does: a profile with N 3 and no Alternate becomes DeviceRGB.
            if (family == QLatin1String("ICCBased")) {
                PDFDictionary* profile = array->count() > 1 && array->objectAtIndex(1) ? array->objectAtIndex(1)->dictionary() : nullptr;
                PDFObject* alternate = profile ? profile->resolvedObjectForKey(QStringLiteral("Alternate")) : nullptr;
                // An array has parameters of its own, so it is resolved from the start as a space
                // under the same resource name; an Alternate given as a name only replaces the
                // family.
                if (alternate && alternate->objectType() == PDFObject::ArrayKind)
                    return resourceName(name, alternate, depth + 1);
                if (alternate)
                    family = alternate->stringValue();
                else if (PDFObject* n = profile ? profile->resolvedObjectForKey(QStringLiteral("N")) : nullptr)
                    family = deviceFamilyOfComponents(n->intValue());
                else
                    family.clear();
            }
            break;
        }
        default:
            return {};
        }
        Ref<PDFColorSpace> space = colorSpaceClassForName(family, name);
        // depth goes along so that a family whose parameters contain another space, as the base of
        // Indexed does, can count towards the same limit.
        if (!space || !space->initFromArray(array, depth))
            return {};
        return space;
    } catch (const PDFException&) {
        // A parameter array shorter than its count: no space.
        return {};
    }
}

// A family without parameters can keep this version, which ignores the array and so accepts null.
// An override that returns false makes resourceName drop the new space.
bool PDFColorSpace::initFromArray(PDFArray*, int)
{
    return true;
}

int PDFColorSpace::numberOfComponents() const
{
    // There is no default count to fall back on, so a concrete family has to override this.
    KBRequestConcreteImplementation("PDFColorSpace", "numberOfComponents");
}

std::optional<Color> PDFColorSpace::colorForPDFColor(const PDFColor&) const
{
    // An override that returns a value is enough to make both setters below work for its family.
    return std::nullopt;
}

void PDFColorSpace::setStrokeColor(const PDFColor& color, GraphicsContext& context) const
{
    if (const std::optional<Color> platformColor = colorForPDFColor(color))
        context.setStrokeColor(*platformColor);
}

void PDFColorSpace::setFillColor(const PDFColor& color, GraphicsContext& context) const
{
    if (const std::optional<Color> platformColor = colorForPDFColor(color))
        context.setFillColor(*platformColor);
}

QColorSpace PDFColorSpace::coreGraphicsColorSpace() const
{
    KBRejectUnusedImplementation("PDFColorSpace", "coreGraphicsColorSpace");
}

QVariantMap PDFColorSpace::debugDictionary() const
{
    QVariantMap map = PDFResource::debugDictionary();
    // Inserted after the resource's entries, so this value wins if they already have a family key.
    map.insert(QStringLiteral("family"), familyName());
    return map;
}
