#pragma once
// A graphic's named style: its elements ("fill", "stroke", "shadow", ...) by name.
// Elements the graphic's own style lacks are meant to come from the class's default style; that
// inheritance, the archive and the comparisons arrive with the style elements themselves.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <utility>

class Graphic;
class StyleElement;
class StrokeStyleElement;
class ShadowStyleElement;
class ColorStyleElement;

extern const QString FillElementName;
extern const QString StrokeElementName;
extern const QString ShadowElementName;

class MorvaneStyle : public KFObject {
public:
    MorvaneStyle();
    ~MorvaneStyle() override;

    // Adds element under name, replacing an element of that name.
    void addStyleElement(const Ref<StyleElement>& element, const QString& name);
    StyleElement* styleElementNamed(const QString& name) const;

    ColorStyleElement* fillStyle() const;
    StrokeStyleElement* strokeStyle() const;
    ShadowStyleElement* shadowStyle() const;

    // The graphic that owns the style (not retained: the graphic owns the style).
    void setGraphic(Graphic* graphic);
    Graphic* graphic() const;

private:
    QList<std::pair<QString, Ref<StyleElement>>> m_elements;
    KFWeakRef<KFObject> m_graphic;
};
