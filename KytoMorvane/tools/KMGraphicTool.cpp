/*
 * Keeps a creation tool's list of styles as prototype graphics, stores them in the preferences
 * with their pictures in a folder, and builds the style menu. Slot 0 is the working style and the
 * later slots are the favourites; m_selectedPrototypeIndex picks one, and m_graphics holds it for
 * drawing and inspection. loadTool and writePrototypesArray are the two halves of storage and must
 * agree on file names and archive form. Menu choices end in popupSelectionMade, which changes the
 * selection, stores it and announces it.
 */
#include "tools/KMGraphicTool.h"

#include "tools/KMCanvasStyleItems.h"
#include "tools/KMToolbarImage.h"
#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "archiving/DuplicationContext.h"
#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "shapes/ShapeHost.h"
#include "styles/MorvaneStyle.h"

#include "tools/KMModeController.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "document/KMLayer.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

namespace {
// 256 shifted left by 20 is 268435456 bytes. loadTool does not read a larger file, and its
// reference then has no picture data.
constexpr qint64 kMaxPictureFileBytes = qint64(256) << 20; // a favourite's picture, at most
const QString kPictureTIFFExtension = QStringLiteral("tiff");
// Where a graphic's archive holds its identifier.
const QString kPrototypeIDKey = QStringLiteral("ID");

// A stored prototype's archive with an identifier of its own: its place in the list, from 1.
QVariantMap withPrototypeIDAt(QVariantMap archive, qsizetype index)
{
    // The first prototype, at index 0, gets identifier 1, so 0 is not handed out.
    archive.insert(kPrototypeIDKey, qint64(index) + 1);
    return archive;
}


// $XDG_DATA_HOME, or ~/.local/share when the variable is unset or not absolute.
QString favoriteStylesDataHome()
{
    const QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!base.isEmpty() && QDir::isAbsolutePath(base))
        return base;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The picture's image fill reference, when the prototype shows one.
ImageReference* prototypeImageReference(const Graphic* prototype)
{
    // Null for a graphic that is not solid or has no image fill, so callers need no check of their
    // own beforehand.
    const auto* solid = dynamic_cast<const SolidGraphic*>(prototype);
    return solid && solid->imageFill() ? solid->imageFill()->imageReference() : nullptr;
}
} // namespace

KMGraphicTool::KMGraphicTool() : m_canvasStyleItems(std::make_unique<KMCanvasStyleItems>())
{
    // Listens to every sender, because the prototypes are loaded without a canvas that could be
    // named here; graphicsChanged picks out the selected one.
    NotificationCenter::defaultCenter().addObserver(this, GraphicsDidChangeNotification, nullptr,
                                                    [this](const Notification& note) { graphicsChanged(note); });
}

KMGraphicTool::~KMGraphicTool()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Loading waits until the object is complete: label(), which the preference keys and the picture
// folder are built from, is virtual, and during construction a derived tool's override would not
// be reached.
void KMGraphicTool::toolWasMade()
{
    loadTool();
}

// Copies by writing the graphic's archive and reading it back through the same context. The
// archive is taken in the source's model before the context is turned to no model, so the copy
// belongs to no canvas. A copy of a locked graphic is unlocked. Null for a null graphic or a
// failed import.
Ref<Graphic> KMGraphicTool::loadPrototypeFromGraphic(Graphic* graphic) const
{
    if (!graphic)
        return {};
    Ref<DuplicationContext> context = makeRef<DuplicationContext>(graphic->model());
    const QVariantMap archive = graphic->propertyListRepresentation(context.get());
    context->beginImportForModel(nullptr);
    Ref<Graphic> prototype = loadPrototypeUsingPropertyList(archive, context.get());
    if (prototype)
        prototype->setIsLocked(false);
    return prototype;
}

QString KMGraphicTool::descriptionForPrototype(const Graphic* prototype) const
{
    const MorvaneStyle* style = prototype ? prototype->style() : nullptr;
    return style ? style->shortHumanReadableDescription() : QString();
}

// Built from the untranslated label, as are the prototypes' key and the picture folder, so stored
// styles are found again whatever language the program runs in.
QString KMGraphicTool::selectionKeyInDefaults() const
{
    return QStringLiteral("MorvanePro Tool %1 Selection").arg(label());
}

QString KMGraphicTool::prototypesKeyInDefaults() const
{
    return QStringLiteral("MorvanePro Tool %1 Prototypes").arg(label());
}

QString KMGraphicTool::pictureFolder() const
{
    return favoriteStylesDataHome() + QStringLiteral("/Morvane/Favorite Styles/") + label();
}

// The extension becomes part of a file path, so an empty one or one with a dot or slash is
// refused. loadTool's name pattern accepts the same letters and digits.
bool KMGraphicTool::isSafePictureExtension(const QString& extension)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9]+$"));
    return safe.match(extension).hasMatch();
}

namespace {
// Whether a picture is stored as its original bytes (else as TIFF).
bool hasStorableOriginal(const ImageReference& reference, bool (*safe)(const QString&))
{
    // Writing and deleting both ask this, so both arrive at the same extension for a reference.
    return !reference.originalData().isEmpty() && safe(reference.originalExtension());
}
} // namespace

void KMGraphicTool::loadTool()
{
    // Negative values become 0 before the cast, since -1 would turn into 4294967295. The upper
    // limit has to wait until the list is loaded.
    m_selectedPrototypeIndex = quint32(std::max<qint64>(toolPreferences().integerForKey(selectionKeyInDefaults()), 0));
    m_prototypes.clear();
    // The context must know the pictures by their identifiers before the prototypes are read
    // through it, hence the folder comes first.
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();

    // Pictures are "<ID>.<extension>"; anything else in the folder is not ours.
    static const QRegularExpression pictureName(QStringLiteral("^(\\d{1,9})\\.([A-Za-z0-9]+)$"));
    const QDir folder(pictureFolder());
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = pictureName.match(name);
        if (!match.hasMatch())
            continue;
        // The pattern lets through nine digits at most, and 999999999 still fits a qint32.
        const qint32 uniqueID = match.captured(1).toInt();
        bool known = false;
        // The references outlive a reload by resetDefaults, so a known identifier reuses its
        // object and the file is not read again. With both 3.png and 3.tiff in the folder, the
        // first by name is taken.
        for (const Ref<ImageReference>& reference : std::as_const(m_prototypeImageReferences)) {
            if (reference->uniqueID() == uniqueID) {
                context->setImageReference(reference.get(), qint64(uniqueID));
                known = true;
                break;
            }
        }
        if (known)
            continue;
        QByteArray data;
        QFile file(folder.filePath(name));
        if (file.size() <= kMaxPictureFileBytes && file.open(QIODevice::ReadOnly))
            data = file.readAll();
        const QString extension = match.captured(2);
        Ref<Image> image = data.isEmpty() ? Ref<Image>() : Image::imageWithData(data, extension);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        if (!data.isEmpty())
            reference->setOriginalData(data, extension, image);
        // Registered even when the file could not be read or decoded, so that its identifier still
        // leads to a reference.
        reference->setUniqueID(uniqueID);
        m_prototypeImageReferences.append(reference);
        context->setImageReference(reference.get(), qint64(uniqueID));
    }

    // Stored prototypes keep only what differs from the factory prototype.
    const Ref<Graphic> factory = defaultPrototype();
    const QVariantMap factoryArchive = factory ? archiveOfPrototype(factory.get()) : QVariantMap();
    for (const QVariant& entry : toolPreferences().arrayForKey(prototypesKeyInDefaults())) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        // Undoes the saving done by writePrototypesArray: the factory's values come first and the
        // stored ones replace them. An entry that stores a single differing key gets its other
        // values from the factory.
        QVariantMap archive = factoryArchive;
        const QVariantMap stored = entry.toMap();
        for (auto value = stored.cbegin(); value != stored.cend(); ++value)
            archive.insert(value.key(), value.value());
        // A prototype is no one's to refer to and its copies take their identifiers from their
        // canvas: the stored one is not read (earlier lists stored 0 for all of them).
        archive.remove(kPrototypeIDKey);
        if (Ref<Graphic> prototype = loadPrototypeUsingPropertyList(archive, context.get())) {
            prototype->setIsLocked(false);
            m_prototypes.append(prototype);
        }
    }
    if (m_prototypes.isEmpty()) {
        qWarning("Internal error: we don't have any prototypes for tool %s", qUtf8Printable(localizedLabel()));
        // The tool still draws: with its factory style, made as a stored one would be.
        QVariantMap archive = factoryArchive;
        archive.remove(kPrototypeIDKey);
        if (Ref<Graphic> fallback = factory ? loadPrototypeUsingPropertyList(archive, context.get()) : Ref<Graphic>()) {
            fallback->setIsLocked(false);
            m_prototypes.append(fallback);
        }
    }
    // The empty list needs its own branch, because size minus 1 would wrap to 4294967295.
    // Otherwise a stored index of 7 with three prototypes becomes 2.
    if (m_prototypes.isEmpty())
        m_selectedPrototypeIndex = 0;
    else
        m_selectedPrototypeIndex = std::min(m_selectedPrototypeIndex, quint32(m_prototypes.size() - 1));
    resetGraphicsToSelectedPrototypeIndex();
    for (const KMError& error : context->errors())
        qWarning("%s %s: %s", qUtf8Printable(label() + QStringLiteral(" tool")), "loadTool",
                 qUtf8Printable(error.localizedDescription()));
}

QList<Graphic*> KMGraphicTool::graphics() const
{
    QList<Graphic*> list;
    for (const Ref<Graphic>& graphic : m_graphics)
        list.append(graphic.get());
    return list;
}

// Has to follow each change of the index or of the selected slot, since prototype() reads
// m_graphics and not the list. An index outside the list leaves m_graphics empty, and prototype()
// then answers null.
void KMGraphicTool::resetGraphicsToSelectedPrototypeIndex()
{
    m_graphics.clear();
    if (m_selectedPrototypeIndex < quint32(m_prototypes.size()))
        m_graphics.append(m_prototypes[qsizetype(m_selectedPrototypeIndex)]);
}

QList<Graphic*> KMGraphicTool::uniqueGraphicsUnrepresentedByFavorites(const QList<Graphic*>& graphics) const
{
    // Slot 0 is left out: it is the working style, and a style that exists there alone can still
    // be added as a favourite.
    QList<Graphic*> working;
    for (qsizetype i = 1; i < m_prototypes.size(); ++i)
        working.append(m_prototypes[i].get());
    QList<Graphic*> result;
    for (Graphic* graphic : graphics) {
        if (!styleOfGraphicIsRepresentedByGraphics(graphic, working)) {
            result.append(graphic);
            // An accepted graphic joins the comparison, so of two similar graphics in the same
            // selection just the first is returned.
            working.append(graphic);
        }
    }
    return result;
}

bool KMGraphicTool::styleOfGraphicIsRepresentedByGraphics(const Graphic* graphic, const QList<Graphic*>& graphics) const
{
    for (const Graphic* other : graphics)
        if (other->isSimilarToGraphic(graphic, qint32(favoriteStyleMask())))
            return true;
    return false;
}

void KMGraphicTool::resetStyle()
{
    UserDefaults& defaults = toolPreferences().userDefaults();
    // Both keys must be gone before resetDefaults, which reads them again through loadTool;
    // otherwise the old list would come straight back.
    defaults.removeObject(prototypesKeyInDefaults());
    defaults.removeObject(selectionKeyInDefaults());
    toolPreferences().autoSynchronize();
    resetDefaults();
    NotificationCenter::defaultCenter().post(ToolPreferencesDidChangeNotification, this);
}

QList<Graphic*> KMGraphicTool::inspectableGraphics() const
{
    return isInspecting() ? graphics() : QList<Graphic*>();
}

Graphic* KMGraphicTool::prototype() const
{
    return m_graphics.isEmpty() ? nullptr : m_graphics.first().get();
}

void KMGraphicTool::resetDefaults()
{
    m_imageIsNoLongerValid = true;
    loadTool();
}

QImage KMGraphicTool::image()
{
    // A null image does not count as cached and is drawn again at the next request.
    if (!m_imageIsNoLongerValid && !m_image.isNull())
        return m_image;
    m_image = toolbarImageOfGraphic(prototype());
    m_imageIsNoLongerValid = false;
    return m_image;
}

Cursor KMGraphicTool::cursorForGraphicView(GraphicView*)
{
    if (const auto* host = dynamic_cast<const ShapeHost*>(prototype()))
        return host->creationCursor();
    return Cursor::crosshairCursor();
}

QVariantMap KMGraphicTool::archiveOfPrototype(const Graphic* prototype) const
{
    Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    return prototype->propertyListRepresentation(context.get());
}

void KMGraphicTool::graphicsChanged(const Notification& notification)
{
    if (m_prototypes.isEmpty())
        return;
    Graphic* selected = prototype();
    if (!selected)
        return;
    // The notification names either one graphic or a set of them, so both forms are looked at.
    if (graphicFromUserInfo(notification.userInfo) == selected
        || graphicsFromUserInfo(notification.userInfo).contains(selected))
        graphicChanged(selected);
}

void KMGraphicTool::graphicChanged(Graphic* prototype)
{
    if (!prototype)
        return;
    QVariantList stored = toolPreferences().arrayForKey(prototypesKeyInDefaults());
    const qsizetype index = qsizetype(m_selectedPrototypeIndex);
    if (index < stored.size()) {
        // Stores the whole archive rather than the difference from the factory. loadTool reads
        // both forms, because laying a whole archive over the factory's gives the same values.
        stored[index] = withPrototypeIDAt(archiveOfPrototype(prototype), index);
        toolPreferences().setObject(stored, prototypesKeyInDefaults());
        toolPreferences().autoSynchronize();
    } else {
        // The stored list does not match the tool's: store the tool's list whole.
        writePrototypesArray();
    }
    prototypesChanged();
}

void KMGraphicTool::prototypesChanged()
{
    m_imageIsNoLongerValid = true;
    NotificationCenter::defaultCenter().post(ToolPreferencesDidChangeNotification, this);
}

bool KMGraphicTool::allowsRemoveStyle() const
{
    // Slot 0 cannot be removed, and the size test leaves a style to fall back on.
    return m_prototypes.size() >= 2 && m_selectedPrototypeIndex != 0
        && m_selectedPrototypeIndex < quint32(m_prototypes.size());
}

void KMGraphicTool::duplicateStyle()
{
    newStyleUsingGraphic(prototype());
}

void KMGraphicTool::newStyleUsingGraphic(Graphic* graphic)
{
    Ref<Graphic> copy = loadPrototypeFromGraphic(graphic);
    if (!copy)
        return;
    // Appended before popupSelectionMade looks for it: a graphic missing from the list would
    // replace slot 0 instead. With three prototypes the copy is found and selected at index 3.
    m_prototypes.append(copy);
    writePrototypesArray();
    popupSelectionMade(copy.get(), false);
}

void KMGraphicTool::removeStyle()
{
    if (!allowsRemoveStyle())
        return;
    m_prototypes.removeAt(qsizetype(m_selectedPrototypeIndex));
    // m_graphics still holds the removed prototype here, so the new choice differs from
    // prototype() and is carried out. The first favourite left is selected; with none left, null
    // leads to slot 0.
    popupSelectionMade(m_prototypes.size() >= 2 ? m_prototypes[1].get() : nullptr, false);
    writePrototypesArray();
}

void KMGraphicTool::addGraphicsToFavoriteStyles(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> unrepresented = uniqueGraphicsUnrepresentedByFavorites(graphics);
    if (unrepresented.isEmpty())
        return;
    // Copies are stored, not the canvas graphics themselves, so later edits on the canvas leave
    // the favourites alone. A graphic that cannot be copied is skipped.
    for (Graphic* graphic : unrepresented)
        if (Ref<Graphic> copy = loadPrototypeFromGraphic(graphic))
            m_prototypes.append(copy);
    writePrototypesArray();
    popupSelectionMade(m_prototypes.last().get(), false);
}

bool KMGraphicTool::canApplyStyle(const QVariantMap& style) const
{
    const Graphic* selected = prototype();
    return selected && selected->canApplyStyle(style);
}

void KMGraphicTool::applyStyle(const QVariantMap& style)
{
    Graphic* selected = prototype();
    if (!selected)
        return;
    selected->applyStyle(style);
    writePrototypesArray();
    prototypesChanged();
}

bool KMGraphicTool::graphicAppliesToTool(const Graphic* graphic) const
{
    const Graphic* selected = prototype();
    // Compares the exact classes: a graphic of a class derived from the prototype's does not
    // apply.
    return graphic && selected && typeid(*graphic) == typeid(*selected);
}

bool KMGraphicTool::graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const
{
    return graphic && prototype && graphic->hasEquivalentPrototypeAsGraphic(prototype);
}

void KMGraphicTool::storeSelectionIndex()
{
    toolPreferences().setInteger(qint64(m_selectedPrototypeIndex), selectionKeyInDefaults());
}

void KMGraphicTool::popupSelectionMade(Graphic* chosen, bool optionHeld)
{
    // Choosing the current style again changes and announces nothing; with Option held it just
    // opens the inspector.
    if (chosen && chosen == prototype()) {
        if (optionHeld)
            inspectStyle();
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_prototypes.size(); ++i)
        if (m_prototypes[i].get() == chosen)
            index = i;
    if (index >= 0) {
        m_selectedPrototypeIndex = quint32(index);
    } else {
        // A graphic outside the list, such as a canvas style, takes the place of the working style
        // in slot 0, and the favourites stay as they are. Null selects slot 0 without replacing
        // it.
        m_selectedPrototypeIndex = 0;
        if (chosen && !m_prototypes.isEmpty()) {
            m_prototypes[0] = Ref<Graphic>(chosen);
            writePrototypesArray();
        }
    }
    storeSelectionIndex();
    // Follows the new index and slot, and comes before inspection and the notification, which
    // should find the new style in place.
    resetGraphicsToSelectedPrototypeIndex();
    m_imageIsNoLongerValid = true;
    if (optionHeld)
        inspectStyle();
    NotificationCenter::defaultCenter().post(ToolPreferencesDidChangeNotification, this);
}

bool KMGraphicTool::writePrototypesArray()
{
    // Starts with every picture the tool owns and strikes out those a prototype still shows; what
    // remains at the end has its file deleted.
    QSet<ImageReference*> unused;
    for (const Ref<ImageReference>& reference : std::as_const(m_prototypeImageReferences))
        unused.insert(reference.get());
    QList<Ref<ImageReference>> added;
    qint32 highestID = 0;
    for (const Ref<Graphic>& prototype : std::as_const(m_prototypes)) {
        ImageReference* reference = prototypeImageReference(prototype.get());
        if (!reference)
            continue;
        unused.remove(reference);
        bool stored = false;
        // Ownership goes by object and not by identifier, since a reference from a canvas may
        // carry the same number as one of the tool's.
        for (const Ref<ImageReference>& own : std::as_const(m_prototypeImageReferences))
            stored = stored || own.get() == reference;
        if (stored) {
            highestID = std::max(highestID, reference->uniqueID());
            continue;
        }
        // A picture from a canvas or a copy: the tool keeps its own reference to it.
        Ref<ImageReference> own = makeRef<ImageReference>();
        own->setOriginalData(reference->originalData(), reference->originalExtension(), reference->image());
        // The prototype is switched to the tool's own reference, so numbering it below does not
        // touch the one the canvas uses.
        static_cast<SolidGraphic*>(prototype.get())->imageFill()->setImageReference(own);
        added.append(own);
    }

    const QString folder = pictureFolder();
    if (!added.isEmpty()) {
        const QFileInfo info(folder);
        // A file where the folder should be is the user's: it is left alone and nothing is
        // written.
        if (!info.isDir() && !(!info.exists() && QDir().mkpath(folder))) {
            qWarning("%s: error creating %s -- %s", "writePrototypesArray", qUtf8Printable(folder),
                     info.exists() ? "a file is in the way" : "the folder could not be made");
            return false;
        }
        // Numbers go on from the highest one still in use: with 2 and 5 kept, the first new
        // picture gets 6. The list is walked from its end, so the last one added gets the lowest
        // new number.
        for (auto reference = added.crbegin(); reference != added.crend(); ++reference) {
            (*reference)->setUniqueID(++highestID);
            QString extension = (*reference)->originalExtension();
            QByteArray bytes = (*reference)->originalData();
            // Without original bytes, or with an extension that loadTool would not match, the
            // picture is stored as TIFF under an extension that it does.
            if (!hasStorableOriginal(**reference, &KMGraphicTool::isSafePictureExtension)) {
                extension = kPictureTIFFExtension;
                const Ref<Image> image = (*reference)->image();
                bytes = image ? image->TIFFRepresentation() : QByteArray();
            }
            const QString path = folder + QStringLiteral("/%1.%2").arg(highestID).arg(extension);
            KMError error;
            if (!PropertyList::writeFileAtomically(path, bytes, &error))
                qWarning("%s: error writing %s -- %s", "writePrototypesArray", qUtf8Printable(path),
                         qUtf8Printable(error.localizedDescription()));
            m_prototypeImageReferences.append(*reference);
        }
    }
    for (ImageReference* reference : std::as_const(unused)) {
        // The name is worked out before the list entry is removed, because that may release the
        // last hold on the reference. The rule for the extension is the one used in writing, so
        // the name fits the file.
        const QString extension = hasStorableOriginal(*reference, &KMGraphicTool::isSafePictureExtension)
            ? reference->originalExtension()
            : kPictureTIFFExtension;
        QFile::remove(folder + QStringLiteral("/%1.%2").arg(reference->uniqueID()).arg(extension));
        for (qsizetype i = 0; i < m_prototypeImageReferences.size(); ++i) {
            if (m_prototypeImageReferences[i].get() == reference) {
                m_prototypeImageReferences.removeAt(i);
                break;
            }
        }
    }

    const Ref<Graphic> factory = defaultPrototype();
    Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    const QVariantMap factoryArchive = factory ? factory->propertyListRepresentation(context.get()) : QVariantMap();
    QVariantList archives;
    for (const Ref<Graphic>& prototype : std::as_const(m_prototypes)) {
        // Comes after the pictures have been numbered, as loadTool finds them by number. Factory
        // and prototypes are archived through one context, and a value equal to the factory's is
        // dropped: a prototype differing in one value keeps that value alone.
        QVariantMap archive = prototype->propertyListRepresentation(context.get());
        for (auto value = factoryArchive.cbegin(); value != factoryArchive.cend(); ++value)
            if (archive.contains(value.key()) && archive.value(value.key()) == value.value())
                archive.remove(value.key());
        // The identifier is added after the comparison, so it is present even if the factory's
        // archive holds the same one.
        archives.append(withPrototypeIDAt(archive, archives.size()));
    }
    toolPreferences().setObject(archives, prototypesKeyInDefaults());
    toolPreferences().autoSynchronize();
    return true;
}

namespace {
// One hook serves all tools. As a function's static it is made on first use, so it can be set from
// other code at start-up whatever the order of initialisation. It stays empty until set.
KMGraphicTool::MainWindowSelectionHook& mainWindowSelectionHook()
{
    static KMGraphicTool::MainWindowSelectionHook hook;
    return hook;
}

bool optionKeyHeld()
{
    // Asks for the state of the keys at this moment, not the one that came with the last event
    // handled, which may date from before the menu opened.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
} // namespace

void KMGraphicTool::setMainWindowSelectionHook(MainWindowSelectionHook hook)
{
    mainWindowSelectionHook() = std::move(hook);
}

QList<Graphic*> KMGraphicTool::selectedGraphicsCorrespondingToTool() const
{
    // While the tool is inspected, its own prototype stands for the selection. Otherwise the main
    // window's selection is used, narrowed to graphics the mode controller assigns to this very
    // tool.
    if (isInspecting())
        return inspectableGraphics();
    const MainWindowSelectionHook& hook = mainWindowSelectionHook();
    const std::optional<MainWindowSelection> selection = hook ? hook() : std::nullopt;
    if (!selection || !selection->modeController)
        return {};
    QList<Graphic*> graphics;
    for (Graphic* graphic : selection->selectedGraphics)
        if (selection->modeController->toolForGraphic(graphic) == this)
            graphics.append(graphic);
    return graphics;
}

bool KMGraphicTool::allowsAddCurrentSelectionToFavoriteStyles() const
{
    return !uniqueGraphicsUnrepresentedByFavorites(selectedGraphicsCorrespondingToTool()).isEmpty();
}

void KMGraphicTool::addCurrentSelectionToFavoriteStyles()
{
    addGraphicsToFavoriteStyles(selectedGraphicsCorrespondingToTool());
}

QAction* KMGraphicTool::makeStyleItem(Graphic* prototype, QObject* owner, bool checked)
{
    auto* item = new QAction(prototype ? descriptionForPrototype(prototype) : QString(), owner);
    item->setIcon(QIcon(QPixmap::fromImage(toolbarImageOfGraphic(prototype))));
    // Just the selected style's item can show a check mark; the others are not checkable, so a
    // click does not tick them.
    item->setCheckable(checked);
    item->setChecked(checked);
    return item;
}

QList<QAction*> KMGraphicTool::makeCanvasStyleItems(const QList<Graphic*>& canvasGraphics, QObject* owner)
{
    QList<QAction*> items;
    // Canvas styles are compared with each other only, not with the favourites.
    QList<Graphic*> listed;
    for (Graphic* graphic : canvasGraphics) {
        const KMLayer* layer = graphic->layer();
        // A graphic without a layer is not treated as hidden and is listed if its kind fits.
        if ((layer && !layer->isVisible()) || !graphicAppliesToTool(graphic))
            continue;
        bool equivalent = false;
        // Each graphic is compared with the styles listed so far, so the work grows with the
        // square of the distinct styles: 1000 of them take 499500 comparisons. That is the cost
        // popupMenu avoids by keeping the items.
        for (const Graphic* style : std::as_const(listed))
            equivalent = equivalent || graphicPrototypeIsEquivalentToPrototype(graphic, style);
        if (equivalent)
            continue;
        // Tried before the header is made, so that a canvas whose graphics give no copy does not
        // leave a header with nothing under it.
        Ref<Graphic> copy = loadPrototypeFromGraphic(graphic);
        if (!copy)
            continue;
        if (listed.isEmpty()) {
            auto* header = new QAction(KMLocalizedString(QStringLiteral("Canvas Styles")), owner);
            header->setEnabled(false);
            items.append(header);
        }
        listed.append(graphic);
        QAction* item = makeStyleItem(copy.get(), owner, false);
        // The item keeps its copy; choosing it gives the tool a copy of its own, so that the
        // item shows the canvas's style however the tool's working style is then edited.
        QObject::connect(item, &QAction::triggered, owner, [this, copy] {
            const Ref<Graphic> chosen = loadPrototypeFromGraphic(copy.get());
            popupSelectionMade(chosen.get(), optionKeyHeld());
        });
        items.append(item);
    }
    return items;
}

void KMGraphicTool::fillStyleMenuWithCanvasItems(QMenu* menu, const QList<QAction*>& canvasItems)
{
    const auto addHeader = [menu](const char* title) {
        menu->addAction(KMLocalizedString(QString::fromLatin1(title)))->setEnabled(false);
    };
    for (qsizetype i = 0; i < m_prototypes.size(); ++i) {
        // The header goes in front of the second prototype, so the working style stands above it
        // and a tool without favourites shows no header.
        if (i == 1)
            addHeader("Favorite Styles");
        Graphic* prototype = m_prototypes[i].get();
        QAction* item = makeStyleItem(prototype, menu, quint32(i) == m_selectedPrototypeIndex);
        QObject::connect(item, &QAction::triggered, menu, [this, prototype] { popupSelectionMade(prototype, optionKeyHeld()); });
        menu->addAction(item);
    }
    // Adding an action to a menu does not hand over its ownership, so cached canvas items outlive
    // this menu and can go into the next one.
    menu->addActions(canvasItems);

    menu->addSeparator();
    const auto addCommand = [this, menu](const char* title, bool enabled, void (KMGraphicTool::*command)()) {
        QAction* item = menu->addAction(KMLocalizedString(QString::fromLatin1(title)));
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, [this, command] { (this->*command)(); });
    };
    addCommand("Add Current Selection to Favorite Styles", allowsAddCurrentSelectionToFavoriteStyles(),
               &KMGraphicTool::addCurrentSelectionToFavoriteStyles);
    addCommand("Duplicate Style", allowsDuplicateStyle(), &KMGraphicTool::duplicateStyle);
    addCommand("Delete Style", allowsRemoveStyle(), &KMGraphicTool::removeStyle);
    addCommand("Inspect Style", true, &KMGraphicTool::inspectStyle);
    addCommand("Restore Defaults", true, &KMGraphicTool::resetStyle);
}

void KMGraphicTool::fillStyleMenu(QMenu* menu, const QList<Graphic*>& canvasGraphics)
{
    // With the menu as their owner, these items are made for this one opening and deleted with it;
    // the cache is not involved.
    fillStyleMenuWithCanvasItems(menu, makeCanvasStyleItems(canvasGraphics, menu));
}

void KMGraphicTool::popupMenu(QMenu* menu, GraphicView* view)
{
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!canvas) {
        fillStyleMenu(menu, {});
        return;
    }
    // Which canvas graphics count as this tool's styles follows the kind of the selected
    // prototype: another kind, other items.
    const Graphic* selected = prototype();
    const std::type_info* kind = selected ? &typeid(*selected) : nullptr;
    if (kind != m_canvasStylesKind) {
        m_canvasStylesKind = kind;
        m_canvasStyleItems->invalidate();
    }
    // The builder runs within this call, and just when the items are stale, so the captured view
    // need not outlive it. The answer refers to the cache's own list and is used at once, before
    // another request could replace it.
    const QList<QAction*>& canvasItems = m_canvasStyleItems->itemsForCanvas(canvas, [this, view](QObject* owner) {
        QList<Graphic*> canvasGraphics;
        for (const Ref<Graphic>& graphic : view->graphics())
            canvasGraphics.append(graphic.get());
        return makeCanvasStyleItems(canvasGraphics, owner);
    });
    fillStyleMenuWithCanvasItems(menu, canvasItems);
}
