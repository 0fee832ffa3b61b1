// The image dictionary of a document archive, as the image reader meets it: any property list,
// with legacy archive entries, hostile extensions and undecodable data. Whatever is read keeps a
// plain extension and writes back its bytes unchanged.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "images/ImageReference.h"

#include "Foundation/PropertyList.h"

int fuzzImageDictionary(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariantMap dictionary = PropertyList::read(bytes).toMap();
    if (dictionary.isEmpty())
        return -1;
    // A linked file is looked up on this machine's disk; the fuzzer stays with stored images.
    dictionary.remove(ImageFileReferenceKey);
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->loadPropertyListRepresentation(dictionary);
    const QString extension = reference->originalExtension();
    FUZZ_CHECK(extension.isEmpty() || ImageReference::safeExtension(extension, {}) == extension,
               "the kept extension is a plain one");
    FUZZ_CHECK(!reference->filename().contains(QLatin1Char('/')), "the member name is one path component");
    const QVariantMap written = reference->propertyListRepresentation();
    FUZZ_CHECK(written.value(RawImageDataKey).toByteArray() == reference->originalData(), "the data is written back");
    return 0;
}
