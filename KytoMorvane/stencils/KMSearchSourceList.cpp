/*
 * Runs one search at a time and turns its answers into the list's rows. A new text reaches
 * startSearch, which stops both queries and starts the one for the current mode; notifications
 * from that query then rebuild the full result list on each batch. Both paths end in
 * setResultResources, which reuses matching rows and posts a notification when rows or activity
 * change. Row reuse compares stencil pointers, so the same stencil must come back as the same
 * object from batch to batch.
 */
#include "stencils/KMSearchSourceList.h"

#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilImages.h"
#include "stencils/KMStencilManager.h"
#include "stencils/KMStencilMetadataQuery.h"
#include "stencils/KMStencilSearchText.h"
#include "stencils/MorvanetopiaQuery.h"

#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"

#include "AppKit/TextAttributeNames.h"
#include "Foundation/NotificationCenter.h"

#include <QColor>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

const QString KMResourceSearchResultsDidUpdateNotification = QStringLiteral("KMResourceSearchResultsDidUpdate");
const QString KMSearchSourceList::LocalModeObject = QStringLiteral("LocalMode");
const QString KMSearchSourceList::MorvanetopiaModeObject = QStringLiteral("MorvanetopiaMode");

namespace {

const QString kAppBundleMarker = QStringLiteral(".app/");

} // namespace

KMSearchSourceList::KMSearchSourceList(KMStencilManager* manager)
    : KMStencilSourceList(SearchResults), m_manager(manager), m_localQuery(makeRef<KMStencilMetadataQuery>())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The local query lives as long as this list, so its observers are added once; those of a
    // remote query come and go with each search.
    for (const QString& name : {KMStencilMetadataQuery::DidStartGatheringNotification,
                                KMStencilMetadataQuery::GatheringProgressNotification,
                                KMStencilMetadataQuery::DidFinishGatheringNotification})
        center.addObserver(this, name, m_localQuery.get(), [this](const Notification&) { queryResultsUpdated(); });
}

KMSearchSourceList::~KMSearchSourceList()
{
    // Observers go first, so that nothing posted while the queries stop reaches a list being
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_localQuery->stopQuery();
    stopRemoteQuery();
}

KMStencilManager& KMSearchSourceList::manager() const
{
    return m_manager ? *m_manager : KMStencilManager::defaultManager();
}

void KMSearchSourceList::setSearchString(const QString& searchString)
{
    if (searchString == m_searchString)
        return;
    m_searchString = searchString;
    startSearch();
}

bool KMSearchSourceList::isSearchValid() const
{
    if (m_searchString.isEmpty())
        return false;
    // One character is enough for a local search, while a remote one needs
    // kMinimumRemoteSearchLength.
    return m_searchMode != RemoteSearch || m_searchString.size() >= kMinimumRemoteSearchLength;
}

void KMSearchSourceList::searchFieldDidChooseSearchMode(const QVariant& representedObject)
{
    const int mode = representedObject.toString() == MorvanetopiaModeObject ? RemoteSearch : LocalSearch;
    if (mode == m_searchMode)
        return;
    // The mode is set before the text is cleared, because clearing runs startSearch, which reads
    // the mode.
    m_searchMode = mode;
    setSearchString(QString());
}

bool KMSearchSourceList::isActive() const
{
    if (m_searchMode == RemoteSearch)
        return m_remoteQuery && m_remoteQuery->isActive();
    return m_localQuery->isStarted() && m_localQuery->isGathering();
}

QImage KMSearchSourceList::icon() const
{
    return KMStencilImages::imageNamed(QStringLiteral("Spotlight"));
}

QString KMSearchSourceList::applicationBundlePath()
{
    return ResourceReference::applicationResourcePath();
}

QStringList KMSearchSourceList::localSearchScopes()
{
    QStringList scopes = KMStencilManager::installedPaths();
    for (QStandardPaths::StandardLocation location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // A folder already walked as part of another is walked once.
        if (folder.isEmpty() || folder == QDir::homePath()
            || std::any_of(scopes.cbegin(), scopes.cend(),
                           [&](const QString& scope) { return KMResourceItem::isPathInsideFolder(folder, scope); }))
            continue;
        scopes.append(folder);
    }
    return scopes;
}

void KMSearchSourceList::stopRemoteQuery()
{
    if (!m_remoteQuery)
        return;
    // Unsubscribing before the stop keeps a last update of the old query from filling the rows of
    // the next search.
    NotificationCenter::defaultCenter().removeObserver(this, MorvanetopiaQuery::DidUpdateNotification, m_remoteQuery.get());
    m_remoteQuery->stopQuery();
    m_remoteQuery = {};
}

void KMSearchSourceList::startSearch()
{
    // Both queries are stopped whatever the mode, since the mode may have changed since the last
    // search.
    m_localQuery->stopQuery();
    stopRemoteQuery();
    m_localAllSearchResults.clear();
    m_foundReferences.clear();
    if (isSearchValid() && m_searchMode == RemoteSearch) {
        m_remoteQuery = m_remoteQueryMaker ? m_remoteQueryMaker(m_searchString) : makeRef<MorvanetopiaQuery>(m_searchString);
        if (!m_remoteQuery)
            return setResultResources({}, {});
        // Observed before it starts, so an update posted during startQuery is not missed. The old
        // rows stay until the first update arrives.
        NotificationCenter::defaultCenter().addObserver(this, MorvanetopiaQuery::DidUpdateNotification, m_remoteQuery.get(),
                                                        [this](const Notification&) { remoteResultsUpdated(); });
        m_remoteQuery->startQuery();
        return;
    }
    if (isSearchValid() && m_searchMode == LocalSearch) {
        // The library matches are collected before the walk starts, because queryResultsUpdated
        // puts them at the head of each merge.
        for (const Ref<KMResourceItem>& item : manager().allStencilsMatchingString(m_searchString))
            if (KMStencilReference* stencil = item->stencilReference())
                m_localAllSearchResults.append(Ref<KMStencilReference>(stencil));
        m_localQuery->setSearchText(m_searchString);
        m_localQuery->setSearchScopes(localSearchScopes());
        if (m_localQuery->startQuery())
            return;
    }
    // An empty or too short text ends here with no rows and no message, so one letter in remote
    // mode does not show "No stencils found".
    setResultResources({}, {});
}

// Rebuilds the whole local result from the library matches and all paths found so far. Library
// matches are added first, so for a file met in both places the library's reference wins.
void KMSearchSourceList::queryResultsUpdated()
{
    QList<Ref<KMStencilReference>> found;
    QSet<const KMStencilReference*> seen;
    QSet<QString> seenPaths;
    const auto add = [&](const Ref<KMStencilReference>& stencil) {
        if (!stencil || seen.contains(stencil.get()))
            return;
        // Duplicates are caught by object and by cleaned path: "/a/./b" and "/a/b" count as one
        // file. A stencil without a local file has an empty path and is compared by object only.
        const QUrl local = stencil->localLocation();
        const QString path = local.isLocalFile() ? QDir::cleanPath(local.toLocalFile()) : QString();
        if (!path.isEmpty() && seenPaths.contains(path))
            return;
        seen.insert(stencil.get());
        if (!path.isEmpty())
            seenPaths.insert(path);
        found.append(stencil);
    };
    for (const Ref<KMStencilReference>& stencil : m_localAllSearchResults)
        add(stencil);
    const QString ownBundle = applicationBundlePath();
    for (const QString& path : m_localQuery->results()) {
        // With an empty ownBundle, all paths holding the marker are dropped.
        if (path.contains(kAppBundleMarker) && (ownBundle.isEmpty() || !KMResourceItem::isPathInsideFolder(path, ownBundle)))
            continue;
        Ref<KMStencilReference> stencil = dynamicRefCast<KMStencilReference>(
            ResourceReference::referenceWithPath(KMStencilReference::kind(), path));
        if (!stencil) {
            // The lookup inserts an empty entry for a new path, filled just below; later batches
            // get the same object back, which lets its row be reused.
            Ref<KMStencilReference>& made = m_foundReferences[path];
            if (!made)
                made = makeRef<KMStencilReference>(path, QString(), false);
            stencil = made;
        }
        add(stencil);
    }
    // Stable, so stencils with equal titles keep their merge order and do not swap rows between
    // batches.
    std::stable_sort(found.begin(), found.end(), [](const Ref<KMStencilReference>& a, const Ref<KMStencilReference>& b) {
        return a->title().compare(b->title()) < 0;
    });
    setResultResources(found, browserMessageForIsActive(isActive(), found.size(), KMError()));
}

void KMSearchSourceList::remoteResultsUpdated()
{
    if (!m_remoteQuery)
        return;
    QList<Ref<KMStencilReference>> results;
    // The site's own order is kept: no sorting or merging here.
    for (const Ref<KMRemoteStencilReference>& item : m_remoteQuery->responseItems())
        results.append(Ref<KMStencilReference>(item.get()));
    setResultResources(results, browserMessageForIsActive(m_remoteQuery->isActive(), results.size(), m_remoteQuery->queryError()));
}

Ref<KMStencilBrowserMessage> KMSearchSourceList::browserMessageForIsActive(bool active, qsizetype resultCount,
                                                                          const KMError& error)
{
    // Tested first, so an error shows even below results that have already arrived.
    if (!error.isNull()) {
        const QString text = KMLocalizedString(QStringLiteral("Search error: %1")).arg(error.localizedDescription());
        return makeRef<KMStencilBrowserMessage>(
            AttributedString(text, {{NSForegroundColorAttributeName, QVariant::fromValue(QColor(Qt::red))}}));
    }
    if (resultCount > 0 || active)
        return {};
    return makeRef<KMStencilBrowserMessage>(AttributedString(
        KMLocalizedString(QStringLiteral("No stencils found")), {{NSForegroundColorAttributeName, QVariant::fromValue(QColor(Qt::gray))}}));
}

// Compares old and new rows place by place. From A, B, C to A, X, B, C only A keeps its row; the
// other three get new ones, because each now differs from the row at its index.
void KMSearchSourceList::setResultResources(const QList<Ref<KMStencilReference>>& results,
                                            const Ref<KMStencilBrowserMessage>& message)
{
    const KMResourceItemList& old = children();
    KMResourceItemList rows;
    rows.reserve(results.size() + 1);
    bool changed = false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Ref<KMResourceItem> existing = i < old.size() ? old.at(i) : Ref<KMResourceItem>();
        if (existing && !dynamic_cast<KMStencilBrowserMessage*>(existing.get())
            && existing->stencilReference() == results.at(i).get()) {
            rows.append(existing);
            continue;
        }
        rows.append(makeRef<KMStencilCategoryStencilReference>(results.at(i)));
        changed = true;
    }
    // Two results and a message followed by two results give 1, so the last old row may be the
    // message. A list that grew gives a negative number.
    const qsizetype tail = old.size() - results.size(); // rows after the results: the old message
    if (message) {
        // The same message as before stays the same row: a repeated answer changes nothing.
        const auto* oldMessage = tail == 1 ? dynamic_cast<KMStencilBrowserMessage*>(old.last().get()) : nullptr;
        if (oldMessage && oldMessage->attributedDisplayTitle() == message->attributedDisplayTitle()) {
            rows.append(old.last());
        } else {
            rows.append(message);
            changed = true;
        }
    } else if (tail > 0) {
        // No message now, but old rows remain past the results: they disappear, which is a change
        // even if all result rows were kept.
        changed = true;
    }
    // Replaced only after the last comparison, as old may refer to the very list being replaced.
    if (changed)
        replaceChildren(rows);
    const bool active = isActive();
    // A search that ends with unchanged rows still notifies, so observers learn that it stopped.
    // The state is stored before posting, so an observer calling back in sees the new value.
    if (changed || active != m_lastNotifiedActiveState) {
        m_lastNotifiedActiveState = active;
        NotificationCenter::defaultCenter().post(KMResourceSearchResultsDidUpdateNotification, this);
    }
}
