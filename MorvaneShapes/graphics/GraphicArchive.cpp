// The base keys every graphic writes and reads, and the factory that makes a graphic of the
// archived class. Reading never stops on one bad graphic: problems become non-fatal errors of
// the context and the caller skips a null graphic.
#include "graphics/Graphic.h"

#include "archiving/DuplicationContext.h"
#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "archiving/KeptGraphicArchive.h"
#include "archiving/NonFatalErrors.h"
#include "graphics/GraphicClassRegistry.h"
#include "graphics/Link.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"
#include "Foundation/AttributedString.h"
#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QDebug>

#include <limits>
#include <stdexcept>

namespace {

const QString ClassKey = QStringLiteral("Class");
const QString GraphicIDKey = QStringLiteral("ID");
const QString NotesKey = QStringLiteral("Notes");
const QString UserInfoKey = QStringLiteral("UserInfo");
const QString IsLockedKey = QStringLiteral("IsLocked");
const QString GridCenterKey = QStringLiteral("GridCenter");
const QString AllowConnectionsKey = QStringLiteral("AllowConnections");
const QString StyleKey = QStringLiteral("Style");
const QString PreferredLengthKey = QStringLiteral("PreferredLength");
const QString BoundsKey = QStringLiteral("Bounds");
const QString RotationKey = QStringLiteral("Rotation");
const QString LinkKey = QStringLiteral("Link");
const QString FontInfoKey = QStringLiteral("FontInfo");

constexpr int kExceptionLoadingErrorCode = 1;
constexpr int kUnreadableGraphicErrorCode = 4;

// An archived identifier that an int32 cannot hold names no graphic.
std::optional<qint32> archivedID(const QVariant& value)
{
    const std::optional<qint64> id = integerFromValue(value);
    if (!id || *id < std::numeric_limits<qint32>::min() || *id > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*id);
}

QString archivedClassName(const KFDictionaryReader& dictionary)
{
    QString name = stringForKey(dictionary, ClassKey);
    if (name == QLatin1String("ShapedGraphic") && boolForKey(dictionary, QStringLiteral("isConnectedShape"), false))
        name = QStringLiteral("ConnectedGraphic");
    else if (name == QLatin1String("Group") && boolForKey(dictionary, QStringLiteral("isSubgraph"), false))
        name = QStringLiteral("Subgraph");
    if (name == QLatin1String("PolygonGraphic"))
        name = QStringLiteral("ShapedGraphic");
    return name;
}

} // namespace

QVariantMap Graphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dict;
    dict.insert(ClassKey, archiveClassName());
    dict.insert(GraphicIDKey, qint64(m_uniqueID));
    if (m_notes && m_notes->length() > 0) {
        const QByteArray rtf = RTFFromRange(*m_notes, NSMakeRange(0, m_notes->length()));
        dict.insert(NotesKey, QString::fromUtf8(rtf));
    }
    if (!m_userData.isEmpty())
        dict.insert(UserInfoKey, m_userData);
    if (m_flags.isLocked)
        dict.insert(IsLockedKey, QStringLiteral("YES"));
    if (!gridEdges())
        dict.insert(GridCenterKey, QStringLiteral("YES"));
    if (!allowConnections())
        dict.insert(AllowConnectionsKey, QStringLiteral("NO"));
    if (const MorvaneStyle* ownStyle = style()) {
        const QVariantMap style = ownStyle->propertyListRepresentation(context, defaultStyle());
        if (!style.isEmpty())
            dict.insert(StyleKey, style);
    }
    if (m_lineLength.isValid() && !m_lineLength.isNull())
        dict.insert(PreferredLengthKey, m_lineLength);
    if (!isBoundsComputed())
        dict.insert(BoundsKey, stringFromRect(m_bounds));
    if (m_rotation != 0)
        dict.insert(RotationKey, double(m_rotation));
    if (m_link)
        dict.insert(LinkKey, m_link->propertyListRepresentation(context));
    if (!m_defaultFontInfo.isEmpty())
        dict.insert(FontInfoKey, m_defaultFontInfo);
    return dict;
}

QVariantMap Graphic::keptPropertyListRepresentation(KMExportContext* context)
{
    const auto stamp = [this] {
        return KeptGraphicArchive::Stamp{m_uniqueID, m_offsetChangeCount, m_shadowOffsetChangeCount, m_drawingChangeCount,
                                         m_shadowChangeCount, m_pathChangeCount};
    };
    if (m_keptArchive && context && m_keptArchive->stillHolds(stamp(), *context))
        return m_keptArchive->archive();
    m_keptArchive.reset();
    if (!context)
        return propertyListRepresentation(context);
    KeptGraphicArchive::Recorder recorder(*context);
    QVariantMap archive = propertyListRepresentation(&recorder);
    // Taken after the archive: working out what it holds may count as a change.
    m_keptArchive = recorder.keep(stamp(), archive);
    return archive;
}

void Graphic::forgetKeptArchive()
{
    for (Graphic* graphic = this; graphic; graphic = graphic->group())
        graphic->m_keptArchive.reset();
}

void Graphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    loadPropertyListFromReader(KFDictionaryReader(dictionary), context);
}

void Graphic::loadPropertyListFromReader(const KFDictionaryReader& dict, KMImportContext* context)
{
    forgetKeptArchive(); // what is read here is not announced as a change
    if (const QString* notes = stringInPlaceForKey(dict, NotesKey); notes && !notes->isEmpty())
        if (std::optional<AttributedString> text = attributedStringFromRTF(notes->toUtf8()))
            setNotes(*text);
    if (dict.contains(AllowConnectionsKey))
        setAllowConnections(boolForKey(dict, AllowConnectionsKey, true));
    if (dict.contains(IsLockedKey))
        setIsLocked(boolForKey(dict, IsLockedKey, false));
    if (dict.contains(GridCenterKey))
        setGridEdges(!boolForKey(dict, GridCenterKey, false));
    if (const QVariant* styleEntry = dict.find(StyleKey)) {
        // An archived style that says only what the default says leaves a default still to be
        // made unmade. Documents of earlier versions read it in full: elements supply settings
        // their keys did not hold then. Read in place; a value of another type reads as empty.
        const QVariantMap empty;
        const QVariantMap& archived = styleEntry->typeId() == QMetaType::QVariantMap
                                          ? *static_cast<const QVariantMap*>(styleEntry->constData())
                                          : empty;
        const MorvaneStyle* unmade = hasOwnStyle() ? nullptr : defaultStyle();
        const bool current = !context || context->loadingVersion() >= KMImportContext::kCurrentLoadingVersion;
        if (!unmade || !current || !unmade->readingLeavesUnchanged(archived))
            if (MorvaneStyle* style = this->style()) {
                // A copy made in the program names shared objects by themselves, so the same
                // archive read from the same look makes the same settings: the copies of one
                // graphic (a table's new rows) read it once and share the look.
                if (dynamic_cast<DuplicationContext*>(context))
                    style->readOnce(archived, [style, &archived, context] {
                        style->loadPropertyListRepresentation(archived, context);
                    });
                else
                    style->loadPropertyListRepresentation(archived, context);
            }
    }
    // A stored length or rotation counts only where it is finite and a float can hold it; a
    // damaged length reads as 0.
    constexpr double kLargestFloat = std::numeric_limits<float>::max();
    if (realForKey(dict, PreferredLengthKey))
        setLineLength(double(float(finiteRealForKey(dict, PreferredLengthKey, kLargestFloat).value_or(0))));
    if (const QVariant* archived = dict.find(GraphicIDKey)) {
        const std::optional<qint32> id = archivedID(*archived);
        storeUniqueID(id.value_or(0));
        if (id && context) {
            if (context->replaceGraphicForID(this, qint64(*id))) {
                context->nonFatalError(NonFatalErrors::error(
                    kUnreadableGraphicErrorCode,
                    QStringLiteral("More than one graphic in the saved document has an ID=%@. Changing the id of one of them."),
                    {QString::number(*id)}));
                // The canvas issues a new identifier when the graphic is put on it.
                storeUniqueID(0);
            }
        }
    }
    if (const std::optional<double> rotation = finiteRealForKey(dict, RotationKey, kLargestFloat))
        m_rotation = float(*rotation);
    // Read in place, as every graphic's bounds are.
    if (const QString* bounds = stringInPlaceForKey(dict, BoundsKey); bounds && !bounds->isNull())
        reallySetBounds(rectFromString(*bounds));
    if (dict.contains(LinkKey))
        m_link = Link::linkWithPropertyList(dictionaryForKey(dict, LinkKey), context);
    if (dict.contains(UserInfoKey))
        setUserData(dict.value(UserInfoKey));
    const QVariantMap fontInfo = dictionaryForKey(dict, FontInfoKey);
    for (auto it = fontInfo.cbegin(); it != fontInfo.cend(); ++it)
        m_defaultFontInfo.insert(it.key(), it.value());
    // The wait ends once the base keys are read, the bounds among them: a solid graphic places its
    // text once, after this, rather than again for every key read here.
    m_flags.awaitingArchive = false;
    invalidateDrawingBounds();
}

void Graphic::loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context)
{
    loadPropertyListRepresentation(dictionary.map(), context);
}

Ref<Graphic> Graphic::graphicWithPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    return graphicWithPropertyListReader(KFDictionaryReader(dictionary), context);
}

Ref<Graphic> Graphic::graphicWithPropertyListReader(const KFDictionaryReader& dictionary, KMImportContext* context)
{
    const QString name = archivedClassName(dictionary);
    if (name == QLatin1String("MultiTextGraphic")) {
        const QVariantMap converted = GraphicClassRegistry::shared().convertMultiText(dictionary.map());
        const KFDictionaryReader reader(converted);
        return graphicOfArchivedClass(archivedClassName(reader), reader, context);
    }
    return graphicOfArchivedClass(name, dictionary, context);
}

Ref<Graphic> Graphic::graphicOfArchivedClass(const QString& name, const KFDictionaryReader& dictionary,
                                             KMImportContext* context)
{
    Ref<Graphic> graphic = GraphicClassRegistry::shared().makeGraphic(name);
    if (!graphic) {
        const QString shown = name.isNull() ? QStringLiteral("(null)") : name;
        qWarning().noquote() << QStringLiteral("Unknown graphic type %1").arg(shown);
        if (context)
            context->nonFatalError(NonFatalErrors::error(kUnreadableGraphicErrorCode,
                                                         QStringLiteral("Unknown graphic type %@"), {shown}));
        return {};
    }
    try {
        graphic->disallowNotifications();
        graphic->loadPropertyListWithReader(dictionary, context);
        graphic->allowNotifications();
    } catch (const std::exception& exception) {
        if (context)
            context->nonFatalError(NonFatalErrors::error(kExceptionLoadingErrorCode,
                                                         QStringLiteral("Exception loading %@: %@"),
                                                         {name, QString::fromUtf8(exception.what())}));
        return {};
    }
    return graphic;
}

void Graphic::restoreArchivedJump(const QList<Ref<KMModel>>& models)
{
    if (!m_link)
        return;
    if (DocumentJump* jump = m_link->documentJump())
        jump->restoreArchivedJump(models);
}

void Graphic::restoreArchivedLayerActionLink(KMImportContext* context)
{
    if (!m_link)
        return;
    if (LayersActionLink* layers = m_link->layersActionLink())
        layers->restoreArchivedLayerActionLink(context);
}
