#pragma once
// A folder of the stencil library: ordered children (folders, stencils, aliases, messages), the
// folder that holds it, and a title that may be a key of the "StencilNames" table.
#include "stencils/KMResourceItem.h"
#include "stencils/KMXMLStencilItem.h"

#include <QSet>
#include <QVariantMap>

class KMStencilCategory : public KMResourceItem, public KMXMLStencilItem {
public:
    // Limits of the scan of a folder on disk: deep enough for any library, never endless.
    static constexpr int kMaxScanDepth = 32;

    KMStencilCategory() = default;
    // A folder read from its "category" element.
    explicit KMStencilCategory(const KFXMLElement& element);
    // A folder scanned from the folder at path: subfolders become folders, stencil files stencils.
    KMStencilCategory(const QString& path, const QString& title);
    // A folder titled by the entry "category" holding, in order, the library items of the list
    // under "children" (objects, as Ref<KFObject>; anything else is left out). The children keep
    // the folder they had: a folder made this way is a view on items that live elsewhere.
    explicit KMStencilCategory(const QVariantMap& dictionary);
    ~KMStencilCategory() override;

    // A new row read from one element of the list file ("category", "category-ref" or
    // "stencil-ref"); null for any other element. A stencil gets category as its category.
    static Ref<KMResourceItem> itemForXMLElement(const KFXMLElement& element, const QString& category = {});

    void setTitle(const QString& title) override;
    QString displayTitle() const override;
    Ref<KFXMLElement> xmlElement() const override;
    QString virtualPath() const override;
    virtual QString pathSegment() const { return title(); }

    const KMResourceItemList& children() const { return m_children; }
    void addChildren(const KMResourceItemList& items);
    void addChild(const Ref<KMResourceItem>& item) { addChildAtIndex(item, m_children.size()); }
    void addChildAtIndex(const Ref<KMResourceItem>& item, qsizetype index);
    void deleteAllChildren();
    void removeLastChild();
    void replaceChildren(const KMResourceItemList& items);
    // Removes every child equal to item, else asks each child folder in turn; whether one went.
    bool deleteChild(const KMResourceItem* item);
    bool isChildCategory(const KMResourceItem* item) const;
    void addLeavesToArray(KMResourceItemList& leaves) override;
    QImage icon() const override;
    bool isSelectable() const override { return true; }

    bool isLocalized() const { return m_isLocalized; }
    void setIsLocalized(bool localized) { m_isLocalized = localized; }
    QString localizedTitle() const { return m_localizedTitle; }
    void setLocalizedTitle(const QString& title) { m_localizedTitle = title; }
    bool canTakeParent() const override { return true; }
    KMStencilCategory* parent() const override { return m_parent; }
    void setParent(KMStencilCategory* parent) override { m_parent = parent; }

private:
    // False, reading nothing, for a folder already read or too deep.
    bool scan(const QString& path, int depth, QSet<QString>& visited);

    KMStencilCategory* m_parent = nullptr;
    KMResourceItemList m_children;
    mutable QString m_localizedTitle;
    bool m_isLocalized = false;
};
