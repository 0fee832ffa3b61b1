/*
 * Represents stencil files, either found in the search folders through kind() or wrapped around a
 * document that is already open. The search folders come from user defaults, whose default value
 * is registered just before they are read. The file name decides whether a stencil counts as
 * native, and this flag together with the missing flag picks the toolbar image. A reference found
 * in a folder opens its document at the first call of paletteDocument() and keeps it.
 */
#include "document/KMStencilReference.h"

#include "document/DocumentControllerServices.h"
#include "document/GraphDocument.h"
#include "document/KMStencilPathTransformer.h"

#include "Foundation/KMError.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreference.h"
#include "KytoFoundation/KFXMLElement.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const QString KMStencilReference::PaletteSearchPathsKey = QStringLiteral("StencilSearchPaths");
const QString KMStencilReference::UseStencilWellsKey = QStringLiteral("UseStencilWells");
const QString KMStencilReference::RefreshStencilViewControlStateNotification =
    QStringLiteral("RefreshStencilViewControlState");

namespace {

QStringList stencilSearchPaths()
{
    // Has to come before the read: without a value set by the user, the list would otherwise lack
    // the registered default.
    KMStencilReference::registerDefaults();
    return UserDefaults::standardUserDefaults().objectForKey(KMStencilReference::PaletteSearchPathsKey).toStringList();
}

// The system-wide data folders of the freedesktop layout, without the per-user one.
QStringList systemDataFolders()
{
    QStringList folders = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty())
        folders = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // Relative entries are dropped, so "share:/usr/share" leaves only "/usr/share".
    folders.removeIf([](const QString& f) { return !QDir::isAbsolutePath(f); });
    return folders;
}

} // namespace

KMStencilReference::KMStencilReference(const QString& path, const QString& category, bool internal)
    : ResourceReference(path, category, internal)
{
    setIsNativeStencilFromFilename(path);
    localizeFromTable(QStringLiteral("StencilNames"));
    m_isFavorite = true;
    // The missing flag is a snapshot taken at construction; it changes later only through
    // setIsFileMissing().
    m_isFileMissing = ResourceReference::isFileMissing(this);
}

// The document is stored at once, so paletteDocument() returns it without going through the
// document controller.
KMStencilReference::KMStencilReference(GraphDocument* paletteDocument)
    : ResourceReference(QString(), QString(), false), m_paletteDocument(paletteDocument)
{
    setLocation({});
    // With no title of its own, the reference is shown under the name of its document by
    // titleForDisplay().
    m_title.clear();
    m_isFileMissing = ResourceReference::isFileMissing(this);
    // A document without a local file passes an empty name, which counts as native.
    setIsNativeStencilFromFilename(paletteDocument && paletteDocument->fileURL().isLocalFile()
                                       ? paletteDocument->fileURL().toLocalFile()
                                       : QString());
    if (!m_isNative) {
        // Opening a stencil of a foreign format turns the preference on. It is set before the
        // notification goes out, so that an observer reading it sees the new value.
        KFPreference::preferenceForKey(UseStencilWellsKey)->setBoolValue(true);
        NotificationCenter::defaultCenter().postNotification({RefreshStencilViewControlStateNotification, nullptr, {}});
    }
}

KMStencilReference::~KMStencilReference() = default;

const ResourceReferenceKind& KMStencilReference::kind()
{
    // The extensions are the same set that isStencil() tests, so the folder search and that test
    // agree on what a stencil is. The last slot is empty because nothing is to be called after a
    // rebuild.
    static const ResourceReferenceKind stencils{
        QStringLiteral("KMStencilReference"),
        stencilPathExtensions(),
        QStringLiteral("InternalStencils"),
        QStringLiteral("StencilNames"),
        stencilSearchPaths,
        [](const QString& path, const QString& category, bool internal) -> Ref<ResourceReference> {
            return Ref<KMStencilReference>::create(path, category, internal);
        },
        {},
    };
    return stencils;
}

// Returns the stored form, not a real path: with the variable unset and the home "/home/user", the
// result is "~/.local/share/Morvane/Stencils". A relative value of the variable is treated as
// unset.
QString KMStencilReference::paletteLocalLibDir()
{
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return KMStencilPathTransformer::transformPath(dataHome + QStringLiteral("/Morvane/Stencils"));
}

// The first entry is the key for the application's folder and the last may start with a tilde, so
// entries need reverseTransformPath() before use as folders. With XDG_DATA_DIRS unset,
// "/usr/local/share/morvane/Stencils" and "/usr/share/morvane/Stencils" stand between them.
QStringList KMStencilReference::defaultSearchPaths()
{
    QStringList paths{DefaultInternalStencilKey};
    for (const QString& folder : systemDataFolders())
        paths << QDir::cleanPath(folder + QStringLiteral("/morvane/Stencils"));
    paths << paletteLocalLibDir();
    return paths;
}

void KMStencilReference::registerDefaults()
{
    // Once, and never over a registration the application (or a test) made first.
    static const bool registered = [] {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        if (!defaults.registeredDefaults().contains(PaletteSearchPathsKey))
            defaults.registerDefaults({{PaletteSearchPathsKey, defaultSearchPaths()}});
        return true;
    }();
    Q_UNUSED(registered);
}

const QSet<QString>& KMStencilReference::stencilPathExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("morvane"), QStringLiteral("mvstencil"),
                                          QStringLiteral("vss"), QStringLiteral("vsx")};
    return extensions;
}

// Judges by the name alone, without regard to case, so "Office.VSS" is a stencil whether or not
// the file exists.
bool KMStencilReference::isStencil(const QString& path)
{
    return stencilPathExtensions().contains(QFileInfo(path).suffix().toLower());
}

QList<Ref<KMStencilReference>> KMStencilReference::favoriteStencils()
{
    QList<Ref<KMStencilReference>> favorites;
    for (const Ref<ResourceReference>& reference : allReferences())
        if (auto stencil = dynamicRefCast<KMStencilReference>(reference); stencil && stencil->isFavorite())
            favorites << stencil;
    // A stable sort keeps stencils with equal category and title in the order of the library list.
    std::stable_sort(favorites.begin(), favorites.end(),
                     [](const Ref<KMStencilReference>& a, const Ref<KMStencilReference>& b) {
                         return a->compareCategoryAndTitle(*b) < 0;
                     });
    return favorites;
}

Ref<KMStencilReference> KMStencilReference::stencilWithTitle(const QString& title)
{
    return dynamicRefCast<KMStencilReference>(referenceWithTitle(kind(), title));
}

// Of the accepted extensions, "vss" and "vsx" make a stencil non-native. An empty name counts as
// native, which covers a document that was never saved.
void KMStencilReference::setIsNativeStencilFromFilename(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    m_isNative = fileName.isEmpty() || extension == QLatin1String("morvane") || extension == QLatin1String("mvstencil");
}

// The reference's own title wins; otherwise the name of an open document is used without its last
// suffix, so "Shapes.morvane" shows as "Shapes".
QString KMStencilReference::titleForDisplay() const
{
    if (!m_title.isEmpty() || !m_paletteDocument)
        return title();
    return QFileInfo(m_paletteDocument->displayName()).completeBaseName();
}

QString KMStencilReference::toolbarImageName() const
{
    // Tested first, so a missing file shows as missing whether it is native or not.
    if (m_isFileMissing)
        return QStringLiteral("MissingPalette");
    return m_isNative ? QStringLiteral("GenericPalette") : QStringLiteral("NonNativePalette");
}

GraphDocument* KMStencilReference::paletteDocument()
{
    if (m_paletteDocument)
        return m_paletteDocument.get();
    DocumentControllerServices* services = DocumentControllerServices::shared();
    if (!services)
        return nullptr;
    KMError error;
    Ref<GraphDocument> opened = services->openDocumentWithContentsOfURL(location(), false, &error);
    if (!opened) {
        services->presentError(error);
        return nullptr;
    }
    // Gives the document a link back to this reference; the constructor that takes a document sets
    // no such link.
    opened->setStencilReference(this);
    m_paletteDocument = opened;
    return m_paletteDocument.get();
}

// A local file is written in the stored form, so the entry still fits when the home or application
// folder is elsewhere. Other locations are written as a fully encoded URL.
Ref<KFXMLElement> KMStencilReference::xmlElement() const
{
    Ref<KFXMLElement> element = Ref<KFXMLElement>::create(QStringLiteral("stencil-ref"));
    if (location().isLocalFile())
        element->setAttribute(QStringLiteral("path"), KMStencilPathTransformer::transformPath(location().toLocalFile()));
    else
        element->setAttribute(QStringLiteral("href"), location().toString(QUrl::FullyEncoded));
    return element;
}
