#pragma once
// Base of what a page's content names through its resource dictionary (fonts, colour spaces,
// external objects), and the loading of one kind of them into a page's table, shared between the
// pages of a file by object number.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QString>

class PDFDictionary;
class PDFObject;
class PDFResource;

// Resource name (or cache key) to resource.
using PDFResourceTable = QHash<QString, Ref<PDFResource>>;

class PDFResource : public KFObject {
public:
    // Makes the resource an object of the file describes under a name; null when it cannot.
    using Maker = Ref<PDFResource> (*)(const QString& name, PDFObject* object);

    // The kinds a page's resources are sorted into; each has its own table.
    enum class Kind : quint8 { XObject, Font, ColorSpace };

    explicit PDFResource(const QString& name) : m_resourceName(name) {}
    virtual Kind resourceKind() const = 0;

    const QString& resourceName() const { return m_resourceName; }

    // The base class holds no kind of resource: no sub-dictionary.
    static PDFDictionary* resourceFromPDFResourcesDictionary(PDFDictionary* resources);
    // Fills pageTable (emptied first) with the resources of kind's sub-dictionary, each under
    // the page's own name. A resource stored by reference is made once per object number and
    // kept in context under that number, so pages naming one object differently share it; a
    // direct object is made anew for every page and never kept. A resource make refuses is left
    // out. A file may name one object as two kinds: a cached resource of another kind is not
    // taken, and what make gives then stays the page's own.
    static void loadFromPDFResourcesDictionary(PDFDictionary* kindDictionary, PDFResourceTable& pageTable,
                                               PDFResourceTable& context, Kind kind, Maker make);
    // The name every page gives the resource of that object number.
    static QString cachedResourceName(uint32_t objectNumber);
    static QString cacheKey(uint32_t objectNumber);

    QVariantMap debugDictionary() const override;

private:
    QString m_resourceName;
};
