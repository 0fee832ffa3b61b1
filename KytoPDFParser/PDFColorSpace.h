#pragma once
// A colour space a page's content or an image names: how many components its colours have and
// how a colour of the interpreter becomes a platform colour or the stroke or fill of a graphics
// context. Made from a colour-space object of the file by family name; one subclass per family.
#include "PDFResource.h"

#include "AppKit/Color.h"

#include <QColorSpace>

#include <optional>

class GraphicsContext;
class PDFArray;
class PDFColorSpace;

// A colour of the interpreter: components in the order of the space's definition; only the
// first numberOfComponents() mean anything. The space is not retained.
struct PDFColor {
    const PDFColorSpace* space = nullptr;
    float components[4] = {0, 0, 0, 0};
};

class PDFColorSpace : public PDFResource {
public:
    // Spaces nest (an Indexed space's base, a Separation's alternate, an ICCBased alternate
    // written as an array); a file can make one its own base. Deeper nesting makes no space.
    static constexpr int kMaxColorSpaceDepth = 8;

    explicit PDFColorSpace(const QString& name) : PDFResource(name) {}
    Kind resourceKind() const override { return Kind::ColorSpace; }
    using PDFResource::resourceName;

    // The "ColorSpace" sub-dictionary of a page's resources.
    static PDFDictionary* resourceFromPDFResourcesDictionary(PDFDictionary* resources);
    // The resource loading of every kind, after which the page table also holds the shared
    // device spaces under their family names, in place of the page's own of those names.
    static void loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable,
                                               PDFResourceTable& context);
    // The space an object (a family name, or an array with the family name first) describes;
    // null when it describes none this library knows or is malformed.
    static Ref<PDFColorSpace> resourceName(const QString& name, PDFObject* object);
    // The same at a nesting depth (0 for a space of its own).
    static Ref<PDFColorSpace> resourceName(const QString& name, PDFObject* object, int depth);
    // An empty space of the family, ready for initName; null for any other name.
    static Ref<PDFColorSpace> colorSpaceClassForName(const QString& family, const QString& name);
    // Makes the shared device spaces; they are made when the library is loaded.
    static void didLoad();

    // Reads the family's parameters from the array (may be null: a bare family name); false
    // when the array does not describe a space of the family. depth is the nesting of this space.
    virtual bool initFromArray(PDFArray* array, int depth);
    virtual int numberOfComponents() const;
    // None for a space that gives no colours (Pattern, Separation).
    virtual std::optional<Color> colorForPDFColor(const PDFColor& color) const;
    virtual void setStrokeColor(const PDFColor& color, GraphicsContext& context) const;
    virtual void setFillColor(const PDFColor& color, GraphicsContext& context) const;
    // The space the platform draws the colours in.
    virtual QColorSpace coreGraphicsColorSpace() const;
    virtual QString familyName() const = 0;

    QVariantMap debugDictionary() const override;
};

// The shared device spaces: one each for the process, never freed.
extern PDFColorSpace* PDFDeviceGray;
extern PDFColorSpace* PDFDeviceRGB;
extern PDFColorSpace* PDFDeviceCMYK;
