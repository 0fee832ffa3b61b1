#pragma once
// A top-level list of the stencil browser: the recents (type 0), the favourites (1), the whole
// library (2) or the search results (3). Its type gives its path segment and its title.
#include "stencils/KMStencilCategory.h"

class KMStencilSourceList : public KMStencilCategory {
public:
    enum Type { Recent = 0, Favorites = 1, All = 2, SearchResults = 3 };

    static Ref<KMStencilSourceList> recentCategory();
    static Ref<KMStencilSourceList> favoritesCategory();
    static Ref<KMStencilSourceList> allCategory();
    // A new search-results list (a KMSearchSourceList over the program's library).
    static Ref<KMStencilSourceList> searchCategory();

    explicit KMStencilSourceList(int type);

    int type() const { return m_type; }
    QString pathSegment() const override;
    QString displayTitle() const override { return title().toUpper(); }
    bool isSelectable() const override { return m_type == SearchResults; }
    QImage icon() const override { return {}; }

private:
    int m_type;
};
