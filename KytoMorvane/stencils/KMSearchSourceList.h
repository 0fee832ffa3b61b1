#pragma once
// The "Search Results" list of the stencil browser: the stencils found for the text of the
// browser's search field, followed by at most one message row ("No stencils found", a search
// error). Searches locally (the library's titles merged with a walk of the stencil folders) or on
// the stencil-sharing site; keeps its rows in place while results arrive and announces each change
// of its results or of whether it is searching with "KMResourceSearchResultsDidUpdate".
#include "stencils/KMStencilSourceList.h"

#include "Foundation/KMError.h"

#include <QHash>
#include <QVariant>

#include <functional>

class KMStencilBrowserMessage;
class KMStencilManager;
class KMStencilMetadataQuery;
class KMStencilReference;
class MorvanetopiaQuery;

extern const QString KMResourceSearchResultsDidUpdateNotification; // "KMResourceSearchResultsDidUpdate"

class KMSearchSourceList : public KMStencilSourceList {
public:
    enum SearchMode { LocalSearch = 0, RemoteSearch = 1 };
    // A search of the sharing site needs this many characters.
    static constexpr int kMinimumRemoteSearchLength = 2;
    static const QString LocalModeObject;       // "LocalMode"
    static const QString MorvanetopiaModeObject; // "MorvanetopiaMode"

    // The library whose titles are searched; the program's own when null.
    explicit KMSearchSourceList(KMStencilManager* manager = nullptr);
    ~KMSearchSourceList() override;

    const QString& searchString() const { return m_searchString; }
    // A different text is kept and starts a search (stopping the one before).
    void setSearchString(const QString& searchString);
    bool isSearchValid() const;
    int searchMode() const { return m_searchMode; }
    // The search field's mode entry: "MorvanetopiaMode" searches the site, anything else locally;
    // a change of mode clears the text.
    void searchFieldDidChooseSearchMode(const QVariant& representedObject);
    bool searchFieldValidateMenuItem() const { return true; }
    // Searching now: the local walk gathering, or the site's answer still arriving.
    bool isActive() const;
    QImage icon() const override;

    void startSearch();
    // The message row for a state: an error row (red) whatever the state, none while searching or
    // with results, else "No stencils found" (grey).
    static Ref<KMStencilBrowserMessage> browserMessageForIsActive(bool active, qsizetype resultCount, const KMError& error);
    // Puts the results (then the message, when given) in the rows, keeping the rows that show the
    // same stencil at the same place; announces a change of rows or of isActive.
    void setResultResources(const QList<Ref<KMStencilReference>>& results, const Ref<KMStencilBrowserMessage>& message);
    void queryResultsUpdated();
    void remoteResultsUpdated();

    // How this list makes the query of a remote search (a new MorvanetopiaQuery by default);
    // tests hand it queries they feed themselves.
    using RemoteQueryMaker = std::function<Ref<MorvanetopiaQuery>(const QString& text)>;
    void setRemoteQueryMaker(RemoteQueryMaker maker) { m_remoteQueryMaker = std::move(maker); }

    KMStencilMetadataQuery* localQuery() const { return m_localQuery.get(); }
    MorvanetopiaQuery* remoteQuery() const { return m_remoteQuery.get(); }
    // The library matches of the current local search.
    const QList<Ref<KMStencilReference>>& localAllSearchResults() const { return m_localAllSearchResults; }
    // The folder of this application's own files: stencils found inside any other application's
    // bundle (a path holding ".app/") are left out, those inside it kept.
    static QString applicationBundlePath();
    // Where a local search looks for stencil files: the stencil folders, and the user's documents
    // and downloads (where stencils from the sharing site land).
    static QStringList localSearchScopes();

private:
    KMStencilManager& manager() const;
    void stopRemoteQuery();

    KMStencilManager* m_manager;
    QString m_searchString;
    QList<Ref<KMStencilReference>> m_localAllSearchResults;
    int m_searchMode = LocalSearch;
    bool m_lastNotifiedActiveState = false;
    Ref<KMStencilMetadataQuery> m_localQuery;
    Ref<MorvanetopiaQuery> m_remoteQuery;
    RemoteQueryMaker m_remoteQueryMaker;
    // The references made for files found outside the library, kept so that the same file is the
    // same row from one batch to the next.
    QHash<QString, Ref<KMStencilReference>> m_foundReferences;
};
