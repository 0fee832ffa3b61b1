#pragma once
// Where and how the text of a solid graphic sits inside it: flow, vertical placement, rotation,
// the text area relative to the bounds, wrapping, padding and alignment. The setters are plain
// stores: the graphic and its text area wrap user edits in their own undo and change reports.
#include "styles/StyleElement.h"

#include <QRectF>

extern const QString TextFlowKey;                  // "Flow"
extern const QString TextPlacementKey;             // "TextPlacement"
extern const QString TextRotationKey;              // "TextRotation"
extern const QString TextAbsoluteRotationKey;      // "AbsoluteRotation"
extern const QString TextScaleKey;                 // "TextRelativeArea"
extern const QString AutoWrapKey;                  // "Wrap"
extern const QString VerticalPaddingKey;           // "VerticalPad"
extern const QString PaddingAroundTextInPixelsKey; // "Pad"
extern const QString TextAlignmentKey;             // "Align"

class TextPositionStyleElement : public StyleElement {
public:
    // Paddings beyond this come only from damaged files; they would leave no room for text.
    static constexpr qint32 kMaxPadding = 10000; // points
    // Rotations read from a document are kept within this many degrees either way.
    static constexpr float kMaxStoredRotation = 36000; // degrees

    TextPositionStyleElement();
    ~TextPositionStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(TextPositionStyleElement)

    virtual qint32 defaultTextFlow() const { return 0; }
    virtual qint32 defaultVerticalPlacement() const { return 1; }
    virtual float defaultRotation() const { return 0; }
    virtual bool defaultUseAbsoluteRotation() const { return false; }
    virtual QRectF defaultTextScale() const { return {0, 0, 1, 1}; }
    virtual bool defaultAutoWrap() const { return true; }
    // The vertical padding of documents written before it was stored.
    virtual qint32 defaultOldVerticalPadding() const { return 0; }
    virtual qint32 defaultVerticalPadding() const { return 5; }
    virtual qint32 defaultPaddingAroundTextInPixels() const { return 5; }
    virtual qint32 defaultHorizontalAlignment() const { return 1; }

    qint32 textFlow() const { return m_textFlow; }
    void setTextFlow(qint32 flow) { storeSetting(m_textFlow, flow, "setTextFlow"); }
    qint32 verticalPlacement() const { return m_verticalPlacement; }
    void setVerticalPlacement(qint32 placement) { storeSetting(m_verticalPlacement, placement, "setVerticalPlacement"); }
    float rotation() const { return m_rotation; }
    void setRotation(float rotation) { storeSetting(m_rotation, rotation, "setRotation"); }
    bool useAbsoluteRotation() const { return m_useAbsoluteRotation; }
    void setUseAbsoluteRotation(bool flag) { storeSetting(m_useAbsoluteRotation, flag, "setUseAbsoluteRotation"); }
    QRectF textScale() const { return m_textScale; }
    void setTextScale(const QRectF& area) { storeSetting(m_textScale, area, "setTextScale"); }
    bool autoWrap() const { return m_autoWrap; }
    void setAutoWrap(bool flag) { storeSetting(m_autoWrap, flag, "setAutoWrap"); }
    qint32 verticalPadding() const { return m_verticalPadding; }
    void setVerticalPadding(qint32 padding) { storeSetting(m_verticalPadding, padding, "setVerticalPadding"); }
    qint32 paddingAroundTextInPixels() const { return m_padding; }
    void setPaddingAroundTextInPixels(qint32 padding) { storeSetting(m_padding, padding, "setPaddingAroundTextInPixels"); }
    qint32 horizontalAlignment() const { return m_horizontalAlignment; }
    // Stores and reports a change to the graphic, even when the value is unchanged.
    void setHorizontalAlignment(qint32 alignment);

    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;
    QString shortHumanReadableDescription(quint32 filterMask) const override;

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    // Every key with its value, in key order; filter keeps the entries to write.
    template <typename Keep>
    void writeEntries(QVariantMap& dictionary, Keep keep) const;

    qint32 m_textFlow = 0;
    qint32 m_verticalPlacement = 1;
    float m_rotation = 0;
    bool m_useAbsoluteRotation = false;
    QRectF m_textScale{0, 0, 1, 1};
    bool m_autoWrap = true;
    qint32 m_verticalPadding = 5;
    qint32 m_padding = 5;
    qint32 m_horizontalAlignment = 1;
};
