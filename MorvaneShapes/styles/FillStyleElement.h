#pragma once
// How the inside of a graphic is painted: one colour, or a linear or radial gradient between two
// or three colours. The colour element's colour is the start of a gradient.
#include "styles/ColorStyleElement.h"

#include <QPointF>

extern const QString FillTypeKey;       // "FillType"
extern const QString GradientColorKey;  // "GradientColor"
extern const QString GradientCenterKey; // "GradientCenter"
extern const QString GradientAngleKey;  // "GradientAngle"
extern const QString MiddleColorKey;    // "MiddleColor"
extern const QString MiddleFractionKey; // "MiddleFraction"
extern const QString TripleBlendKey;    // "TrippleBlend" (the stored spelling)

class FillStyleElement : public ColorStyleElement {
public:
    enum FillType : qint32 { SolidFill = 1, LinearFill = 2, RadialFill = 3 };
    // Largest gradient angle magnitude read from a document; any angle is the same as one
    // within a turn, and larger values only come from damaged files.
    static constexpr float kMaxStoredGradientAngle = 36000.0f; // degrees

    FillStyleElement();
    ~FillStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(FillStyleElement)

    virtual qint32 defaultFillType() const { return SolidFill; }
    virtual Color defaultGradientColor() const { return Color::lightGrayColor(); }
    virtual QPointF defaultGradientCenter() const { return {0, 0}; }
    virtual float defaultGradientAngle() const { return 90; }
    virtual bool defaultTripleBlend() const { return false; }
    virtual float defaultMiddleFraction() const { return 0.5f; }
    virtual Color defaultMiddleColor() const;
    // What archives of format version 5 or older imply when the key is missing.
    virtual float oldDefaultGradientAngle() const { return 0; }
    virtual Color defaultOldMiddleColor() const;

    qint32 fillType() const { return m_fillType; }
    const Color& gradientColor() const { return m_gradientColor; }
    QPointF gradientCenter() const { return m_gradientCenter; }
    float gradientAngle() const { return m_gradientAngle; }
    bool tripleBlend() const { return m_tripleBlend; }
    float middleFraction() const { return m_middleFraction; }
    const Color& middleColor() const { return m_middleColor; }

    void setFillType(qint32 type);
    void setTripleBlend(bool tripleBlend);
    void setMiddleFraction(float fraction);
    void setGradientCenter(QPointF center);
    void setGradientAngle(float angle);
    void setMiddleColor(const Color& color);
    void setGradientColor(const Color& color);
    // A canvas background's fill cannot be switched off.
    void setDraws(bool draws) override;

    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;
    QString shortHumanReadableDescription(quint32 filterMask) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to) override;

    // Paints the graphic's inside into the view (see FillDrawing); safe to call from several
    // drawing threads at once, since a drawing only reads the element.
    void drawInView(KMAbstractDrawingView* view) override;
    // Plain solid fills into the current legacy picture.
    void drawQuickdraw() override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QString& key, const QVariant& value) override;

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    // 0x24 when the start colour's alpha differs from the middle or end colour's, else 0x20.
    qint32 typeChangeBits() const;
    // 0x20, plus 0x4 for each blend whose ends differ in alpha.
    qint32 geometryChangeBits() const;

    qint32 m_fillType = SolidFill;
    Color m_gradientColor;
    QPointF m_gradientCenter;
    float m_gradientAngle = 90;
    bool m_tripleBlend = false;
    float m_middleFraction = 0.5f;
    Color m_middleColor;
};
