/*
 * Masks a document's readable text in place, walking from the document through its canvases and
 * master canvases to layers, graphics and group members. Plain strings are replaced by the result
 * of obscureString, while notes and text areas are edited one character at a time. The obscureText
 * overloads change the object they are given and hand nothing back.
 */
#include "shell/KMObscureText.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/SolidGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/AttributedString.h"

#include <QVariantList>

namespace KMObscureTextDetail {

// Masks a text's characters one at a time, so each keeps its own attributes.
template <class Text>
void maskCharacters(Text& text)
{
    const QString original = text.string();
    // The mask swaps one character for one, so both strings have the same length and an index
    // stays valid while the text is being edited.
    const QString masked = obscureString(original);
    for (qsizetype index = 0; index < original.size(); ++index) {
        if (original.at(index) != masked.at(index))
            text.replaceCharactersInRange(NSRange{index, 1}, QString(masked.at(index)));
    }
}

} // namespace KMObscureTextDetail

QString obscureString(const QString& string)
{
    if (string.isNull())
        return {};
    QString masked = string;
    for (QChar& c : masked) {
        // "Room 12, B+" becomes "xxxx xx, xx": the plus sign counts as a symbol, not as
        // punctuation. A character stored as a surrogate pair becomes two x's.
        if (!c.isSpace() && !c.isPunct())
            c = QLatin1Char('x');
    }
    return masked;
}

QVariantMap obscureUserData(const QVariantMap& userData)
{
    QVariantMap masked;
    for (auto it = userData.cbegin(); it != userData.cend(); ++it) {
        QVariant value;
        if (it.value().typeId() == QMetaType::QVariantList) {
            QVariantList elements;
            for (const QVariant& element : it.value().toList())
                elements.append(obscureString(element.toString()));
            value = elements;
        } else {
            value = obscureString(it.value().toString());
        }
        // Keys that mask alike share one entry: "name" and "city" both become "xxxx", and the
        // later one in key order stays.
        masked.insert(obscureString(it.key()), value);
    }
    return masked;
}

void obscureText(GraphDocument& document)
{
    document.setUserData(obscureUserData(document.userData()));
    document.setCreator(obscureString(document.creator()));
    document.setLastModifier(obscureString(document.lastModifier()));
    for (const auto& canvases : {document.models(), document.masterModels()}) {
        for (const Ref<KMModel>& canvas : canvases)
            obscureText(*canvas);
    }
}

void obscureText(KMModel& canvas)
{
    canvas.setUserData(obscureUserData(canvas.userData()));
    canvas.setSheetTitle(obscureString(canvas.sheetTitle()));
    for (const Ref<KMLayer>& layer : canvas.layers()) {
        obscureText(*layer);
        for (const Ref<Graphic>& graphic : layer->graphics())
            obscureText(*graphic);
    }
}

void obscureText(KMLayer& layer)
{
    layer.setName(obscureString(layer.name()));
}

void obscureText(Graphic& graphic)
{
    if (!graphic.userData().isEmpty())
        graphic.setUserData(obscureUserData(graphic.userData()));
    if (!graphic.notes().string().isEmpty()) {
        AttributedString notes = graphic.notes();
        KMObscureTextDetail::maskCharacters(notes);
        graphic.setNotes(notes);
    }
    if (auto* solid = dynamic_cast<SolidGraphic*>(&graphic)) {
        TextArea* text = solid->textArea();
        if (text && text->contentsLength() > 0) {
            text->prepareForContentsChanges();
            KMTextStorage* contents = text->contents();
            // The editing bracket joins the single-character replacements into one change of the
            // storage.
            contents->beginEditing();
            KMObscureTextDetail::maskCharacters(*contents);
            contents->endEditing();
        }
    }
    if (auto* group = graphic.asGroup()) {
        // Hidden members are masked too, and the recursion reaches groups nested at any depth.
        for (const Ref<Graphic>& member : group->allHiddenAndUnhiddenGraphics())
            obscureText(*member);
    }
}
