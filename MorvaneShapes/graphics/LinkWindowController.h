#pragma once
// What a followed click action asks of the window it was clicked in: the base of relative
// addresses, and carrying out jumps, layer changes and script errors. The document window and
// the presentation answer it; an action keeps no reference to it, and a follow still waiting
// when the window goes is dropped.
#include <QUrl>
#include <QVariantMap>

class DocumentJump;
class LayersActionLink;

class LinkWindowController {
public:
    virtual ~LinkWindowController();

    // Relative addresses resolve against this; empty for an unsaved document.
    virtual QUrl linkBaseURL() const = 0;
    virtual void performJump(DocumentJump* jump) = 0;
    virtual void performHideShowLayers(LayersActionLink* layersAction) = 0;
    // The error dictionary of a script that did not compile or run.
    virtual void displayError(const QVariantMap& error) = 0;
};
