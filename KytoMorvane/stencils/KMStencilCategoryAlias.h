#pragma once
// A row that points at a folder elsewhere in the library by its virtual path (for example
// FAVORITES/Network). The folder is found on first use and followed when it is renamed.
#include "stencils/KMResourceItem.h"
#include "stencils/KMXMLStencilItem.h"

#include "KytoFoundation/KFWeakRef.h"

class KMStencilManager;

class KMStencilCategoryAlias : public KMResourceItem, public KMXMLStencilItem {
public:
    static Ref<KMStencilCategoryAlias> aliasWithStencilCategory(KMStencilCategory* category);

    KMStencilCategoryAlias() = default;
    explicit KMStencilCategoryAlias(KMStencilCategory* category);
    // An alias read from its "category-ref" element: only the path, resolved later.
    explicit KMStencilCategoryAlias(const KFXMLElement& element);
    ~KMStencilCategoryAlias() override;

    // The folder, resolved through the shared manager when none is held yet.
    KMStencilCategory* stencilCategory() const;
    void setStencilCategory(KMStencilCategory* category) { m_category = category; }
    QString virtualPath() const override;
    // The folder's current virtual path when it resolves, else the stored one.
    QString path() const;
    void setPath(const QString& path) { m_path = path; }
    size_t hash() const override;
    bool isEqual(const KFObject* other) const override;
    bool isAlias() const { return true; }
    QString title() const override;
    QString displayTitle() const override;
    void addLeavesToArray(KMResourceItemList& leaves) override;
    bool isSelectable() const override;
    QString locationAsString() const override { return path(); }
    QImage icon() const override;
    // Whether the folder resolves, through manager when none is held yet.
    bool validateAliasWithManager(const KMStencilManager& manager);
    Ref<KFXMLElement> xmlElement() const override;

    bool canTakeParent() const override { return true; }
    KMStencilCategory* parent() const override { return m_parent; }
    void setParent(KMStencilCategory* parent) override { m_parent = parent; }

private:
    KMStencilCategory* m_parent = nullptr;
    // Weak: a folder may hold an alias of itself, and the folder's owner decides its life.
    mutable KFWeakRef<KMStencilCategory> m_category;
    QString m_path;
};
