/*
 * Builds click actions of six kinds, hands out their payloads and converts them to and from
 * property lists. The link type, set once at construction, decides which payload field counts, so
 * the accessors check it before they read and answer empty or null for other kinds. Reading picks
 * the kind from the key it finds and goes through the same factories as other callers; writing
 * emits that one key again. Unusable payloads are reported to the import context and give a null
 * link instead of stopping the load.
 */
#include "graphics/Link.h"

#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "archiving/NonFatalErrors.h"
#include "images/FileReference.h"

#include <QUrl>

namespace LinkDetail {

const QString UrlKey = QStringLiteral("url");
const QString CompiledScriptKey = QStringLiteral("compiledScript");
const QString ScriptSourceKey = QStringLiteral("scriptSource");
const QString DocumentJumpKey = QStringLiteral("documentJump");
const QString LayersActionLinkKey = QStringLiteral("layersActionLink");
const QString FileReferenceKey = QStringLiteral("fileReference");

// An unreadable action leaves its graphic without one; the rest of the canvas still loads.
constexpr int kUnreadableActionErrorCode = 4;

// The stored type must match exactly: a number is refused although QVariant could convert it to
// text.
bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }
bool isDictionary(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }

} // namespace LinkDetail

using namespace LinkDetail;

const QString LinkScriptErrorMessageKey = QStringLiteral("NSAppleScriptErrorMessage");

Link::Link(int linkType) : m_linkType(linkType) {}

Link::~Link() = default;

// ---- Making ---------------------------------------------------------------------------------

template <typename Payload>
Ref<Link> Link::makeWith(int linkType, Payload Link::*field, const Payload& payload)
{
    // The constructor is private, so the object is made here directly. The member pointer names
    // the single field to fill, such as m_compiledScript for createWithScript; the other payloads
    // stay empty.
    Ref<Link> link(new Link(linkType));
    (*link).*field = payload;
    return link;
}

Ref<Link> Link::createWithURLString(const QString& url) { return makeWith(URL, &Link::m_text, url); }

Ref<Link> Link::createWithURL(const QUrl& url)
{
    // Encoded text, in which a space becomes %20, can be parsed back by QUrl in fullPath without
    // changing its meaning.
    return createWithURLString(url.toString(QUrl::FullyEncoded));
}

Ref<Link> Link::createWithScript(const QByteArray& compiledScript)
{
    return makeWith(CompiledScript, &Link::m_compiledScript, compiledScript);
}

Ref<Link> Link::createWithScriptSource(const QString& source) { return makeWith(ScriptSource, &Link::m_text, source); }

Ref<Link> Link::createWithDocumentJump(const Ref<DocumentJump>& jump)
{
    return makeWith(DocumentJumpType, &Link::m_documentJump, jump);
}

Ref<Link> Link::createWithFileReference(const Ref<FileReference>& reference)
{
    return makeWith(FileReferenceType, &Link::m_fileReference, reference);
}

Ref<Link> Link::createWithLayersActionLink(const Ref<LayersActionLink>& layersAction)
{
    return makeWith(LayersAction, &Link::m_layersActionLink, layersAction);
}

// ---- Payloads -------------------------------------------------------------------------------

QString Link::url() const
{
    // The kind has to be checked first, since m_text also holds the source of a ScriptSource link.
    if (m_linkType == URL)
        return m_text;
    if (m_linkType == FileReferenceType && m_fileReference)
        return m_fileReference->relativePath();
    return {};
}

QByteArray Link::script() const
{
    return m_linkType == CompiledScript ? m_compiledScript : QByteArray();
}

DocumentJump* Link::documentJump() const
{
    // A jump that is no longer valid reads as null here, though the link still holds the object.
    // Writing relies on this to leave out a lost target.
    return m_linkType == DocumentJumpType && m_documentJump && m_documentJump->isValid() ? m_documentJump.get() : nullptr;
}

LayersActionLink* Link::layersActionLink() const
{
    return m_linkType == LayersAction ? m_layersActionLink.get() : nullptr;
}

FileReference* Link::fileReference() const
{
    return m_linkType == FileReferenceType ? m_fileReference.get() : nullptr;
}

QString Link::fullPath() const
{
    if (m_linkType == FileReferenceType)
        return m_fileReference ? m_fileReference->fullPath() : QString();
    if (m_linkType == URL) {
        // Only an address with the file scheme has a path; a web or mail address gives an empty
        // string.
        const QUrl address(m_text);
        return address.isLocalFile() ? address.toLocalFile() : QString();
    }
    return {};
}

QString Link::relativePath() const
{
    return m_linkType == FileReferenceType && m_fileReference ? m_fileReference->relativePath() : QString();
}

QString Link::displayString() const
{
    switch (m_linkType) {
    case URL:
        return m_text;
    case CompiledScript:
        return NonFatalErrors::localizedText(QStringLiteral("script"), {});
    case FileReferenceType:
        return m_fileReference ? m_fileReference->displayString() : QString();
    // Script sources, jumps and layer actions have no text of their own to show.
    default:
        return {};
    }
}

// ---- Archive --------------------------------------------------------------------------------

Ref<Link> Link::linkWithPropertyList(const QVariantMap& dictionary, KMImportContext* context)
{
    // Reports the key and returns a null link, so that callers can do both in one return. Without
    // a context the failure is silent.
    const auto unreadable = [context](const QString& key) {
        if (context)
            context->nonFatalError(NonFatalErrors::error(kUnreadableActionErrorCode,
                                                         QStringLiteral("Couldn't load the click action (%@) on graphic"), {key}));
        return Ref<Link>();
    };
    // The presence of a key settles the kind, not the quality of its value. A dictionary with a
    // number under url and good text under scriptSource gives null; the later key is not tried.
    if (dictionary.contains(UrlKey)) {
        const QVariant value = dictionary.value(UrlKey);
        return isText(value) ? createWithURLString(value.toString()) : unreadable(UrlKey);
    }
    if (dictionary.contains(CompiledScriptKey)) {
        // Empty data counts as unreadable too, so a link made from an archive never carries an
        // empty compiled script.
        const QVariant value = dictionary.value(CompiledScriptKey);
        // The data is the script engine's own; it is kept as read and checked when it runs.
        if (value.typeId() != QMetaType::QByteArray || value.toByteArray().isEmpty()) {
            if (context)
                context->nonFatalError(NonFatalErrors::error(kUnreadableActionErrorCode,
                                                             QStringLiteral("Couldn't load compiled script on graphic"), {}));
            return {};
        }
        return createWithScript(value.toByteArray());
    }
    if (dictionary.contains(ScriptSourceKey)) {
        const QVariant value = dictionary.value(ScriptSourceKey);
        return isText(value) ? createWithScriptSource(value.toString()) : unreadable(ScriptSourceKey);
    }
    if (dictionary.contains(DocumentJumpKey)) {
        const QVariant value = dictionary.value(DocumentJumpKey);
        if (!isDictionary(value))
            return unreadable(DocumentJumpKey);
        return createWithDocumentJump(DocumentJump::createWithPropertyList(value.toMap()));
    }
    if (dictionary.contains(LayersActionLinkKey)) {
        const QVariant value = dictionary.value(LayersActionLinkKey);
        if (!isDictionary(value))
            return unreadable(LayersActionLinkKey);
        // The items still hold archived identifiers at this point; they act on layers only after
        // restoreArchivedLayerActionLink has run on the action.
        return createWithLayersActionLink(LayersActionLink::createWithPropertyList(value.toMap()));
    }
    if (dictionary.contains(FileReferenceKey)) {
        const QVariant value = dictionary.value(FileReferenceKey);
        // A null reference covers both a value that is not a dictionary and one that FileReference
        // could not use, so one test reports both.
        const Ref<FileReference> reference = isDictionary(value) ? FileReference::createWithPropertyList(value.toMap()) : Ref<FileReference>();
        return reference ? createWithFileReference(reference) : unreadable(FileReferenceKey);
    }
    // A dictionary without any of the keys is not an error: the result is null and nothing is
    // reported.
    return {};
}

QVariantMap Link::propertyListRepresentation(KMExportContext* context) const
{
    // The key is written even when its payload is empty, because the key alone records the kind.
    // An empty layersActionLink dictionary, for instance, reads back as a LayersAction link
    // without items.
    switch (m_linkType) {
    case URL:
        return {{UrlKey, m_text}};
    case CompiledScript:
        return {{CompiledScriptKey, m_compiledScript}};
    case ScriptSource:
        return {{ScriptSourceKey, m_text}};
    case DocumentJumpType: {
        // A jump whose target went away is written empty.
        DocumentJump* jump = documentJump();
        return {{DocumentJumpKey, jump ? jump->propertyListRepresentation(context) : QVariantMap()}};
    }
    case FileReferenceType:
        return {{FileReferenceKey, m_fileReference ? m_fileReference->propertyListRepresentation() : QVariantMap()}};
    case LayersAction: {
        LayersActionLink* layers = m_layersActionLink.get();
        // An action whose items are all None is written as an empty dictionary, without the
        // worksheet entry it would otherwise carry.
        return {{LayersActionLinkKey, layers && layers->isDefined() ? layers->propertyListRepresentation(context) : QVariantMap()}};
    }
    default:
        return {};
    }
}
