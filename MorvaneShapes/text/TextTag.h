#pragma once
// A text variable: text written as "<%" name [" " argument] "%>" that the shown copy of a
// graphic's text replaces (canvas title, page number, date, position, user data, document
// metadata). Each subclass is one stateless variable; the class side keeps the registry of all
// of them, by lower-case tag string and as the list the Insert menu is built from.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class AttributedString;
class Graphic;
class KMModel;
class TextStorage;

class TextTag : public KFObject {
public:
    // What replaces a variable: nullopt keeps the variable as written, an empty string removes
    // it.
    using Replacement = std::optional<QString>;
    // The text after the first space inside the variable; nullopt when there is no space.
    using Argument = std::optional<QString>;

    // The replacement for this variable shown in graphic's text on model (the canvas the text is
    // shown on). Raises on the abstract base.
    virtual Replacement replacementWithArgument(const Argument& argument, Graphic* graphic,
                                                KMModel* model) const;
    // -1 when this order is smaller than other's, else +1 (equal orders too).
    int compareOrder(const TextTag& other) const;
    // Whether the Insert menu offers the variable for graphic.
    virtual bool appliesToGraphic(Graphic* graphic) const;
    virtual float tagOrder() const { return 0; }
    // The menu name; the tag string unless a variable has a localized one.
    virtual QString name() const { return tagString(); }
    // The text between "<%" and "%>" (or the first space) that selects the variable; raises on
    // the abstract base.
    virtual QString tagString() const;

    // Replaces every variable in text for graphic shown on model. A replacement is never scanned
    // again; an unknown or empty variable stays as written and the scan goes on. Answers whether
    // at least one complete "<%" ... "%>" was seen.
    static bool replaceTagsInText(AttributedString& text, Graphic* graphic, KMModel* model);
    // The same inside one editing bracket of a text storage; replaced characters take the
    // attributes the storage gives replaced text.
    static bool replaceTagsInText(TextStorage& text, Graphic* graphic, KMModel* model);
    // Whether text holds "<%" and, after its first occurrence, "%>".
    static bool hasPossibleTags(const AttributedString& text);
    static bool hasPossibleTags(const QString& text);

    // Every registered variable, sorted by order (in place, so ties keep no promised order).
    static const QList<Ref<TextTag>>& allTextTags();
    // Adds tag to the list and files it under its lower-case tag string (replacing an earlier
    // variable filed there; both stay in the list).
    static void registerTextTag(const Ref<TextTag>& tag);
    // The variable filed under name (any case); null when none.
    static TextTag* textTagForName(const QString& name);

protected:
    TextTag() = default;

private:
    struct Registry {
        QHash<QString, Ref<TextTag>> byName;
        QList<Ref<TextTag>> all;
    };
    // Made once, empty, on first use (the variables register themselves when the library loads).
    static Registry& registry();
};

// The localized text of key in the library's strings table (the key when none).
QString TextTagLocalizedString(const QString& key);
