#pragma once
// The click action a graphic may carry: open an address, run a script, jump in the document,
// open a file, or show and hide layers. Following it is deferred to the next turn of the event
// loop and carried out through the window it was clicked in. Nothing outside the document runs
// without the user's leave: scripts always ask, addresses ask unless they are web or mail
// addresses, and files open only when they are images or documents.
#include "graphics/DocumentJump.h"
#include "graphics/LayersActionLink.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class FileReference;
class Graphic;
class Image;
class KMExportContext;
class KMImportContext;
class LinkWindowController;
class QPainter;
class QUrl;

// Key of the message in a script error dictionary.
extern const QString LinkScriptErrorMessageKey; // "NSAppleScriptErrorMessage"

// Compiles and runs the scripts actions carry; installed by the scripting layer. Errors come
// back as dictionaries with at least LinkScriptErrorMessageKey.
class LinkScriptRunner {
public:
    virtual ~LinkScriptRunner() = default;
    virtual std::optional<QByteArray> compile(const QString& source, QVariantMap* error) = 0;
    virtual bool execute(const QByteArray& compiledScript, QVariantMap* error) = 0;
    // The source text of a compiled script; empty when it cannot be recovered.
    virtual QString sourceOfScript(const QByteArray& compiledScript) = 0;
    // Where a script's error lies in its source: the error's key holding a range as a list of
    // location and length.
    static const QString ErrorRangeKey; // "NSAppleScriptErrorRange"
};

class Link : public KFObject {
public:
    enum LinkType { URL = 0, CompiledScript = 1, ScriptSource = 2, DocumentJumpType = 3,
                    FileReferenceType = 4, LayersAction = 5 };
    ~Link() override;

    static Ref<Link> createWithURLString(const QString& url);
    static Ref<Link> createWithURL(const QUrl& url);
    static Ref<Link> createWithScript(const QByteArray& compiledScript);
    static Ref<Link> createWithScriptSource(const QString& source);
    static Ref<Link> createWithDocumentJump(const Ref<DocumentJump>& jump);
    static Ref<Link> createWithFileReference(const Ref<FileReference>& reference);
    static Ref<Link> createWithLayersActionLink(const Ref<LayersActionLink>& layersAction);

    // The action a dictionary describes: its kind is the first payload key present, in the
    // order url, compiledScript, scriptSource, documentJump, layersActionLink, fileReference.
    // Null when none is present, or when the payload is unusable (reported to the context).
    static Ref<Link> linkWithPropertyList(const QVariantMap& dictionary, KMImportContext* context = nullptr);
    QVariantMap propertyListRepresentation(KMExportContext* context) const;

    int linkType() const { return m_linkType; }
    // Typed payloads, empty or null for other kinds.
    QString url() const;                 // kind 0; kind 4: the file's relative path
    QByteArray script() const;           // kind 1
    QString scriptSource() const;        // kind 2; kind 1: the compiled script's source
    DocumentJump* documentJump() const;  // kind 3, while the jump is valid
    LayersActionLink* layersActionLink() const;
    FileReference* fileReference() const;
    // Kind 4: the file's full path; kind 0: the path of a file address.
    QString fullPath() const;
    QString relativePath() const; // kind 4
    QString displayString() const;

    // Records the graphic as the clicked one and carries the action out shortly after, through
    // the controller (which may be null: jumps and layer changes then do nothing).
    void followLinkForGraphic(Graphic* graphic, LinkWindowController* controller);
    // The deferred part of following.
    void delayedFollowLinkInController(LinkWindowController* controller, Graphic* graphic);

    // The badge (24 × 24 points) and its pressed form, made on first use.
    Ref<Image> linkImage();
    Ref<Image> alternateLinkImage();
    // The kind's pictogram, drawn into a badge of the given side.
    void drawActionImage(QPainter& painter, qreal side) const;

    // Hooks installed by the application: where the clicked graphic is recorded while an action
    // runs, and the script engine (none yet: script actions then report that they cannot run).
    static void setClickedGraphicRecorder(std::function<void(Graphic*)> recorder);
    static void setScriptRunner(LinkScriptRunner* runner);
    // The installed script engine; null when there is none.
    static LinkScriptRunner* installedScriptRunner();

private:
    explicit Link(int linkType);
    // A new action of the kind with its one payload field set.
    template <typename Payload>
    static Ref<Link> makeWith(int linkType, Payload Link::*field, const Payload& payload);
    Ref<Image> makeBadge(bool pressed) const;
    void followURL(LinkWindowController* controller) const;
    void followFile() const;
    void followScript(LinkWindowController* controller, Graphic* graphic);

    int m_linkType;
    QString m_text;              // kinds 0 and 2
    QByteArray m_compiledScript; // kind 1
    Ref<DocumentJump> m_documentJump;
    Ref<FileReference> m_fileReference;
    Ref<LayersActionLink> m_layersActionLink;
    Ref<Image> m_linkImage;
    Ref<Image> m_alternateLinkImage;
};
