// Following a click action: deferred by one turn of the event loop, then carried out by kind.
// Addresses, files and scripts reach outside the document, so they pass the desktop's checks and
// the user's confirmation first.
#include "graphics/Link.h"

#include "archiving/NonFatalErrors.h"
#include "graphics/Graphic.h"
#include "graphics/LinkWindowController.h"
#include "images/FileReference.h"

#include "AppKit/Workspace.h"
#include "KytoFoundation/KFURLEncoding.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QUrl>

#include <chrono>

namespace LinkFollowingDetail {

// Following waits this long, so that the click that asked for it has finished.
constexpr std::chrono::milliseconds kFollowDelay{10};

std::function<void(Graphic*)>& clickedGraphicRecorder()
{
    static std::function<void(Graphic*)> recorder;
    return recorder;
}

LinkScriptRunner*& scriptRunner()
{
    static LinkScriptRunner* runner = nullptr;
    return runner;
}

void recordClickedGraphic(Graphic* graphic)
{
    if (clickedGraphicRecorder())
        clickedGraphicRecorder()(graphic);
}

QVariantMap scriptError(const QString& key)
{
    return {{LinkScriptErrorMessageKey, NonFatalErrors::localizedText(key, {})}};
}

} // namespace LinkFollowingDetail

using namespace LinkFollowingDetail;

LinkWindowController::~LinkWindowController()
{
    cancelQueuedCalls(static_cast<const void*>(this));
}

void Link::setClickedGraphicRecorder(std::function<void(Graphic*)> recorder)
{
    clickedGraphicRecorder() = std::move(recorder);
}

void Link::setScriptRunner(LinkScriptRunner* runner)
{
    scriptRunner() = runner;
}

LinkScriptRunner* Link::installedScriptRunner()
{
    return scriptRunner();
}

const QString LinkScriptRunner::ErrorRangeKey = QStringLiteral("NSAppleScriptErrorRange");

QString Link::scriptSource() const
{
    if (m_linkType == ScriptSource)
        return m_text;
    if (m_linkType == CompiledScript && scriptRunner())
        return scriptRunner()->sourceOfScript(m_compiledScript);
    return {};
}

void Link::followLinkForGraphic(Graphic* graphic, LinkWindowController* controller)
{
    recordClickedGraphic(graphic);
    const Ref<Link> self(this);
    const KFWeakRef<Graphic> clicked(graphic);
    // Keyed on the controller, which drops the call when it goes first; the action and the
    // graphic are held so that neither can vanish under the call.
    const void* receiver = controller ? static_cast<const void*>(controller) : static_cast<const void*>(this);
    performAfterDelay(receiver, kFollowDelay, [self, clicked, controller] {
        const Ref<Graphic> graphic(clicked.get());
        self->delayedFollowLinkInController(controller, graphic.get());
    });
}

void Link::delayedFollowLinkInController(LinkWindowController* controller, Graphic* graphic)
{
    const Ref<Link> keep(this); // removing the action from its graphic may free it
    recordClickedGraphic(graphic);
    switch (m_linkType) {
    case URL:
        followURL(controller);
        break;
    case CompiledScript:
    case ScriptSource:
        followScript(controller, graphic);
        break;
    case DocumentJumpType:
        if (DocumentJump* jump = documentJump()) {
            if (controller)
                controller->performJump(jump);
        } else if (graphic) {
            graphic->setLink({});
        }
        break;
    case FileReferenceType:
        followFile();
        break;
    case LayersAction:
        if (m_layersActionLink && m_layersActionLink->isDefined()) {
            if (controller)
                controller->performHideShowLayers(m_layersActionLink.get());
        } else if (graphic) {
            graphic->setLink({});
        }
        break;
    default:
        break;
    }
    recordClickedGraphic(nullptr);
}

void Link::followURL(LinkWindowController* controller) const
{
    Workspace& workspace = Workspace::sharedWorkspace();
    const QUrl base = controller ? controller->linkBaseURL() : QUrl();
    const QUrl written(fullyEncodeAsIURIReference(m_text.trimmed()), QUrl::StrictMode);
    const QUrl address = base.isValid() && !base.isEmpty() ? base.resolved(written) : written;
    if (m_text.trimmed().isEmpty() || !address.isValid() || address.isRelative()) {
        workspace.beep();
        return;
    }
    if (address.isLocalFile()) {
        // A file address is a file action: only pictures and documents open.
        const QString path = address.toLocalFile();
        if (!Workspace::isImageOrDocument(path) || !workspace.openFile(path))
            workspace.beep();
        return;
    }
    // Addresses other than web and mail ones open only when the user agrees.
    if (!workspace.openURL(address))
        workspace.beep();
}

void Link::followFile() const
{
    Workspace& workspace = Workspace::sharedWorkspace();
    const QString path = fullPath();
    // Programs and scripts linked from a document never start from a click.
    if (path.isEmpty() || !Workspace::isImageOrDocument(path) || !workspace.openFile(path))
        workspace.beep();
}

void Link::followScript(LinkWindowController* controller, Graphic* graphic)
{
    const auto report = [controller](const QVariantMap& error) {
        if (controller)
            controller->displayError(error);
    };
    LinkScriptRunner* runner = scriptRunner();
    if (!runner) {
        report(scriptError(QStringLiteral("Scripts cannot run: no script engine is installed.")));
        return;
    }
    const QString subject = m_linkType == ScriptSource ? m_text : scriptSource();
    if (!Workspace::sharedWorkspace().confirm(subject.isEmpty() ? displayString() : subject))
        return;
    QVariantMap error;
    if (m_linkType == ScriptSource) {
        const std::optional<QByteArray> compiled = runner->compile(m_text, &error);
        if (!compiled) {
            report(error);
            return;
        }
        // Compiled once, kept compiled: the action is a compiled script from now on.
        m_linkType = CompiledScript;
        m_compiledScript = *compiled;
        m_text.clear();
        if (graphic)
            graphic->didChange(0);
    }
    if (!runner->execute(m_compiledScript, &error))
        report(error);
}
