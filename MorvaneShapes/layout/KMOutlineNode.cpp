/*
 * Keeps a tree of outline entries over canvas graphics: it builds and moves entries, gathers their
 * text from the graphics' text areas, and converts between nodes and paths of child positions. A
 * parent holds its children through Ref, while the link from child to parent is a plain pointer,
 * so code that edits a child list must keep that pointer in step. The text remembered when a
 * graphic is set is the baseline that a later change scan compares with and refreshes. Class-aware
 * paths rest on one counting rule, shared by the code that numbers nodes and the code that looks
 * them up.
 */
#include "layout/KMOutlineNode.h"

#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/RTFWriter.h"
#include "Foundation/AttributedString.h"

#include <cstdio>
#include <stdexcept>

namespace {

// A null graphic yields an empty list, so the text methods also run on nodes that hold only a
// text.
QList<TextArea*> textAreasOf(Graphic* graphic)
{
    QList<TextArea*> areas;
    if (graphic)
        graphic->addText(areas);
    return areas;
}

AttributedString contentsOf(TextArea* area)
{
    return area->contentsLength() > 0 ? area->contents()->attributedString() : AttributedString();
}

} // namespace

// A null graphic fails the cast and so the test; graphics of classes derived from ShapedGraphic
// pass it.
bool KMOutlineNode::isShapedGraphicClass(const Graphic* graphic)
{
    return dynamic_cast<const ShapedGraphic*>(graphic) != nullptr;
}

// Decided by the presence of a subgraph background, not by the C++ type.
bool KMOutlineNode::isSubgraphClass(const Graphic* graphic)
{
    return graphic && graphic->subgraphBackground() != nullptr;
}

KMOutlineNode::KMOutlineNode(Graphic* graphic)
{
    setGraphic(graphic);
}

Ref<KMOutlineNode> KMOutlineNode::createWithText(const QString& text)
{
    Ref<KMOutlineNode> node(new KMOutlineNode());
    node->m_textString = text;
    return node;
}

KMOutlineNode::~KMOutlineNode()
{
    // A child can outlive this node through another Ref, and its plain parent pointer would then
    // dangle. The test spares a child that has since been given to another parent but still stands
    // in this list.
    for (const Ref<KMOutlineNode>& child : m_children)
        if (child->m_parentNode == this)
            child->m_parentNode = nullptr;
}

void KMOutlineNode::setGraphic(Graphic* graphic)
{
    m_graphic = Ref<Graphic>(graphic);
    m_textString = textStringForGraphic(graphic);
}

void KMOutlineNode::setChildren(const QList<Ref<KMOutlineNode>>& children)
{
    m_children = children;
    // Set for an empty list too: moveToParentNode() tells a node whose children were set from one
    // that never had a list.
    m_hasChildArray = true;
    for (const Ref<KMOutlineNode>& child : m_children)
        child->m_parentNode = this;
}

KMOutlineNode* KMOutlineNode::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return m_children[index].get();
}

KMOutlineNode* KMOutlineNode::rootNode()
{
    KMOutlineNode* node = this;
    // The climb ends only while the parent links form no cycle, so a node must not be placed under
    // its own descendant.
    while (node->m_parentNode)
        node = node->m_parentNode;
    return node;
}

KMOutlineNode* KMOutlineNode::itemWithGraphic(const Graphic* graphic)
{
    // Compares pointers, so a null argument finds the first node without a graphic.
    if (m_graphic.get() == graphic)
        return this;
    for (const Ref<KMOutlineNode>& child : m_children)
        if (KMOutlineNode* found = child->itemWithGraphic(graphic))
            return found;
    return nullptr;
}

// Compares graphics by identity and children in order. The remembered texts play no part, so two
// childless text-only nodes are equal whatever they say.
bool KMOutlineNode::isEqualToOutlineNode(const KMOutlineNode* other) const
{
    if (!other || other->m_graphic.get() != m_graphic.get() || other->m_children.size() != m_children.size())
        return false;
    for (qsizetype i = 0; i < m_children.size(); ++i)
        if (!m_children[i]->isEqualToOutlineNode(other->m_children[i].get()))
            return false;
    return true;
}

void KMOutlineNode::addGraphicsToArray(QList<Graphic*>& graphics) const
{
    if (m_graphic)
        graphics.append(m_graphic.get());
    for (const Ref<KMOutlineNode>& child : m_children)
        child->addGraphicsToArray(graphics);
}

// Parents come before their children; the node the call starts on is not added itself.
void KMOutlineNode::addAllChildrenToArray(QList<KMOutlineNode*>& nodes) const
{
    for (const Ref<KMOutlineNode>& child : m_children) {
        nodes.append(child.get());
        child->addAllChildrenToArray(nodes);
    }
}

void KMOutlineNode::dumpOutlineLevel(int level) const
{
    // A node without a graphic prints no line, yet its children are still indented one level
    // deeper.
    if (m_graphic) {
        const QList<TextArea*> areas = textAreasOf(m_graphic.get());
        const QString text = areas.isEmpty() ? QString() : contentsOf(areas.first()).string();
        std::printf("%s%s\n", QString(level * 4, QLatin1Char(' ')).toUtf8().constData(), text.toUtf8().constData());
    }
    for (const Ref<KMOutlineNode>& child : m_children)
        child->dumpOutlineLevel(level + 1);
}

// ---- Text -----------------------------------------------------------------------------------

QString KMOutlineNode::textStringForGraphic(Graphic* graphic)
{
    QStringList parts;
    for (TextArea* area : textAreasOf(graphic))
        if (area->contentsLength() > 0)
            parts.append(contentsOf(area).string());
    return parts.join(QLatin1Char(','));
}

AttributedString KMOutlineNode::attributedStringText() const
{
    AttributedString joined;
    bool first = true;
    for (TextArea* area : textAreasOf(m_graphic.get())) {
        if (area->contentsLength() == 0)
            continue;
        // The separator here is a comma and a space, unlike the bare comma of
        // textStringForGraphic(): areas "A" and "B" give "A, B" here and "A,B" there. Do not
        // compare the two results.
        if (!first)
            joined.appendAttributedString(AttributedString(QStringLiteral(", ")));
        joined.appendAttributedString(contentsOf(area));
        first = false;
    }
    return joined;
}

QString KMOutlineNode::richText() const
{
    for (TextArea* area : textAreasOf(m_graphic.get())) {
        if (area->contentsLength() == 0)
            continue;
        // The alignment is changed on a scratch text area, so the graphic's own text keeps its
        // alignment. The text is read back from the copy afterwards to pick up the change.
        const Ref<TextArea> copy = makeRef<TextArea>(nullptr);
        copy->contents()->setAttributedString(contentsOf(area));
        copy->setHorizontalAlignment(0);
        const AttributedString text = copy->contents()->attributedString();
        return QString::fromUtf8(RTFFromRange(text, NSRange{0, text.length()}));
    }
    return QString();
}

QString KMOutlineNode::notes() const
{
    if (!m_graphic || m_graphic->notes().length() == 0)
        return QString();
    const AttributedString& notes = m_graphic->notes();
    return QString::fromUtf8(RTFFromRange(notes, NSRange{0, notes.length()}));
}

void KMOutlineNode::hasChanged(QList<KMOutlineNode*>& changed)
{
    const QString current = textStringForGraphic(m_graphic.get());
    // Storing the new text makes the next scan compare with it, so one edit is reported once.
    // Groups are reported on every scan, but the else keeps a group whose text changed from being
    // added twice.
    if (current != m_textString) {
        m_textString = current;
        changed.append(this);
    } else if (dynamic_cast<Group*>(m_graphic.get())) {
        changed.append(this);
    }
    for (const Ref<KMOutlineNode>& child : m_children)
        child->hasChanged(changed);
}

// ---- Paths ----------------------------------------------------------------------------------

qsizetype KMOutlineNode::indexInParent() const
{
    if (!m_parentNode)
        return -1;
    const QList<Ref<KMOutlineNode>>& siblings = m_parentNode->m_children;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return i;
    // Reached when the parent link is set but the parent's list does not hold this node, as
    // setParentNode() alone allows.
    return -1;
}

QList<int> KMOutlineNode::indexesFromRoot() const
{
    QList<int> path;
    // Climbs to the root and prepends, so the path reads from the top down: the third child of the
    // root's second child gives {1, 2}, and the root itself an empty path.
    for (const KMOutlineNode* node = this; node->m_parentNode; node = node->m_parentNode) {
        const QList<Ref<KMOutlineNode>>& siblings = node->m_parentNode->m_children;
        int index = 0;
        while (index < siblings.size() && siblings[index].get() != node)
            ++index;
        path.prepend(index);
    }
    return path;
}

int KMOutlineNode::numberOfChildrenOfClass(GraphicClass kind, const KMOutlineNode* untilChild) const
{
    int count = 0;
    for (const Ref<KMOutlineNode>& child : m_children) {
        if (child.get() == untilChild)
            break;
        // A matching child counts as one and hides what lies beneath it; any other child is looked
        // through and adds the matches inside it. With children match, non-match holding two
        // matches, match, the total is 4, and counting up to the last child gives 3.
        count += kind(child->m_graphic.get()) ? 1 : child->numberOfChildrenOfClass(kind);
    }
    return count;
}

QList<int> KMOutlineNode::indexesFromRootByClass(GraphicClass kind) const
{
    QList<int> path;
    for (const KMOutlineNode* node = this; node->m_parentNode; node = node->m_parentNode) {
        const KMOutlineNode* parent = node->m_parentNode;
        // A parent whose graphic fails the kind test adds no step, because counting looks through
        // it. A parent without a graphic does add one, so a text-only root still starts the path.
        if (!parent->m_graphic || kind(parent->m_graphic.get()))
            path.prepend(parent->numberOfChildrenOfClass(kind, node));
    }
    return path;
}

QList<int> KMOutlineNode::indexesFromRootByClass() const
{
    // Tested first, so a shaped graphic with a subgraph background is numbered among the
    // subgraphs.
    if (isSubgraphClass(m_graphic.get()))
        return indexesFromRootByClass(&isSubgraphClass);
    if (isShapedGraphicClass(m_graphic.get()))
        return indexesFromRootByClass(&isShapedGraphicClass);
    return {};
}

KMOutlineNode* KMOutlineNode::childAtIndexOfClass(int index, GraphicClass kind) const
{
    if (index < 0)
        return nullptr;
    for (const Ref<KMOutlineNode>& child : m_children) {
        if (kind(child->m_graphic.get())) {
            if (index == 0)
                return child.get();
            --index;
            continue;
        }
        // Uses up the index in the order numberOfChildrenOfClass() counts. With children match,
        // non-match holding two matches, match, index 3 drops to 2 at the first child and to 0
        // past the second, which selects the last; index 2 ends inside the second child.
        const int inside = child->numberOfChildrenOfClass(kind);
        if (index < inside)
            return child->childAtIndexOfClass(index, kind);
        index -= inside;
    }
    return nullptr;
}

namespace {

int wrapped(int number, int count)
{
    // The remainder takes the sign of the number in C++, so -1 with 3 children gives -1 and is
    // raised to 2, the last child. The count must not be zero; both callers rule that out first.
    const int r = number % count;
    return r < 0 ? r + count : r;
}

} // namespace

KMOutlineNode* KMOutlineNode::outlineNodeAtIndexes(const QList<int>& indexes)
{
    KMOutlineNode* node = this;
    for (int number : indexes) {
        // A path longer than the tree is deep ends at the last node reached rather than at null.
        if (node->m_children.isEmpty())
            return node;
        node = node->m_children[wrapped(number, int(node->m_children.size()))].get();
    }
    return node;
}

KMOutlineNode* KMOutlineNode::outlineNodeAtIndexesOfClass(const QList<int>& indexes, GraphicClass kind)
{
    KMOutlineNode* node = this;
    for (int number : indexes) {
        const int count = node->numberOfChildrenOfClass(kind);
        if (count == 0)
            return node;
        KMOutlineNode* next = node->childAtIndexOfClass(wrapped(number, count), kind);
        if (!next)
            return node;
        node = next;
    }
    return node;
}

// ---- Moving ---------------------------------------------------------------------------------

void KMOutlineNode::removeChild(KMOutlineNode* child)
{
    m_children.removeIf([child](const Ref<KMOutlineNode>& c) { return c.get() == child; });
}

void KMOutlineNode::moveToParentNode(KMOutlineNode* parent, qsizetype index)
{
    // Leaving the old parent's list may drop the last Ref to this node; this one keeps it alive
    // until the call ends.
    const Ref<KMOutlineNode> keep(this);
    KMOutlineNode* old = m_parentNode;
    if (!parent) {
        if (old)
            old->removeChild(this);
    } else if (parent != old) {
        if (old)
            old->removeChild(this);
        // A parent that was never given a list takes the node as its sole child, whatever the
        // index.
        if (!parent->m_hasChildArray) {
            parent->m_children = {keep};
            parent->m_hasChildArray = true;
        } else if (index == -1) {
            parent->m_children.append(keep);
        } else {
            // An index equal to the child count is allowed and puts the node last.
            if (index < 0 || index > parent->m_children.size())
                throw std::out_of_range("KMOutlineNode: insertion index beyond the child count");
            parent->m_children.insert(index, keep);
        }
    } else {
        QList<Ref<KMOutlineNode>>& siblings = parent->m_children;
        if (index == -1 || index >= siblings.size()) {
            parent->removeChild(this);
            siblings.append(keep);
        } else if (siblings[index].get() != this) {
            // Removing the node shifts the positions after it, so the target is remembered as a
            // neighbour, not a number. In A, B, C, D, moving A to index 2 notes C, finds it at 1
            // after the removal, and gives B, A, C, D.
            const Ref<KMOutlineNode> before = siblings[index];
            parent->removeChild(this);
            qsizetype at = 0;
            while (at < siblings.size() && siblings[at].get() != before.get())
                ++at;
            siblings.insert(at, keep);
        }
    }
    // removeChild() edits only the list, so the upward link is set here for every branch,
    // including null for a node taken out of the tree.
    m_parentNode = parent;
}
