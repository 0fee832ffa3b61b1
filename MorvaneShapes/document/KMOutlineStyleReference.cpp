/*
 * Keeps the library of diagram styles: kind() describes where style files are found and how a
 * reference is made, and the base class builds the list from that description. The lookups by name
 * and the menu all work on this list through styles(), which narrows the base references to this
 * class. A style's document is opened through the document controller on first use and then held
 * by the reference, and styleRoot() derives the outline from it. Calling kind() also ties the list
 * to application activation, so the list and its observers follow changes in the folders.
 */
#include "document/KMOutlineStyleReference.h"

#include "document/DocumentControllerServices.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutManager.h"

#include "AppKit/Menu.h"
#include "Foundation/KMError.h"
#include "Foundation/NotificationQueue.h"
#include "KytoFoundation/KFPreference.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

const QString OutlineStyleMenuDidChangeNotification = QStringLiteral("OutlineStyleMenuDidChangeNotification");
const QString KMOutlineStyleReference::OutlineTemplateSearchPathsKey = QStringLiteral("OutlineTemplateSearchPaths");

namespace {

// Handed to the kind as its rebuild callback. Coalescing on the name means that three rebuilds
// before the queue goes idle reach observers as one notification.
void announceRebuild()
{
    NotificationQueue::defaultQueue().enqueueNotification({OutlineStyleMenuDidChangeNotification, nullptr, {}},
                                                          PostingStyle::PostWhenIdle, NotificationCoalescingOnName);
}

// The list follows the library folders: each time the application becomes active it is built
// again when a folder changed (the user may have added styles in another program meanwhile).
void observeActivation()
{
    static bool observing = false;
    // Without an application object the flag stays false, so a later call of kind() tries again;
    // once connected, further calls return here and no second connection is made.
    if (observing || !qGuiApp)
        return;
    observing = true;
    // The application is also the context object, so the connection ends with it.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            KMOutlineStyleReference::buildList();
    });
}

// Keeps the order of the base list, which decides the winner when two styles share a name. The
// copies hold their own references, so a rebuild during a loop over the result cannot free a style
// in use.
QList<Ref<KMOutlineStyleReference>> styles()
{
    QList<Ref<KMOutlineStyleReference>> list;
    for (const Ref<ResourceReference>& reference : KMOutlineStyleReference::allReferences())
        if (auto style = dynamicRefCast<KMOutlineStyleReference>(reference))
            list << style;
    return list;
}

} // namespace

KMOutlineStyleReference::KMOutlineStyleReference(const QString& path, const QString& category, bool internal)
    : ResourceReference(path, category, internal)
{
    localizeFromTable(QStringLiteral("OutlineStyleNames"));
}

KMOutlineStyleReference::~KMOutlineStyleReference() = default;

const ResourceReferenceKind& KMOutlineStyleReference::kind()
{
    // Built once, but the folders are given as a function that reads the preference at each call,
    // so a changed preference is seen without making the kind again.
    static const ResourceReferenceKind outlineStyles{
        QStringLiteral("KMOutlineStyleReference"),
        {QStringLiteral("morvane"), QStringLiteral("mvdiagramstyle")},
        QStringLiteral("OutlineStyles"),
        QStringLiteral("OutlineStyleNames"),
        [] { return KFPreference::preferenceForKey(OutlineTemplateSearchPathsKey)->objectValue().toStringList(); },
        [](const QString& path, const QString& category, bool internal) -> Ref<ResourceReference> {
            return Ref<KMOutlineStyleReference>::create(path, category, internal);
        },
        announceRebuild,
    };
    // Called on each pass rather than inside the static initializer, because the first use of the
    // kind may come before the application object exists.
    observeActivation();
    return outlineStyles;
}

// Only the last suffix is dropped: "Tree.v2.morvane" gives "Tree.v2". A location that is not a
// local file gives an empty name.
QString KMOutlineStyleReference::name() const
{
    return location().isLocalFile() ? QFileInfo(location().toLocalFile()).completeBaseName() : QString();
}

// Uses the raw category, so the result does not depend on the interface language, unlike
// oldCategoryAndName(), which uses the localized one.
QString KMOutlineStyleReference::categoryAndName() const
{
    return rawCategory().isEmpty() ? name() : rawCategory() + QLatin1Char('/') + name();
}

QString KMOutlineStyleReference::oldCategoryAndName() const
{
    return category().isEmpty() ? name() : category() + QLatin1Char('/') + name();
}

// Runs two passes so that a full match of category and name anywhere in the list wins over a bare
// name that comes earlier.
Ref<KMOutlineStyleReference> KMOutlineStyleReference::outlineStyleWithName(const QString& stored)
{
    const QList<Ref<KMOutlineStyleReference>> list = styles();
    for (const auto& style : list)
        if (style->categoryAndName() == stored || style->oldCategoryAndName() == stored)
            return style;
    // Lets a style be found after its category changed: stored "Old/Tree" still finds "Tree" under
    // another folder. Without a slash the last component is the whole string.
    const QString lastComponent = stored.section(QLatin1Char('/'), -1);
    for (const auto& style : list)
        if (style->name() == stored || style->name() == lastComponent)
            return style;
    return {};
}

// Tries category and name, then the bare name, then the location. A string with an unmatched
// category is not cut down to its last component here, as outlineStyleWithName() does.
Ref<KMOutlineStyleReference> KMOutlineStyleReference::outlineStyleFromString(const QString& string)
{
    if (string.isEmpty())
        return {};
    const QList<Ref<KMOutlineStyleReference>> list = styles();
    for (const auto& style : list)
        if (style->categoryAndName() == string || style->oldCategoryAndName() == string)
            return style;
    for (const auto& style : list)
        if (style->name() == string)
            return style;
    if (string.contains(QLatin1String(":/")) || string.startsWith(QLatin1Char('/'))) {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/")).resolved(QUrl(string));
        for (const auto& style : list)
            if (style->location() == url)
                return style;
    }
    return {};
}

void KMOutlineStyleReference::buildMenu(QMenu* menu, const std::function<void(KMOutlineStyleReference*)>& action)
{
    menu->clear();
    for (const Ref<KMOutlineStyleReference>& style : styles()) {
        QMenu* current = menu;
        // A style without a category has no components and lands directly in the top menu.
        const QStringList components = style->category().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& component : components) {
            // Looks for a submenu made for an earlier style, so "Business/Charts" and
            // "Business/Flow" share one "Business" submenu.
            QMenu* next = nullptr;
            for (QAction* item : current->actions())
                if (item->menu() && item->text() == component)
                    next = item->menu();
            current = next ? next : Menu::addSubmenu(current, component, component);
        }
        // The callback owns a reference, so the raw pointer passed to action is still valid if the
        // list was rebuilt after the menu was filled.
        Ref<KMOutlineStyleReference> kept = style;
        Menu::addItem(current, style->title(), [action, kept] { action(kept.get()); });
    }
}

GraphDocument* KMOutlineStyleReference::outlineStyleDocument()
{
    if (m_outlineStyleDocument)
        return m_outlineStyleDocument.get();
    DocumentControllerServices* services = DocumentControllerServices::shared();
    if (!services)
        return nullptr;
    KMError error;
    // A failed opening leaves the member null, so the next call tries again and shows the error
    // again. Without a document controller the method returns null silently.
    m_outlineStyleDocument = services->openOutlineTemplate(location(), &error);
    if (!m_outlineStyleDocument)
        services->presentError(error);
    return m_outlineStyleDocument.get();
}

Ref<KMOutlineNode> KMOutlineStyleReference::styleRoot()
{
    return LayoutManager::styleRootForDocument(outlineStyleDocument());
}

Ref<KMOutlineNode> KMOutlineStyleReference::styleRootForModel(KMModel* model)
{
    const Ref<KMOutlineStyleReference> style = model ? model->outlineStyleReference() : Ref<KMOutlineStyleReference>();
    return style ? style->styleRoot() : Ref<KMOutlineNode>();
}

QImage KMOutlineStyleReference::outlineStyleIconImageWithSides(QSizeF size, KMModel* model)
{
    return model ? model->generateImageWithSides(size, false, true, true) : QImage();
}
