#pragma once
// An element of an XML document held in memory: a name, attributes in the order they were set,
// and children that are text or elements.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class KFXMLElement;

// One child of an element: an element, or (when element is empty) text.
struct KFXMLNode {
    Ref<KFXMLElement> element;
    QString text;
    bool isElement() const { return bool(element); }
};

class KFXMLElement : public KFObject {
public:
    explicit KFXMLElement(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    qsizetype childrenCount() const { return m_children.size(); }
    // Raises NSRangeException for an index out of range.
    const KFXMLNode& childAtIndex(qsizetype index) const;
    const QList<KFXMLNode>& children() const { return m_children; }
    KFXMLElement* firstChildNamed(const QString& name) const;

    void appendChild(Ref<KFXMLElement> element);
    // Adjacent text children are merged.
    void appendString(const QString& text);
    // Appends and returns a new child element holding text (none when text is empty).
    KFXMLElement* appendElement(const QString& name, const QString& text = {});

    // The attribute's value, or a null string when absent.
    QString attributeNamed(const QString& name) const;
    const QList<std::pair<QString, QString>>& attributes() const { return m_attributes; }
    void setAttribute(const QString& name, const QString& value);
    void setAttribute(const QString& name, qint64 value) { setAttribute(name, QString::number(value)); }
    // Bytes are written as Base64 text.
    void setAttributeData(const QString& name, const QByteArray& data)
    {
        setAttribute(name, QString::fromLatin1(data.toBase64()));
    }
    void removeAttribute(const QString& name);

    // An element ignored unless referenced is left out of the written form until it is marked
    // referenced.
    void setIgnoreUnlessReferenced(bool ignore) { m_ignoreUnlessReferenced = ignore; }
    void markAsReferenced() { m_referenced = true; }
    bool isWritten() const { return !m_ignoreUnlessReferenced || m_referenced; }

    // Calls function on this element and every element below it, parents before children.
    void applyFunction(const std::function<void(KFXMLElement&)>& function);

private:
    QString m_name;
    QList<std::pair<QString, QString>> m_attributes;
    QList<KFXMLNode> m_children;
    bool m_ignoreUnlessReferenced = false;
    bool m_referenced = false;
};

// The element's own character data (its text children, joined).
QString KFCharacterDataFromElement(const KFXMLElement* element);
