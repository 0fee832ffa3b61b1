#pragma once
// The image settings of a solid graphic's style: how its image is sized (manual, stretched or
// tiled), its scale, its offset and its opacity. The setters are plain stores; the image fill
// wraps user edits in undo and redraw.
#include "styles/StyleElement.h"

#include <QPointF>

extern const QString ImageSizingKey;      // "ImageSizing"
extern const QString ImageOffsetKey;      // "Offset"
extern const QString ImageScaleKey;       // "Scale"
extern const QString ImageOpacityKey;     // "Opacity"
extern const QString ManualSizeImageKey;  // "ManualSizeImage"
extern const QString TiledImageKey;       // "TiledImage"
extern const QString ImageKey;            // "Image"

class ImageFillStyleElement : public StyleElement {
public:
    enum ImageSizing : qint32 { ManualSizing = 0, StretchedSizing = 1, TiledSizing = 2 };

    ImageFillStyleElement();
    ~ImageFillStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(ImageFillStyleElement)

    static qint32 defaultImageSizing() { return StretchedSizing; }
    static float defaultImageOpacity() { return 1.0f; }
    static QPointF defaultImageOffset() { return {0, 0}; }
    static float defaultImageScale() { return 1.0f; }

    float imageScale() const { return m_imageScale; }
    void setImageScale(float scale) { storeSetting(m_imageScale, scale, "setImageScale"); }
    // Per axis, a fraction of the room between the image and the bounds (see ImageFill).
    QPointF imageOffset() const { return m_imageOffset; }
    void setImageOffset(QPointF offset)
    {
        storeSetting(m_imageOffset, QPointF(float(offset.x()), float(offset.y())), "setImageOffset");
    }
    qint32 imageSizing() const { return m_imageSizing; }
    void setImageSizing(qint32 sizing) { storeSetting(m_imageSizing, sizing, "setImageSizing"); }
    float imageOpacity() const { return m_imageOpacity; }
    void setImageOpacity(float opacity) { storeSetting(m_imageOpacity, opacity, "setImageOpacity"); }

    QString shortHumanReadableDescription(quint32 filterMask) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    qint32 m_imageSizing = StretchedSizing;
    float m_imageOpacity = 1.0f;
    QPointF m_imageOffset;
    float m_imageScale = 1.0f;
};
