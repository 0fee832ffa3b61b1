#pragma once
// The base of the parts a graphic's style is made of (fill, stroke, shadow, line, text position).
// An element reaches its graphic, canvas, document and undo manager through its style, and
// carries the master-canvas rule: an edit of a master canvas's background graphic reaches the
// background graphics of the canvases that show the master, where they still held the old value.
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class Color;
class GraphDocument;
class Graphic;
class KAColorProfile;
class KMModel;
class KMStyleExportContext;
class KMStyleImportContext;
class MorvaneStyle;
class KMAbstractDrawingView;

// Style filter mask bits: which aspects of a style an operation concerns.
enum StyleFilterBits : quint32 {
    StyleFilterFill = 0x1,
    StyleFilterStroke = 0x2,
    StyleFilterShadow = 0x4,
    StyleFilterTextFonts = 0x8,
    StyleFilterImageFill = 0x10,
    StyleFilterLineType = 0x40,
    StyleFilterArrows = 0x80,
    StyleFilterTextPosition = 0x100,
    StyleFilterAll = 0xFFFFFF,
};

class StyleElement : public KFObject {
public:
    StyleElement();
    ~StyleElement() override;
    StyleElement(const StyleElement&) = delete;
    StyleElement& operator=(const StyleElement&) = delete;

    // The style that holds the element (not retained: the style holds its elements).
    MorvaneStyle* style() const;
    void setStyle(MorvaneStyle* style);
    Graphic* graphic() const;
    KMModel* graphModel() const;
    GraphDocument* graphDocument() const;
    UndoManager* undoManager() const;

    // A new element of the same class with every setting of this one, in no style.
    Ref<StyleElement> copy() const;
    // Takes every setting of other, an element of the same class, through this one's setters
    // (undo and change reports as for any edit). Nothing for an element of another class.
    void takeSettingsFrom(const StyleElement& other);

    virtual void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);
    // Null when the element does not describe itself under the mask.
    virtual QString shortHumanReadableDescription(quint32 filterMask) const;
    virtual void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context);
    // The settings that differ from defaultElement's (all of them without one).
    virtual QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                                   const StyleElement* defaultElement) const;
    virtual void addStyle(quint32 filterMask, QVariantMap& dictionary) const;
    virtual bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const;
    virtual void drawQuickdraw() {}
    virtual void drawInView(KMAbstractDrawingView* view);
    // The QuickDraw foreground colour for picture output: device RGB scaled to 16 bits.
    static void setQuickdrawColor(const Color& color);

    // Key-value access by attribute name ("draws", "color", "lineWidth", "fillType", ...), the
    // keys the undoable setters propagate under. Numbers are boxed as qint64, double or bool,
    // colours as Color, points as QPointF. An unknown key reads as null and sets nothing.
    virtual QVariant valueForKey(const QString& key) const;
    virtual void setValueForKey(const QString& key, const QVariant& value);
    // Equality of two boxed values the way the setters compare them.
    static bool boxedValuesEqual(const QVariant& a, const QVariant& b);

    // The elements of the same name on the background graphics of the canvases that show this
    // element's master canvas; empty unless the element is on a master's background graphic.
    QList<StyleElement*> dependents() const;
    // Sets key to value on every dependent that still holds this element's current value.
    void propagateMasterAttribute(const QString& key, const QVariant& value);

protected:
    virtual Ref<StyleElement> makeElement() const = 0;
    // Copies this element's settings into copy (a fresh element of the same class) through the
    // copy's setters; each class adds its own after its base's.
    virtual void copySettingsTo(StyleElement& copy) const;

    // The steps of an undoable setter before the value is stored: propagation (when key is not
    // null), the document's undo display hook, and the setter with the old value registered as
    // the inverse. Only a registered inverse holds the element: setters also run while an
    // element is being made, before anything may hold it.
    template <typename Element, typename Argument, typename Value>
    void prepareUndoableChange(const QString& key, const QVariant& newValue, void (Element::*setter)(Argument), Value old)
    {
        prepareChange(key, newValue);
        if (UndoManager* undo = undoManager())
            undo->registerUndoWithTarget(this, [held = Ref<Element>(static_cast<Element*>(this)), setter, old] {
                (held.get()->*setter)(old);
            });
    }
    void prepareChange(const QString& key, const QVariant& newValue);
    // Whether context reads a document of format version at most version: only the import
    // context of files carries a version; copies and style dictionaries are always current.
    static bool isLoadingVersionAtMost(KMStyleImportContext* context, qint32 version);
    void graphicWillChange() const;
    void graphicDidChange(qint32 bits) const;
    // A setting is about to change or has changed: the style no longer has the look it shared.
    void settingsChange() const;
    // A plain store of a setting (no undo, no report) that keeps the style's look up to date;
    // setting names the setting among this class's.
    template <typename Value>
    void storeSetting(Value& field, const Value& value, const char* setting)
    {
        if (field == value)
            return;
        settingWillChange(setting, QVariant::fromValue(value));
        field = value;
        settingDidChange();
    }
    void settingWillChange(const char* setting, const QVariant& value);
    void settingDidChange();

private:
    KFWeakRef<MorvaneStyle> m_style;
};

// Defines makeElement for a concrete element class.
#define MORVANE_STYLE_ELEMENT_FACTORY(Class) \
    Ref<StyleElement> makeElement() const override { return makeRef<Class>(); }
