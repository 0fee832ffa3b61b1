// Copying a style from graphic to graphic (style brush, style clipboard) with undo.
#include "graphics/Graphic.h"

#include "archiving/ContextIdentifiers.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StyleDictionaryHelper.h"

namespace {

const QString kStyleKey = QStringLiteral("Style");
// The style filter bits that concern a graphic's own style elements.
constexpr quint32 kOwnStyleFilterBits = 0xD7;
constexpr quint32 kAllStyleFilters = 0xFFFFFF;

// Custom line ends travel beside "Style" in a style dictionary, so that a style copied from a
// line with a custom end brings its definition wherever it is applied. The helper embeds them
// only into an "ExportLineEnds" dictionary that is already there: the writers give it room and
// take the room away again when nothing needed it.
QVariantMap withRoomForLineEnds(QVariantMap dictionary)
{
    if (dictionary.value(ExportLineEndsKey).typeId() != QMetaType::QVariantMap)
        dictionary.insert(ExportLineEndsKey, QVariantMap());
    return dictionary;
}

void dropUnusedRoomForLineEnds(QVariantMap& dictionary)
{
    const auto room = dictionary.constFind(ExportLineEndsKey);
    if (room != dictionary.cend() && room->typeId() == QMetaType::QVariantMap && room->toMap().isEmpty())
        dictionary.erase(room);
}

} // namespace

bool Graphic::canApplyStyle(const QVariantMap& styleDictionary) const
{
    return !isLocked() && style() && styleDictionary.contains(kStyleKey);
}

void Graphic::applyStyle(const QVariantMap& styleDictionary)
{
    MorvaneStyle* own = style();
    if (!own || isLocked() || styleDictionary.isEmpty())
        return;
    if (undoManager()) {
        // Every element is written (no default), so the inverse restores those the dictionary
        // leaves alone; the helper embeds the shared resources the elements refer to. Written
        // once for every graphic whose style looks alike.
        const QVariantMap inverse = own->archiveOnce(MorvaneStyle::kUndoRecordArchive, [own] {
            StyleDictionaryHelper writer{withRoomForLineEnds({})};
            const QVariantMap style = own->propertyListRepresentation(&writer, nullptr);
            QVariantMap record = writer.styleDictionary();
            dropUnusedRoomForLineEnds(record);
            record.insert(kStyleKey, style);
            return record;
        });
        registerUndo([self = Ref<Graphic>(this), inverse] { self->applyStyle(inverse); });
    }
    // Only what the reader reads is compared when the outcome of an earlier reading is reused:
    // the style entry and the line ends the helper finds beside it.
    QVariantMap read{{kStyleKey, styleDictionary.value(kStyleKey)}};
    if (const auto ends = styleDictionary.constFind(ExportLineEndsKey); ends != styleDictionary.cend())
        read.insert(ExportLineEndsKey, *ends);
    own->readOnce(read, [own, &styleDictionary] {
        StyleDictionaryHelper reader(styleDictionary);
        own->loadPropertyListRepresentation(styleDictionary.value(kStyleKey).toMap(), &reader);
    });
    didChange(GraphicChangedAll);
}

void Graphic::addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const
{
    if (!(filterMask & kOwnStyleFilterBits) || !style())
        return;
    QVariantMap styles = dictionary.value(kStyleKey).toMap();
    style()->addStyle(filterMask, styles);
    dictionary.insert(kStyleKey, styles);
    const LineStyleElement* line = style()->lineStyle();
    if ((filterMask & StyleFilterArrows) && line) {
        StyleDictionaryHelper helper(withRoomForLineEnds(dictionary));
        helper.identifierForLineEnd(line->headArrow());
        helper.identifierForLineEnd(line->tailArrow());
        dictionary = helper.styleDictionary();
        dropUnusedRoomForLineEnds(dictionary);
    }
}

bool Graphic::hasEquivalentPrototypeAsGraphic(const Graphic* other) const
{
    return style() && style()->isSimilarToStyle(other ? other->style() : nullptr, kAllStyleFilters);
}
