#pragma once
// A graphic's named style: its elements by name ("fill", "stroke", "shadow", "image fill",
// "text position"), typed shortcuts to them and a back pointer to the graphic. It archives as a
// dictionary of element dictionaries, each holding only what differs from the element of the
// same name in the graphic class's default style; it also reads the flat keys of old archives.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <mutex>
#include <utility>

class ColorStyleElement;
class FillStyleElement;
class GraphDocument;
class Graphic;
class ImageFillStyleElement;
class KAColorProfile;
class KMStyleExportContext;
class KMStyleImportContext;
class LineStyleElement;
class ShadowStyleElement;
class StrokeStyleElement;
class StyleElement;
class TextPositionStyleElement;
class UndoManager;

extern const QString FillElementName;         // "fill"
extern const QString StrokeElementName;       // "stroke"
extern const QString ShadowElementName;       // "shadow"
extern const QString ImageFillElementName;    // "image fill"
extern const QString TextPositionElementName; // "text position"

class MorvaneStyle : public KFObject {
public:
    MorvaneStyle();
    ~MorvaneStyle() override;
    MorvaneStyle(const MorvaneStyle&) = delete;
    MorvaneStyle& operator=(const MorvaneStyle&) = delete;

    // Stores element under name (replacing an element of that name), updates the shortcuts and
    // makes this style the element's style.
    void addStyleElement(const Ref<StyleElement>& element, const QString& name);
    StyleElement* styleNamed(const QString& name) const;
    // The name under which this very element is stored; null when it is not in the style.
    QString nameOfStyle(const StyleElement* element) const;
    qsizetype count() const { return m_styles.size(); }
    QStringList elementNames() const;

    FillStyleElement* fillStyle() const { return m_fillStyle; }
    // For lines, the line element.
    StrokeStyleElement* strokeStyle() const { return m_strokeStyle; }
    ShadowStyleElement* shadowStyle() const { return m_shadowStyle; }
    LineStyleElement* lineStyle() const { return m_lineStyle; }
    TextPositionStyleElement* textPositionStyle() const { return m_textPositionStyle; }
    ImageFillStyleElement* imageFillStyle() const { return m_imageFillStyle; }

    // The graphic that owns the style (not retained: the graphic owns the style).
    void setGraphic(Graphic* graphic);
    Graphic* graphic() const;
    GraphDocument* graphDocument() const;
    UndoManager* undoManager() const;

    // A style of copies of the elements under the same names, with no graphic.
    Ref<MorvaneStyle> copy() const;
    // Takes over the other style's settings through a copy of it between their canvases.
    void copyStyle(const MorvaneStyle* other);
    // Elements of the same name on both sides must be similar under the mask; elements on one
    // side only are not compared.
    bool isSimilarToStyle(const MorvaneStyle* other, quint32 filterMask) const;
    // Adds the aspects the mask selects to a style-transfer dictionary, element by element.
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const;

    // The element dictionaries by name, each only with what differs from defaultStyle's element
    // of that name (everything without a default style); empty ones are left out.
    QVariantMap propertyListRepresentation(KMStyleExportContext* context, const MorvaneStyle* defaultStyle) const;
    // The legacy flat keys first, then each element's dictionary; the elements stay as they are.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context);
    void loadBackwardStuff(const QVariantMap& dictionary);
    // Whether reading dictionary into this style would leave every setting as it is: each entry
    // names an element of this style and holds only plain values that this style's own full
    // archive holds alike. A graphic whose default style is still unmade reads such an archive
    // without making it. A style with line ends or a text position answers no: a document may name
    // its own ends alike, and a graphic's text scale stands in for the element's until it is made.
    bool readingLeavesUnchanged(const QVariantMap& dictionary) const;

    // The drawn fill's, stroke's and shadow's texts joined by ", "; null when none contributes.
    QString shortHumanReadableDescription(quint32 filterMask) const;
    QString shortHumanReadableDescription() const;
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);

private:
    void updateShortcuts();
    void noteShortcut(StyleElement* element);

    static constexpr qsizetype kUsualElementCount = 6; // fill, stroke, shadow, image fill, text position, line
    QList<std::pair<QString, Ref<StyleElement>>> m_styles;
    KFWeakRef<KFObject> m_graphic;
    FillStyleElement* m_fillStyle = nullptr;
    StrokeStyleElement* m_strokeStyle = nullptr;
    ShadowStyleElement* m_shadowStyle = nullptr;
    LineStyleElement* m_lineStyle = nullptr;
    TextPositionStyleElement* m_textPositionStyle = nullptr;
    ImageFillStyleElement* m_imageFillStyle = nullptr;
    // This style's full archive, written on first need (readingLeavesUnchanged), as the values of
    // each element dictionary by key: a document asks it once for every graphic it reads.
    mutable std::once_flag m_fullArchiveOnce;
    mutable QHash<QString, QHash<QString, QVariant>> m_fullArchive;
};
