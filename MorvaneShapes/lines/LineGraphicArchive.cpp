// A line in the native file: its points, ends, control offsets and bar settings after the keys
// of every graphic; the second pass that attaches the ends once every graphic exists; its part
// in style transfer and similarity, and the weight layout gives it.
#include "lines/LineGraphic.h"

#include "archiving/KMImportContext.h"

#include "graphics/Connection.h"
#include "graphics/SolidGraphic.h"
#include "lines/KMLabelConnection.h"
#include "styles/FillStyleElement.h"
#include "text/FontStyleData.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

namespace LineArchiveDetail {

// Points, ends and bar settings are written and read under the same names by
// propertyListRepresentation and loadPropertyListWithReader, so changing one of these strings
// makes existing files lose that value on load.
const QString PointsKey = QStringLiteral("Points");
const QString HeadKey = QStringLiteral("Head");
const QString TailKey = QStringLiteral("Tail");
const QString ControlPointsKey = QStringLiteral("ControlPoints");
const QString OrthogonalBarPositionKey = QStringLiteral("OrthogonalBarPosition");
const QString OrthogonalBarAutomaticKey = QStringLiteral("OrthogonalBarAutomatic");
const QString AllowToConnectKey = QStringLiteral("AllowToConnect");
const QString AllowLabelDropKey = QStringLiteral("AllowLabelDrop");
// Belongs to style dictionaries, not to the line's own entry: addStyleToDictionary stores a
// label's font data under it and applyStyle hands that data on to the labels.
const QString FontStyleKey = QStringLiteral("FontStyle");
// Only the loader uses this key; the writer below adds no inline labels itself.
const QString OldLabelsKey = QStringLiteral("Labels");

// An entry of the old inline "Labels" list: one label shape.
const QString OldLabelVisibleKey = QStringLiteral("LabelVisible");
const QString OldLabelTextKey = QStringLiteral("Label");
const QString OldLabelFixedWidthKey = QStringLiteral("FixedWidth");
const QString OldLabelPositionKey = QStringLiteral("Position");
const QString OldLabelOffsetKey = QStringLiteral("Offset");
const QString OldLabelFilledKey = QStringLiteral("Filled");
const QString OldLabelOrientationKey = QStringLiteral("Orientation");
const QString OldLabelColorKey = QStringLiteral("Color");
// Where an old label is made before its entry places it.
constexpr float kOldLabelPosition = 0.5f;

// Documents up to this version kept the line's own connection flag in the graphic's one and
// had no dropped labels.
constexpr int kLastVersionWithoutLineFlags = 4;

// An end is accepted as a string or as a dictionary. A value of another type is ignored by the
// loader, which then leaves that end as it was.
bool isArchivedEnd(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QVariantMap;
}

} // namespace LineArchiveDetail

using namespace LineArchiveDetail;

QVariantMap LineGraphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dict = Graphic::propertyListRepresentation(context);
    dict.insert(PointsKey, m_points.listRepresentation());
    // An end without a target gets no key, so a free end is recorded by the key's absence. The
    // tail follows the same rule.
    if (m_head && m_head->target())
        dict.insert(HeadKey, m_head->propertyListRepresentation(context));
    if (m_tail && m_tail->target())
        dict.insert(TailKey, m_tail->propertyListRepresentation(context));
    const qint32 type = lineType();
    // Each segment between two points has two control offsets, so 4 points need 2 * 4 - 2 = 6. A
    // list of another length is left out of the file instead of being saved out of step with the
    // points.
    if (type == LineStyleElement::BezierLine && m_points.count() > 0
        && m_relativeControlPoints.count() == 2 * m_points.count() - 2)
        dict.insert(ControlPointsKey, m_relativeControlPoints.listRepresentation());
    if (type == LineStyleElement::OrthogonalLine) {
        dict.insert(OrthogonalBarPositionKey, double(m_orthogonalBarPosition));
        setBoolValue(dict, m_automaticBarPosition, OrthogonalBarAutomaticKey);
    }
    // The default passed here, true, is also what the loader assumes when the key is missing. The
    // two have to change together, and the same holds for the label flag below.
    setBoolValue(dict, m_allowConnectionsToBeMade, AllowToConnectKey, true);
    setBoolValue(dict, m_allowShapesToBecomeLabels, AllowLabelDropKey, true);
    return dict;
}

void LineGraphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    // The qualified call goes straight to this class's reader version, without virtual dispatch,
    // so an override in a subclass does not run from here.
    LineGraphic::loadPropertyListWithReader(KFDictionaryReader(dictionary), context);
}

void LineGraphic::loadPropertyListWithReader(const KFDictionaryReader& dict, KMImportContext* context)
{
    // The graphic's keys are loaded first, before lineType() below decides which of the optional
    // keys are read and before allowConnections() is asked for old documents.
    Graphic::loadPropertyListFromReader(dict, context);
    // Ends become the line's without being connected: their targets are found in the second pass.
    if (const QVariant* tail = dict.find(TailKey); tail && isArchivedEnd(*tail))
        m_tail = Connection::endFromArchive(*tail, context);
    if (const QVariant* head = dict.find(HeadKey); head && isArchivedEnd(*head))
        m_head = Connection::endFromArchive(*head, context);
    const QVariant* points = dict.find(PointsKey);
    m_points.loadListRepresentation(points ? *points : QVariant());
    // A line has two points at least; a damaged list gets its last point repeated.
    while (m_points.count() < 2)
        m_points.addPoint(m_points.pointAtIndex(m_points.count() - 1));
    const qint32 type = lineType();
    if (type == LineStyleElement::OrthogonalLine) {
        // A missing or non-finite position becomes -1. For other line types both bar members keep
        // the values they had.
        m_orthogonalBarPosition = finiteFloatFromValue(dict.value(OrthogonalBarPositionKey)).value_or(-1);
        m_automaticBarPosition = boolForKey(dict, OrthogonalBarAutomaticKey, true);
    }
    // Emptied for all line types, so that no offsets from an earlier load survive. The count is
    // not compared with the points here; the writer and knobUnderPoint make that comparison before
    // they use the offsets.
    m_relativeControlPoints.removeAllPoints();
    if (type == LineStyleElement::BezierLine && dict.value(ControlPointsKey).typeId() == QMetaType::QVariantList)
        m_relativeControlPoints.loadListRepresentation(dict.value(ControlPointsKey));
    // Each visible entry becomes a real label shape, kept in the line's own list because no layer
    // or group takes it during loading. Entries not marked visible are dropped.
    for (const QVariantList labels = arrayForKey(dict, OldLabelsKey); const QVariant& value : labels) {
        const QVariantMap entry = value.toMap();
        if (!isYesForKey(entry, OldLabelVisibleKey))
            continue;
        const Ref<SolidGraphic> label = createLabel(kOldLabelPosition);
        loadLabel(label.get(), entry, context);
        m_oldStyleLabels.append(label);
    }
    // A version 4 document takes the line's flag from the graphic's and leaves the label-drop flag
    // alone; a version 5 document reads both keys. Loading without a context counts as a new
    // document.
    if (context && context->loadingVersion() <= kLastVersionWithoutLineFlags) {
        m_allowConnectionsToBeMade = allowConnections();
    } else {
        m_allowConnectionsToBeMade = boolForKey(dict, AllowToConnectKey, true);
        m_allowShapesToBecomeLabels = boolForKey(dict, AllowLabelDropKey, true);
    }
    m_isValid = false;
}

void LineGraphic::loadLabel(SolidGraphic* label, const QVariantMap& entry, KMImportContext* context)
{
    // The entry's graphic keys (bounds, style...); the text position of a label is its own.
    label->Graphic::loadPropertyListRepresentation(entry, context);
    if (TextArea* text = label->textArea()) {
        // When "Label" holds a dictionary, that is the text's own data. Otherwise the text keys
        // are looked for in the entry itself.
        const QVariant own = entry.value(OldLabelTextKey);
        text->loadPropertyListRepresentation(own.typeId() == QMetaType::QVariantMap ? own.toMap() : entry, context);
    }
    // Zero, negative and non-finite widths are ignored. A label of 40 by 12 with a fixed width of
    // 80 becomes 80 by 12 with the same top left corner, and its text then wraps.
    if (const std::optional<float> width = finiteFloatForKey(entry, OldLabelFixedWidthKey); width && *width > 0) {
        const QRectF b = label->bounds();
        label->reallySetBounds(QRectF(b.topLeft(), QSizeF(*width, b.height())));
        label->setAutoWrap(true);
    }
    // Done after the text and any fixed width are in place, because both decide the size the text
    // needs.
    if (TextArea* text = label->textArea())
        text->resizeIfNeeded();
    KMLabelConnection* connection = label->labelConnection();
    if (const std::optional<float> position = finiteFloatForKey(entry, OldLabelPositionKey))
        connection->setPosition(*position);
    if (const std::optional<float> offset = finiteFloatForKey(entry, OldLabelOffsetKey))
        connection->setOffset(*offset);
    FillStyleElement* fill = label->style() ? label->style()->fillStyle() : nullptr;
    if (fill) {
        // A missing key means the fill is drawn. A colour that can't be read leaves the fill's
        // present colour.
        fill->setDraws(boolForKey(entry, OldLabelFilledKey, true));
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(entry.value(OldLabelColorKey)))
            fill->setColor(*color);
    }
    // Without the key the connection keeps the rotation it was created with; Unrotated is only the
    // fallback for reading a key that is there.
    if (entry.contains(OldLabelOrientationKey))
        connection->setRotationType(intForKey(entry, OldLabelOrientationKey, KMLabelConnection::Unrotated));
}

void LineGraphic::restoreFromArchiveWithContext(KMImportContext* context)
{
    Graphic::restoreFromArchiveWithContext(context);
    // The loop holds the addresses of the members, so that reset() clears m_head or m_tail itself
    // and not a copy. An end that reports it was restored ahead is neither restored nor connected
    // again.
    for (Ref<Connection>* end : {&m_head, &m_tail}) {
        if (!*end || (*end)->takeRestoredAhead())
            continue;
        (*end)->restoreFromArchiveWithContext(context);
        if ((*end)->target())
            (*end)->connect(this);
        else
            end->reset(); // the target is gone: the end stays free
    }
    m_isValid = false;
}

bool LineGraphic::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    // A null graphic or one that isn't a line fails the cast and is not similar, and neither is
    // anything when this line has no style.
    const auto* line = dynamic_cast<const LineGraphic*>(other);
    return line && style() && style()->isSimilarToStyle(line->style(), quint32(filterStyles));
}

void LineGraphic::addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const
{
    Graphic::addStyleToDictionary(filterMask, dictionary);
    if (!(filterMask & StyleFilterTextFonts))
        return;
    const QList<Graphic*> all = labels();
    // Searched from the last label to the first, and the first font data found wins: with three
    // labels of which only the first two have any, the second one's is taken. With none, the key
    // is left out.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const auto* label = dynamic_cast<const SolidGraphic*>(*it);
        if (const std::optional<QByteArray> fonts = label ? label->fontStyleData() : std::nullopt) {
            dictionary.insert(FontStyleKey, *fonts);
            return;
        }
    }
}

bool LineGraphic::canApplyStyle(const QVariantMap& styleDictionary) const
{
    if (isLocked())
        return false;
    // Font data alone is enough, even when the graphic's part refuses the dictionary, because
    // applyStyle passes it to the labels.
    return Graphic::canApplyStyle(styleDictionary) || styleDictionary.contains(FontStyleKey);
}

void LineGraphic::applyStyle(const QVariantMap& styleDictionary)
{
    if (isLocked())
        return;
    Graphic::applyStyle(styleDictionary);
    const QVariant fontStyle = styleDictionary.value(FontStyleKey);
    if (fontStyle.typeId() != QMetaType::QByteArray)
        return;
    // One reader for both forms, shared with the labels: the plain dictionaries, and the older
    // archive through the restricted reader only.
    const QVariantList paragraphs = FontStyleData::attributesFromData(fontStyle.toByteArray());
    // Data that yields no paragraphs changes neither the default font nor the labels.
    if (paragraphs.isEmpty())
        return;
    // Only the first paragraph's attributes reach the line's defaults, from which
    // createLabelAtPoint takes the font of later labels. The existing labels get the whole data.
    FontStyleData::addToDefaultFontInfo(paragraphs.first().toMap(), defaultFontInfo(), false);
    for (Graphic* label : labels())
        label->applyStyle({{FontStyleKey, fontStyle}});
    didChange(GraphicChangedAll);
}

float LineGraphic::layoutWeight() const
{
    const LineStyleElement* element = lineElementForReading();
    if (!element)
        return 1;
    // A non-zero pattern halves the weight: a width of 3 counts as 1.5. A line without a line
    // element weighs 1.
    return element->linePattern() != 0 ? element->lineWidth() / 2 : element->lineWidth();
}
