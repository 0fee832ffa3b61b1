#pragma once
// What every variable of the library shares: a fixed tag string, the strings-table key of its
// menu name and its place in the Insert menu. Each registers one instance of itself when the
// library is loaded.
#include "text/TextTag.h"

class BuiltInTextTag : public TextTag {
public:
    QString tagString() const override { return m_tagString; }
    QString name() const override; // localized
    float tagOrder() const override { return m_order; }

    // Makes one T and registers it: what each variable class does when the library is loaded.
    template <typename T>
    static bool didLoad()
    {
        registerTextTag(makeRef<T>());
        return true;
    }

protected:
    BuiltInTextTag(QString tagString, QString nameKey, float order);

private:
    QString m_tagString;
    QString m_nameKey;
    float m_order;
};
