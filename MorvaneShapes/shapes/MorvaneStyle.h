#pragma once
// A graphic's named style: its elements ("fill", "stroke", "shadow", ...) by name.
// Elements the graphic's own style lacks are meant to come from the class's default style; that
// inheritance, the archive and the comparisons arrive with the style elements themselves.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <utility>

class Graphic;
class StyleElement;
class StrokeStyleElement;
class ShadowStyleElement;
class ColorStyleElement;
class KMStyleExportContext;
class KMStyleImportContext;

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

    // Archive, keyed by element name. Until the elements archive themselves, the style keeps the
    // element dictionaries it read (a later dictionary for an element replaces the earlier one)
    // and writes them back unchanged; elements set up in code are not written.
    QVariantMap propertyListRepresentation(KMStyleExportContext* context, const MorvaneStyle* defaultStyle) const;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context);
    // Adds the archived elements the filter mask selects to a style-transfer dictionary.
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const;
    // Elements archived on both sides and selected by the mask must be equal.
    bool isSimilarToStyle(const MorvaneStyle* other, quint32 filterMask) const;

    // The graphic that owns the style (not retained: the graphic owns the style).
    void setGraphic(Graphic* graphic);
    Graphic* graphic() const;

private:
    QList<std::pair<QString, Ref<StyleElement>>> m_elements;
    KFWeakRef<KFObject> m_graphic;
    QVariantMap m_archivedElements;
};
