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
#include <functional>
#include <memory>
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

    struct Look;

    // ---- Looks shared by styles alike ----------------------------------------------------------
    // Styles alike in every setting can share a look: copies of a style, the fresh default styles
    // of a class, and styles of one look that read the same dictionary. What is written of a look
    // is written once for all of them (a table of 10,000 cells alike archives one style, not
    // 10,000), and what a look made of a dictionary is copied rather than read again. Any change
    // to an element drops the style's look, so a look never stands for settings a style has left.
    // Archives and readings are asked for on the main thread; a default style made on a drawing
    // thread may change settings there, and the looks' memory is locked for it.
    //
    // The archive make writes of this style, written once for the look; kind tells the archives
    // of one look apart (a style-transfer mask, or kUndoRecordArchive).
    static constexpr quint64 kUndoRecordArchive = quint64(1) << 32;
    QVariantMap archiveOnce(quint64 kind, const std::function<QVariantMap()>& make) const;
    // Does what read does to this style (read a dictionary into it). Where a style of this look
    // read an equal dictionary in the same document before, its outcome is copied instead.
    void readOnce(const QVariantMap& dictionary, const std::function<void()>& read);
    // Shares other's look when other has one; the caller vouches that the settings are alike.
    void shareLookOf(const MorvaneStyle& other);
    // Gives the style a look of its own to share (a class's default does this once, before any
    // thread can read it).
    void makeLookShareable() const;
    // Drops the look: an element's setting changes. Elements call it; so does reading.
    void forgetLook();
    // An element's setter is about to store value (its argument) for setting, and reports when
    // it has. The same change from the same look gives the same settings: styles alike that
    // take it stay alike (every cell of a table given one colour). A null setting names nothing
    // and drops the look.
    void settingWillChange(const StyleElement* element, const QString& setting, const QVariant& value);
    void settingDidChange(const StyleElement* element);
    // The element announces a change to its graphic: within the change it began, or else one
    // of its own, which drops the look.
    void settingsMayChange(const StyleElement* element);
    // While one exists on the thread, the looks styles take are kept as well: a command that
    // changes many graphics alike step by step (a table style pasted onto every cell) keeps the
    // looks the first graphic passed through, for the others to follow to the same end. Nested
    // keepers hand their looks to the outer one.
    class LookKeeping {
    public:
        LookKeeping();
        ~LookKeeping();
        LookKeeping(const LookKeeping&) = delete;
        LookKeeping& operator=(const LookKeeping&) = delete;

    private:
        friend class MorvaneStyle;
        LookKeeping* m_outer;
        QList<std::shared_ptr<Look>> m_kept;
    };
    // How many archives this process wrote through archiveOnce and how many readings readOnce
    // did read (counters for tests of the sharing).
    static quint64 archivesWritten();
    static quint64 readingsRead();

private:
    // Copies other's settings into the elements of the same names, through their setters.
    void takeSettingsOf(const MorvaneStyle& other);
    void addStyleElementByElement(quint32 filterMask, QVariantMap& dictionary) const;
    // Takes the look a remembered change or reading formed, or forms it afresh where no style
    // has it any more.
    void takeOutcome(std::weak_ptr<Look>& outcome);
    // The same element names in the same order, each of the same class.
    bool hasElementsOf(const MorvaneStyle& other) const;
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
    mutable std::shared_ptr<Look> m_look;
    struct Change;
    std::unique_ptr<Change> m_change; // begun by settingWillChange, not yet reported done
};
