/*
 * Gives each top-level list its title and path segment from one table indexed by the list's type.
 * The factories make the lists; the search list is the one built as a subclass.
 */
#include "stencils/KMStencilSourceList.h"

#include "stencils/KMSearchSourceList.h"

#include "shell/KytoMorvaneBundle.h"

#include "Foundation/Bundle.h"

namespace {

struct SourceListKind {
    const char* segment;
    const char* englishTitle;
};

// The position is the type, so the entries must stay in the order of the Type enum: type 1 reads
// "FAVORITES".
constexpr SourceListKind kKinds[] = {
    {"RECENT", "Recent Stencils"},
    {"FAVORITES", "Favorite Stencils"},
    {"ALL", "Stencil Library"},
    {"SEARCH RESULTS", "Search Results"},
};

const SourceListKind* kindOf(int type)
{
    // Types such as -1 or 4 give null, which both callers turn into a placeholder.
    return type >= 0 && type < int(std::size(kKinds)) ? &kKinds[type] : nullptr;
}

} // namespace

Ref<KMStencilSourceList> KMStencilSourceList::recentCategory() { return makeRef<KMStencilSourceList>(Recent); }
Ref<KMStencilSourceList> KMStencilSourceList::favoritesCategory() { return makeRef<KMStencilSourceList>(Favorites); }
Ref<KMStencilSourceList> KMStencilSourceList::allCategory() { return makeRef<KMStencilSourceList>(All); }
Ref<KMStencilSourceList> KMStencilSourceList::searchCategory() { return makeRef<KMSearchSourceList>(); }

KMStencilSourceList::KMStencilSourceList(int type) : m_type(type)
{
    const SourceListKind* kind = kindOf(type);
    // The segment doubles as the key of the translation, with the English title as the fallback
    // value.
    setTitle(kind ? kytoMorvaneBundle().localizedStringForKey(QLatin1String(kind->segment),
                                                              QLatin1String(kind->englishTitle))
                  : QStringLiteral("???"));
}

QString KMStencilSourceList::pathSegment() const
{
    const SourceListKind* kind = kindOf(m_type);
    // Left untranslated, so a path reads the same in every language.
    return kind ? QLatin1String(kind->segment) : QStringLiteral("BAD");
}
