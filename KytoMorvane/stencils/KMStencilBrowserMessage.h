#pragma once
// A message row of the stencil browser ("No stencils found", a search error): styled text and an
// optional icon; it holds no stencils.
#include "stencils/KMResourceItem.h"

#include "Foundation/AttributedString.h"

class KMStencilBrowserMessage : public KMResourceItem {
public:
    explicit KMStencilBrowserMessage(const AttributedString& message) : m_message(message) {}

    void addLeavesToArray(KMResourceItemList&) override {}
    bool isSelectable() const override { return false; }
    QImage icon() const override { return m_icon; }
    void setIcon(const QImage& icon) { m_icon = icon; }
    // The styled message itself.
    const AttributedString& attributedDisplayTitle() const { return m_message; }
    QString displayTitle() const override { return m_message.string(); }
    QString title() const override { return m_message.string(); }

private:
    AttributedString m_message;
    QImage m_icon;
};
