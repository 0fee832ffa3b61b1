#pragma once
// One page of an opened PDF: found in the page tree by its number when first asked, with the
// attributes it inherits (boxes, resources, rotation) and its content gathered into one buffer
// for the content interpreter. The storage makes its pages and outlives them.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSize>

#include <optional>

class KMError;
class PDFDictionary;
class PDFImage;
class PDFObject;
class PDFPageLays;
class PDFStorage;
class PDFView;

class PDFPage : public KFObject {
public:
    // Ends the content data of every page; the interpreter parses up to its keyword.
    static const QByteArray kEndMarker; // "\nKytoPDFEndString\n" and a zero byte
    // Gathered content beyond this is dropped (logged): a Contents array may name one large
    // stream many times.
    static constexpr qsizetype kMaxPageDataBytes = qsizetype(1) << 28;

    PDFPage(uint32_t pageNumber, const Ref<PDFDictionary>& pagesDictionary, PDFStorage* storage);
    ~PDFPage() override;
    static Ref<PDFPage> pageNumber(uint32_t pageNumber, const Ref<PDFDictionary>& pagesDictionary, PDFStorage* storage)
    {
        return makeRef<PDFPage>(pageNumber, pagesDictionary, storage);
    }
    // The Kids element that stands for page n (from 1) of the storage's tree (a reference in a
    // well-formed file), or null when the tree has fewer pages.
    static Ref<PDFObject> xrefForPage(uint32_t page, const PDFStorage& storage);

    uint32_t pageNumber() const { return m_pageNumber; }
    // Null when the tree has no such page.
    PDFDictionary* pageDictionary() const;
    // The number of the page's object; 0xFFFFFFFF for a page that stands directly in Kids.
    uint32_t objectNumber() const;
    QRectF mediaBox() const;
    QRectF cropBox() const;
    // The media box cut to the crop box: what a viewer shows.
    QRectF displayBox() const;
    // Rotate normalised to 0…359.
    int rotation() const;
    PDFDictionary* resourceDictionary() const;
    // The page's own Contents as stored (a reference, an array or a stream).
    PDFObject* contents() const;
    // Present, and empty, when the page has its own Annots array.
    const QList<Ref<PDFObject>>* annotationsArray() const;
    // The page's own value of the key, else the nearest ancestor's through Parent; null when no
    // dictionary of the chain has it (and before the page is found).
    PDFObject* inheritedObjectForKey(const QString& key) const;
    // The decoded content streams in order, then the end marker; null when Contents is neither
    // a stream nor an array.
    QByteArray pageData() const;
    // The Thumb image's size when it is usable, else the display box / 8, rounded half to even.
    QSize thumbnailSize() const;
    bool triedToReadThumbnail() const { return m_triedToReadThumbnail; }
    // The page's own Thumb as an image, made when first asked for; null without one.
    PDFImage* thumbnailPDFImage() const;

    // The text lays collected by the first drawing or lays request; null before.
    PDFPageLays* pageLays() const { return m_pageLays.get(); }
    // Interprets the content through an interpreter of the drawing class, for the view's
    // resources; the first drawing also collects the lays. Corrupt content ends the drawing with
    // the parser's failure as the error (null when the content ran to its end).
    KMError drawInPDFView(PDFView* view);
    // The page's lays, collecting them first when there are none; a failure to interpret the
    // content leaves what was collected before it and sets error when given.
    PDFPageLays* readPageLaysInPDFView(PDFView* view, KMError* error = nullptr);

    QVariantMap debugDictionary() const override;

private:
    struct Found {
        Ref<PDFObject> kid;
        PDFDictionary* dictionary = nullptr;
    };
    // Walks the tree from root by the Count of each kid; cycles and excess depth end the walk.
    static Found findPage(uint32_t page, PDFDictionary* root, const PDFStorage& storage);
    void readPageDictionary() const;

    PDFStorage* m_storage; // not retained: the storage outlives its pages
    uint32_t m_pageNumber;
    Ref<PDFDictionary> m_pagesDictionary;
    mutable bool m_read = false;
    mutable Ref<PDFDictionary> m_pageDictionary;
    mutable uint32_t m_objectNumber = 0xFFFFFFFF;
    mutable QRectF m_mediaBox;
    mutable QRectF m_cropBox;
    mutable QRectF m_displayBox;
    mutable int m_rotation = 0;
    mutable Ref<PDFObject> m_resources; // as stored, until resolved
    mutable Ref<PDFDictionary> m_resourceDictionary;
    mutable Ref<PDFObject> m_contents;
    mutable std::optional<QList<Ref<PDFObject>>> m_annotations; // made when first asked for
    mutable bool m_hasAnnotations = false;
    mutable std::optional<QByteArray> m_pageData;
    mutable Ref<PDFObject> m_thumbnail;
    mutable Ref<PDFImage> m_thumbnailPDFImage;
    mutable bool m_triedToReadThumbnail = false;
    Ref<PDFPageLays> m_pageLays;
};
