#pragma once
// How white space in an element's text is treated, by element name. An element without a rule
// follows its parent; the root without a rule drops white-space-only text.
#include <QHash>
#include <QString>

enum KFXMLWhitespaceBehaviorType {
    KFXMLWhitespaceBehaviorTypeIgnore = 0,  // text that is only white space is dropped on reading
    KFXMLWhitespaceBehaviorTypeAuto = 1,    // as the parent element
    KFXMLWhitespaceBehaviorTypePreserve = 2 // character data is kept unchanged; no indentation added on writing
};

class KFXMLWhitespaceBehavior {
public:
    void setBehavior(KFXMLWhitespaceBehaviorType behavior, const QString& elementName)
    {
        m_behaviors.insert(elementName, behavior);
    }
    KFXMLWhitespaceBehaviorType behaviorForElementName(const QString& elementName) const
    {
        return m_behaviors.value(elementName, KFXMLWhitespaceBehaviorTypeAuto);
    }
    // The behaviour in effect inside an element, given the one in effect in its parent.
    KFXMLWhitespaceBehaviorType effectiveBehavior(const QString& elementName,
                                                  KFXMLWhitespaceBehaviorType parent) const
    {
        const auto own = behaviorForElementName(elementName);
        return own == KFXMLWhitespaceBehaviorTypeAuto ? parent : own;
    }

private:
    QHash<QString, KFXMLWhitespaceBehaviorType> m_behaviors;
};
