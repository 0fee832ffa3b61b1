#pragma once
// A row of the stencil browser's source list: a title and whether the row shows a spinning
// indicator. Folders, stencils, aliases and message rows derive from it.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFXMLElement.h"
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QList>
#include <QString>

class KMResourceItem;
class KMStencilCategory;
class KMStencilReference;

using KMResourceItemList = QList<Ref<KMResourceItem>>;

class KMResourceItem : public KFObject {
public:
    static constexpr int kIconSide = 16; // points, the side of a row's icon

    ~KMResourceItem() override;

    virtual QImage icon() const { return {}; }
    // Appends the stencil items (leaves) at and below this row; every concrete row says what.
    virtual void addLeavesToArray(KMResourceItemList& leaves);
    virtual QString displayTitle() const { return title(); }
    virtual bool isSelectable() const { return false; }
    bool wantsProgressIndicator() const { return m_wantsProgressIndicator; }
    void setWantsProgressIndicator(bool wants) { m_wantsProgressIndicator = wants; }
    virtual QString title() const { return m_title; }
    virtual void setTitle(const QString& title) { m_title = title; }

    // Equality as the lists ask it; other is an item or a stencil reference. Identity by default.
    virtual bool isEqual(const KFObject* other) const { return other == this; }
    virtual size_t hash() const { return std::hash<const void*>()(this); }

    // The tree's place of the row: the holding folder (not owned) for the rows that keep one.
    virtual bool canTakeParent() const { return false; }
    virtual KMStencilCategory* parent() const { return nullptr; }
    virtual void setParent(KMStencilCategory*) {}
    virtual QString virtualPath() const { return {}; }

    // The stencil a stencil row stands for (null for every other row, and for a stencil row that
    // lost its stencil). Rows that carry a location answer answersLocation().
    virtual KMStencilReference* stencilReference() const { return nullptr; }
    virtual bool answersLocation() const { return false; }
    // The text of the row's location (a folder alias answers its path).
    virtual QString locationAsString() const { return {}; }

    // The list file's element of the row, or null for rows that are not stored.
    virtual Ref<KFXMLElement> xmlElement() const { return {}; }

    // A boolean attribute of the list file: true when its text, after white space and an
    // optional sign with zeros, begins with Y, y, T, t or a digit 1 to 9; a missing one is false.
    static bool boolAttribute(const KFXMLElement& element, const QString& name);

    // Whether path is folder or lies below it, by whole path components ("/a/Stencils2" is not
    // below "/a/Stencils").
    static bool isPathInsideFolder(const QString& path, const QString& folder);

    // Joins virtual-path components with "/" without making an empty component.
    static QString joinPath(const QString& head, const QString& tail);

private:
    QString m_title;
    bool m_wantsProgressIndicator = false;
};
