#pragma once
// An external object a page's content draws by name with "Do": a form (PDFForm) or a sampled
// image (PDFImage), held with its stream.
#include "PDFResource.h"

class GraphicsContext;
class PDFStream;

class PDFXObject : public PDFResource {
public:
    // Keeps the stream the object resolves to (none when it is no stream).
    PDFXObject(const QString& name, PDFObject* object);
    ~PDFXObject() override;
    Kind resourceKind() const override { return Kind::XObject; }
    using PDFResource::resourceName;

    // The "XObject" sub-dictionary of a page's resources.
    static PDFDictionary* resourceFromPDFResourcesDictionary(PDFDictionary* resources);
    static void loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable,
                                               PDFResourceTable& context);
    // A PDFImage for Subtype Image, a PDFForm for Form; any other subtype, or an object that is
    // no stream, is logged and gives none.
    static Ref<PDFXObject> resourceName(const QString& name, PDFObject* object);

    PDFStream* xObjectDataStream() const { return m_xObjectDataStream.get(); }
    // The stream's dictionary; an empty one when there is no stream.
    PDFDictionary* xObjectDictionary() const;
    QString description() const;

protected:
    // For inline images, which have no name.
    explicit PDFXObject(const Ref<PDFStream>& stream);

    Ref<PDFStream> m_xObjectDataStream;
    mutable Ref<PDFDictionary> m_xObjectDictionary;
};
