#pragma once
// The stroke element of a line's style: besides the stroke, how the line is routed, the line
// ends at its head and tail with their scales, and how it hops where it crosses other lines.
// A line's stroke is always drawn.
#include "styles/StrokeStyleElement.h"

class LineEnd;

extern const QString LineTypeKey;  // "LineType"
extern const QString BezierKey;    // "Bezier"
extern const QString HeadScaleKey; // "HeadScale"
extern const QString TailScaleKey; // "TailScale"
extern const QString HopLinesKey;  // "HopLines"
extern const QString HopTypeKey;   // "HopType"
extern const QString HeadArrowKey; // "HeadArrow"
extern const QString TailArrowKey; // "TailArrow"

class LineStyleElement : public StrokeStyleElement {
public:
    enum LineType : qint32 { StraightLine = 0, CurvedLine = 1, OrthogonalLine = 2, BezierLine = 3 };
    // Arrow scales a document may set; larger ones only come from damaged files.
    static constexpr float kMinArrowScale = 0.0f;
    static constexpr float kMaxArrowScale = 100.0f;

    LineStyleElement();
    ~LineStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(LineStyleElement)

    bool draws() const override { return true; }

    qint32 lineType() const { return m_lineType; }
    qint32 previousLineType() const { return m_previousLineType; }
    LineEnd* headArrow() const { return m_headArrow.get(); }
    LineEnd* tailArrow() const { return m_tailArrow.get(); }
    float headScale() const { return m_headScale; }
    float tailScale() const { return m_tailScale; }
    qint32 hopType() const { return m_hopType; }

    // The line makes hops (neither 0 nor 100).
    bool hopLines() const;
    // The hops are under hops (above 100).
    bool hopUnders() const;
    // Lines with bump hops hop over this line (99 or less).
    bool hopOverThisLine() const;
    // Lines with under hops hop where they cross this line (not 100).
    bool hopUnderThisLine() const;

    // Codes outside 0..3 store straight.
    void setLineType(qint32 type);
    // The element keeps the end it is given (callers give it a copy of their own).
    void setHeadArrow(const Ref<LineEnd>& lineEnd);
    void setTailArrow(const Ref<LineEnd>& lineEnd);
    void setHeadScale(float scale);
    void setTailScale(float scale);
    void setHopType(qint32 hopType);

    void drawInView(KMAbstractDrawingView* view) override;
    void drawQuickdraw() override;

    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;
    QString shortHumanReadableDescription(quint32 filterMask) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QString& key, const QVariant& value) override;

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    void setArrow(Ref<LineEnd> LineStyleElement::*field, const Ref<LineEnd>& lineEnd, float scale,
                  const QString& key, void (LineStyleElement::*setter)(const Ref<LineEnd>&));
    void setScale(float LineStyleElement::*field, float scale, const QString& key,
                  void (LineStyleElement::*setter)(float), LineEnd* lineEnd);
    void lineWillRebuild() const;
    void lineDidRebuild() const;

    qint32 m_lineType = StraightLine;
    Ref<LineEnd> m_headArrow;
    Ref<LineEnd> m_tailArrow;
    float m_headScale = 1;
    float m_tailScale = 1;
    qint32 m_hopType = 0;
    qint32 m_previousLineType = StraightLine;
};
