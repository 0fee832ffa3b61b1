/*
 * Steps through an element tree with a stack holding one level per open element, each with the
 * index of its last returned child. The stack is never empty: the constructor pushes the first
 * level and closeElement refuses to pop it. Because a parent's level keeps its index while a child
 * is open, closing the child resumes right after it.
 */
#include "KytoFoundation/KFXMLCursor.h"

#include "KytoBase/KBAssert.h"

KFXMLCursor::KFXMLCursor(Ref<KFXMLDocument> document, KFXMLElement* element)
    : m_document(std::move(document))
{
    m_stack.push_back({element ? element : m_document->rootElement(), -1});
}

QString KFXMLCursor::currentPath() const
{
    // The path begins at the element the cursor was created with, such as "/a/b" after opening b
    // inside a.
    QString path;
    for (const Level& level : m_stack)
        path += u'/' + level.element->name();
    return path;
}

const KFXMLNode* KFXMLCursor::peekNextChild() const
{
    const Level& level = m_stack.back();
    const qsizetype next = level.index + 1;
    return next < level.element->childrenCount() ? &level.element->childAtIndex(next) : nullptr;
}

const KFXMLNode* KFXMLCursor::currentChild() const
{
    const Level& level = m_stack.back();
    return level.index >= 0 && level.index < level.element->childrenCount()
               ? &level.element->childAtIndex(level.index)
               : nullptr;
}

const KFXMLNode* KFXMLCursor::nextChild()
{
    // At the end the index stays on the last child, so currentChild still returns it.
    const KFXMLNode* child = peekNextChild();
    if (child)
        ++m_stack.back().index;
    return child;
}

void KFXMLCursor::openElement()
{
    const KFXMLNode* child = currentChild();
    if (!child || !child->isElement())
        KBRaise(NSInternalInconsistencyException, QStringLiteral("openElement: the current child is not an element"));
    m_stack.push_back({child->element.get(), -1});
}

void KFXMLCursor::closeElement()
{
    if (m_stack.size() <= 1)
        KBRaise(NSInternalInconsistencyException, QStringLiteral("closeElement: no element was opened"));
    m_stack.pop_back();
}

KFXMLElement* KFXMLCursor::openNextChildElementNamed(const QString& name)
{
    Level& level = m_stack.back();
    for (qsizetype i = level.index + 1; i < level.element->childrenCount(); ++i) {
        const KFXMLNode& child = level.element->childAtIndex(i);
        if (child.isElement() && child.element->name() == name) {
            // The index must be set before openElement, which opens the child it points to. The
            // push may also move the vector's storage, so level must not be used afterwards.
            // Children passed over are not returned later.
            level.index = i;
            openElement();
            return currentElement();
        }
    }
    return nullptr;
}

void KFXMLRejectElement(const KFXMLCursor* cursor)
{
    if (!cursor)
        return;
    const KFXMLNode* child = cursor->currentChild();
    // Also printed when the cursor has no current child.
    const QString name = child && child->isElement() ? child->element->name() : QStringLiteral("(text)");
    qWarning("XML reader: element <%s> not accepted inside %s", qPrintable(name),
             qPrintable(cursor->currentPath()));
}
