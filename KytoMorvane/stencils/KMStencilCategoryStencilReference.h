#pragma once
// A stencil row of the library: wraps one stencil reference and forwards to it. Two rows for one
// file at different places are not equal (their virtual paths differ) but are the same stencil
// (isReferenceEqualTo).
#include "stencils/KMResourceItem.h"
#include "stencils/KMXMLStencilItem.h"

#include <QUrl>

class KMStencilCategoryStencilReference : public KMResourceItem, public KMXMLStencilItem {
public:
    // A new row read from a "stencil-ref" element; category becomes the stencil's category.
    static Ref<KMStencilCategoryStencilReference> stencilReferenceWithXmlElement(const KFXMLElement& element,
                                                                                  const QString& category = {});

    KMStencilCategoryStencilReference() = default;
    // A row for the stencil at path, stored ("APPWRAPPER…", "~…") or real; the library's
    // reference of that file is reused when there is one.
    KMStencilCategoryStencilReference(const QString& path, const QString& category);
    explicit KMStencilCategoryStencilReference(Ref<KMStencilReference> reference);
    ~KMStencilCategoryStencilReference() override;

    KMStencilReference* stencilReference() const override { return m_reference.get(); }
    const Ref<KMStencilReference>& stencilReferenceRef() const { return m_reference; }

    bool answersLocation() const override { return true; }
    QUrl location() const;
    void setLocation(const QUrl& location);
    QUrl localLocation() const;
    void setLocalLocation(const QUrl& location);
    QString locationAsString() const override;
    QString title() const override;
    bool isInternal() const;
    bool isNative() const;
    bool isFileMissing() const;
    QString normalizedPath() const;
    QString displayTitle() const override { return title(); }
    QImage icon() const override;
    virtual bool isAlias() const { return false; }
    bool isSelectable() const override { return true; }
    QString virtualPath() const override;
    size_t hash() const override;
    bool isEqual(const KFObject* other) const override;
    // Whether other (a stencil reference or a stencil row) names the same file on disk, told by
    // the file's identity, not its path text. Where either file cannot be found the answer is
    // whether both location texts are the same non-empty text.
    bool isReferenceEqualTo(const KFObject* other) const;
    void addLeavesToArray(KMResourceItemList& leaves) override;
    Ref<KFXMLElement> xmlElement() const override;

    bool canTakeParent() const override { return true; }
    KMStencilCategory* parent() const override { return m_parent; }
    void setParent(KMStencilCategory* parent) override { m_parent = parent; }

protected:
    void readXMLElement(const KFXMLElement& element, const QString& category);
    void setReferenceFromPath(const QString& path, const QString& category);

private:
    KMStencilCategory* m_parent = nullptr;
    Ref<KMStencilReference> m_reference;
};
