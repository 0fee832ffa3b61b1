#pragma once
// The live-link server: while the program runs it serves as "KytoMorvane" under both of the
// program's identifiers; a client's request to edit an embedded drawing opens it in an untitled
// document (or shows the document already editing it), and that document sends the edited
// drawing back when saved.
#include "LinkBack/LinkBackServer.h"

#include <QList>
#include <QVariantMap>

class KMModel;
class KMMorvaneDocument;

// The program's identifiers a link may name (the first is the document model's).
extern const QString KMApplicationBundleIdentifier; // "com.morvane.kytomorvane"

class LinkBackHelper : public LinkBackServerDelegate {
public:
    // The name the program serves under.
    static const QString ServerName; // "KytoMorvane"

    // Publishes the server with a new helper as its delegate (at the end of launch); false
    // with the reason when the sockets cannot be made.
    static bool controllerStartRunning(KMError* error = nullptr);
    // Retracts it (at termination).
    static void controllerWillEnd();
    // The helper serving now; null when not running.
    static LinkBackHelper* runningHelper();

    // The document editing the client's item of that key, or null.
    KMMorvaneDocument* documentForItemKey(const QString& itemKey) const;

    void linkBackClientDidRequestEdit(LinkBackServedLink* link) override;
    void linkBackDidClose(LinkBackServedLink* link) override;

    // Loads the drawing of a graphic-format dictionary into an empty canvas, centred on it, and
    // leaves its document unedited with nothing to undo.
    static void loadLinkBackData(const QVariantMap& appData, KMModel* canvas);

private:
    QList<LinkBackServedLink*> m_served; // links with a document, until they close
};
