/*
 * Builds and reads the element tree: children sit in one ordered list of nodes, each holding an
 * element or text, and attributes in a list searched by name. A parent retains its children
 * through that list, so a bare pointer handed out here is good only while something still holds
 * the element. No two text nodes ever stand side by side, because appended text joins a text node
 * that is already last.
 */
#include "KytoFoundation/KFXMLElement.h"

#include "KytoBase/KBAssert.h"

const KFXMLNode& KFXMLElement::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_children.size())
        KBRaise(NSRangeException, QStringLiteral("child index %1 out of range (%2 children)")
                                      .arg(index).arg(m_children.size()));
    return m_children.at(index);
}

KFXMLElement* KFXMLElement::firstChildNamed(const QString& name) const
{
    for (const KFXMLNode& child : m_children)
        if (child.element && child.element->name() == name)
            return child.element.get();
    return nullptr;
}

void KFXMLElement::appendChild(Ref<KFXMLElement> element)
{
    // A null element is skipped, since a node without an element would count as text.
    if (element)
        m_children.append(KFXMLNode{std::move(element), {}});
}

void KFXMLElement::appendString(const QString& text)
{
    if (text.isEmpty())
        return;
    if (!m_children.isEmpty() && !m_children.last().isElement())
        m_children.last().text += text;
    else
        m_children.append(KFXMLNode{{}, text});
}

KFXMLElement* KFXMLElement::appendElement(const QString& name, const QString& text)
{
    auto child = makeRef<KFXMLElement>(name);
    child->appendString(text);
    // Taken before the move, which leaves child empty; the list then keeps the object alive for
    // the caller.
    KFXMLElement* raw = child.get();
    appendChild(std::move(child));
    return raw;
}

QString KFXMLElement::attributeNamed(const QString& name) const
{
    for (const auto& [key, value] : m_attributes)
        if (key == name)
            return value;
    return {};
}

void KFXMLElement::setAttribute(const QString& name, const QString& value)
{
    for (auto& [key, existing] : m_attributes) {
        // An existing name keeps its place, so names stay unique and the order is that of first
        // setting.
        if (key == name) {
            existing = value;
            return;
        }
    }
    m_attributes.append({name, value});
}

void KFXMLElement::removeAttribute(const QString& name)
{
    m_attributes.removeIf([&](const auto& a) { return a.first == name; });
}

void KFXMLElement::applyFunction(const std::function<void(KFXMLElement&)>& function)
{
    // An explicit stack: documents read from outside may nest deeply.
    std::vector<KFXMLElement*> pending{this};
    while (!pending.empty()) {
        KFXMLElement* element = pending.back();
        pending.pop_back();
        function(*element);
        // Pushed last to first so that the first child is popped next: a root with children A and
        // B gives root, A, all below A, then B. The children are read after function returns, so
        // any it appends to the element are visited too.
        for (auto it = element->m_children.rbegin(); it != element->m_children.rend(); ++it)
            if (it->element)
                pending.push_back(it->element.get());
    }
}

// Text inside child elements is left out: text x, a child holding y, then text z give xz. A null
// element gives an empty string.
QString KFCharacterDataFromElement(const KFXMLElement* element)
{
    QString out;
    if (element)
        for (const KFXMLNode& child : element->children())
            if (!child.isElement())
                out += child.text;
    return out;
}
