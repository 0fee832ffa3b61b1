#pragma once
// KMOutlineNode: one entry of an outline tree laid over the shapes of a canvas (a line from A to
// B makes B a child of A). A node stands for a graphic, or holds only a text; it owns its
// children and retains its graphic. Paths are child positions from the root, either plain or
// counted among the children of one kind only (class-aware paths).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>

class AttributedString;
class Graphic;

class KMOutlineNode : public KFObject {
public:
    // The kind test of class-aware paths ("is the graphic of this class").
    using GraphicClass = bool (*)(const Graphic*);
    static bool isShapedGraphicClass(const Graphic* graphic);
    static bool isSubgraphClass(const Graphic* graphic);

    explicit KMOutlineNode(Graphic* graphic);
    static Ref<KMOutlineNode> createWithText(const QString& text);
    ~KMOutlineNode() override;
    KMOutlineNode(const KMOutlineNode&) = delete;
    KMOutlineNode& operator=(const KMOutlineNode&) = delete;

    Graphic* graphic() const { return m_graphic.get(); }
    // Retains the graphic and remembers its current text.
    void setGraphic(Graphic* graphic);
    // The remembered text.
    QString string() const { return m_textString; }
    // Empty (not null) until children are set.
    const QList<Ref<KMOutlineNode>>& children() const { return m_children; }
    bool hasChildArray() const { return m_hasChildArray; }
    KMOutlineNode* parentNode() const { return m_parentNode; }
    void setParentNode(KMOutlineNode* parent) { m_parentNode = parent; }
    // Replaces the child list and parents each given node to this one; the old children are not
    // changed.
    void setChildren(const QList<Ref<KMOutlineNode>>& children);
    KMOutlineNode* childAtIndex(qsizetype index) const;
    KMOutlineNode* rootNode();
    // Depth first, this node first; by identity.
    KMOutlineNode* itemWithGraphic(const Graphic* graphic);
    bool isEqualToOutlineNode(const KMOutlineNode* other) const;
    void addGraphicsToArray(QList<Graphic*>& graphics) const;
    void addAllChildrenToArray(QList<KMOutlineNode*>& nodes) const;
    void dumpOutlineLevel(int level) const;

    // --- Text ---
    // The plain texts of the graphic's non-empty text areas joined with commas; "" when none.
    static QString textStringForGraphic(Graphic* graphic);
    AttributedString attributedStringText() const;
    // The first non-empty text as left-aligned RTF source; "" when none.
    QString richText() const;
    // The graphic's notes as RTF source; null when it has none.
    QString notes() const;
    // Depth first, parent first: appends the nodes whose text changed (remembering the new text)
    // and every group node.
    void hasChanged(QList<KMOutlineNode*>& changed);

    // --- Paths ---
    // Where the node stands among its parent's children; -1 without a parent.
    qsizetype indexInParent() const;
    QList<int> indexesFromRoot() const;
    int numberOfChildrenOfClass(GraphicClass kind, const KMOutlineNode* untilChild = nullptr) const;
    QList<int> indexesFromRootByClass(GraphicClass kind) const;
    // With the class of the node's own graphic (shapes, subgraphs); empty without a graphic.
    QList<int> indexesFromRootByClass() const;
    KMOutlineNode* childAtIndexOfClass(int index, GraphicClass kind) const;
    // Paths wrap around: each step takes the child at (number modulo child count).
    KMOutlineNode* outlineNodeAtIndexes(const QList<int>& indexes);
    KMOutlineNode* outlineNodeAtIndexesOfClass(const QList<int>& indexes, GraphicClass kind);

    // Moves the node under parent (null: out of the tree) before index (-1: at the end).
    void moveToParentNode(KMOutlineNode* parent, qsizetype index);

private:
    KMOutlineNode() = default;
    void removeChild(KMOutlineNode* child);

    QList<Ref<KMOutlineNode>> m_children;
    bool m_hasChildArray = false;
    KMOutlineNode* m_parentNode = nullptr;
    Ref<Graphic> m_graphic;
    QString m_textString;
};
