/*
 * Turns the entries of a page's XObject resources into image or form objects. Loading picks the
 * XObject sub-dictionary and hands it to the base class together with a factory, which chooses the
 * class from the stream's Subtype. Each object keeps the stream its entry resolves to and takes
 * its dictionary from that stream on first demand.
 */
#include "PDFXObject.h"

#include "PDFDictionary.h"
#include "PDFForm.h"
#include "PDFImage.h"
#include "PDFStream.h"

#include <QDebug>

namespace {
// Follows a reference before testing the kind, so the cast is made only on a real stream; null and
// other kinds give an empty Ref.
Ref<PDFStream> streamOf(PDFObject* object)
{
    PDFObject* real = object ? object->realObject() : nullptr;
    return Ref<PDFStream>(real && real->objectType() == PDFObject::StreamKind ? static_cast<PDFStream*>(real) : nullptr);
}
} // namespace

PDFXObject::PDFXObject(const QString& name, PDFObject* object) : PDFResource(name), m_xObjectDataStream(streamOf(object))
{
}

PDFXObject::PDFXObject(const Ref<PDFStream>& stream) : PDFResource(QString()), m_xObjectDataStream(stream)
{
}

PDFXObject::~PDFXObject() = default;

PDFDictionary* PDFXObject::resourceFromPDFResourcesDictionary(PDFDictionary* resources)
{
    PDFObject* entry = resources ? resources->resolvedObjectForKey(QStringLiteral("XObject")) : nullptr;
    return entry ? entry->dictionary() : nullptr;
}

void PDFXObject::loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable, PDFResourceTable& context)
{
    PDFResource::loadFromPDFResourcesDictionary(
        resourceFromPDFResourcesDictionary(resources), pageTable, context, Kind::XObject,
        [](const QString& name, PDFObject* object) { return Ref<PDFResource>(resourceName(name, object)); });
}

Ref<PDFXObject> PDFXObject::resourceName(const QString& name, PDFObject* object)
{
    const Ref<PDFStream> stream = streamOf(object);
    // Without a stream the subtype stays empty, and the warning below is logged with an empty
    // subtype.
    PDFObject* subtypeObject = stream ? stream->dictionary()->resolvedObjectForKey(QStringLiteral("Subtype")) : nullptr;
    const QString subtype = subtypeObject ? subtypeObject->stringValue() : QString();
    if (stream && subtype == QLatin1String("Image"))
        return makeRef<PDFImage>(name, object);
    if (stream && subtype == QLatin1String("Form"))
        return makeRef<PDFForm>(name, object);
    qWarning().noquote() << QStringLiteral("XObject %1 subtype %2, not supported yet, ignored.").arg(name, subtype);
    return {};
}

PDFDictionary* PDFXObject::xObjectDictionary() const
{
    // The empty substitute is kept as well, so repeated calls give the same pointer, which this
    // object owns.
    if (!m_xObjectDictionary)
        m_xObjectDictionary = m_xObjectDataStream ? Ref<PDFDictionary>(m_xObjectDataStream->dictionary()) : makeRef<PDFDictionary>();
    return m_xObjectDictionary.get();
}

QString PDFXObject::description() const
{
    return QStringLiteral("{ XObject:%1 }").arg(resourceName());
}
