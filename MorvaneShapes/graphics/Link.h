#pragma once
// The click action a graphic may carry (open a URL, run a script, jump in the document, open a
// file, show or hide layers). Until the actions themselves are built, an action keeps the
// dictionary it was read from and writes it back unchanged; it performs nothing.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QVariantMap>

class KMExportContext;

class Link : public KFObject {
public:
    enum LinkType { URL = 0, CompiledScript = 1, ScriptSource = 2, DocumentJumpType = 3,
                    FileReferenceType = 4, LayersAction = 5 };

    // The action a dictionary describes: its kind is the first payload key present, in the
    // order url, compiledScript, scriptSource, documentJump, layersActionLink, fileReference.
    // Null when none is present.
    static Ref<Link> linkWithPropertyList(const QVariantMap& dictionary);

    int linkType() const { return m_linkType; }
    QVariantMap propertyListRepresentation(KMExportContext* context) const;

private:
    Link(int linkType, QVariantMap dictionary) : m_linkType(linkType), m_dictionary(std::move(dictionary)) {}
    int m_linkType;
    QVariantMap m_dictionary;
};
