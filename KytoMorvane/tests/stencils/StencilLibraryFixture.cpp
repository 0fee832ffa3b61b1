/*
 * Redirects the data folder, the application resources and the palette search paths into a
 * temporary folder, and the error presenter into lists, for the length of one test. SetUp records
 * the previous environment value and resource path before overriding them, and TearDown writes
 * them back. In between, a test puts files on disk with writeStencil, calls startManager, and
 * compares the library through its titles, its nested tree or the text of the list file.
 */
#include "StencilLibraryFixture.h"

#include "ShellTestSupport.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"

#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>

void StencilLibraryTest::SetUp()
{
    ASSERT_TRUE(dataHome.isValid());
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    m_savedResources = ResourceReference::applicationResourcePath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    appResources = dataHome.filePath(QStringLiteral("App"));
    internalFolder = QDir(appResources).filePath(QStringLiteral("InternalStencils"));
    userFolder = dataHome.filePath(QStringLiteral("Morvane/Stencils"));
    otherFolder = dataHome.filePath(QStringLiteral("Shared"));
    QDir().mkpath(internalFolder);
    QDir().mkpath(otherFolder);
    ResourceReference::setApplicationResources(appResources, KytoMorvaneBundleIdentifier);
    UserDefaults::standardUserDefaults().setObject(
        QVariantList{ResourceReference::DefaultInternalStencilKey, otherFolder, userFolder},
        KMStencilReference::PaletteSearchPathsKey);
    ResourceReference::resetRegistry();
    KMAbstractDocument::setErrorPresenter([this](const KMError& error) {
        presented << error.localizedDescription();
        recoverySuggestions << error.userInfo().value(NSLocalizedRecoverySuggestionErrorKey).toString();
    });
}

void StencilLibraryTest::TearDown()
{
    // The manager goes first, while the environment and the resource path still point into the
    // test's folder; its file operations also capture this fixture.
    manager.reset();
    KMAbstractDocument::setErrorPresenter({});
    ResourceReference::setApplicationResources(m_savedResources, KytoMorvaneBundleIdentifier);
    ResourceReference::resetRegistry();
    qputenv("XDG_DATA_HOME", m_savedDataHome);
}

QString StencilLibraryTest::writeStencil(const QString& folder, const QString& relativePath, const QByteArray& content)
{
    const QString path = QDir(folder).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

KMStencilManager& StencilLibraryTest::startManager()
{
    KMStencilManager::FileOperations files = KMStencilManager::defaultFileOperations();
    // With trashWorks false the file stays and nothing is recorded. Otherwise the path is recorded
    // before the removal, so trashed lists attempts even where removing fails.
    files.recycle = [this](const QString& path) {
        if (!trashWorks)
            return false;
        trashed << path;
        return QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    };
    // Copied out before the member is replaced, so that the new function can fall back on the
    // default check.
    const auto deletable = files.isDeletable;
    files.isDeletable = [this, deletable](const QString& path) { return !undeletable.contains(path) && deletable(path); };
    // The old manager is destroyed before the new one is made, so a second call acts as a restart;
    // a reference returned earlier is then dangling.
    manager.reset();
    ResourceReference::resetRegistry();
    manager = std::make_unique<KMStencilManager>(files);
    return *manager;
}

QString StencilLibraryTest::listFileText() const
{
    QFile file(QDir(userFolder).filePath(QStringLiteral("stencils.xml")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList StencilLibraryTest::titles(const KMResourceItemList& items) const
{
    QStringList result;
    for (const Ref<KMResourceItem>& item : items)
        result << item->title();
    return result;
}

QString StencilLibraryTest::tree(const KMResourceItemList& items) const
{
    QStringList parts;
    for (const Ref<KMResourceItem>& item : items) {
        // Folders recurse, and an empty one still shows its brackets: "X[]".
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(item.get()))
            parts << item->title() + QLatin1Char('[') + tree(folder->children()) + QLatin1Char(']');
        else
            parts << item->title();
    }
    return parts.join(QStringLiteral(", "));
}
