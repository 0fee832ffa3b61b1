#pragma once
// A style element that may be switched off and paints in one colour: the base of the fill,
// stroke and shadow elements.
#include "styles/StyleElement.h"

#include "AppKit/Color.h"

extern const QString ColorKey; // "Color"
extern const QString DrawsKey; // "Draws"

class ColorStyleElement : public StyleElement {
public:
    ColorStyleElement();
    ~ColorStyleElement() override;

    // Class defaults; subclasses give their own.
    virtual bool defaultDraws() const { return true; }
    virtual Color defaultColor() const { return Color::whiteColor(); }
    // The change bit every edit of the element reports (0x20: drawing only).
    virtual qint32 changeType() const { return 0x20; }

    virtual bool draws() const { return m_draws; }
    virtual void setDraws(bool draws);
    const Color& color() const { return m_color; }
    // White colours become RGB colours of the same grey; an alpha change also reports 0x4.
    void setColor(const Color& color);

    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to) override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QString& key, const QVariant& value) override;

    // A colour in a white space as the RGB colour of the same grey (calibrated or device).
    static Color rgbFromWhite(const Color& color);

protected:
    // Sets the class defaults: the colour to rgbDefault (the class's defaultColor made RGB, which
    // a constructor works out once for its class) and the drawing flag. Concrete classes call it
    // at the end of their constructor, so that the defaults are the final class's.
    void initColorDefaults(const Color& rgbDefault);
    void copySettingsTo(StyleElement& copy) const override;
    // The colour element's own draws setter, without the refinements of subclasses.
    void setDrawsValue(bool draws);

private:
    Color m_color = Color::whiteColor();
    bool m_draws = true;
};
