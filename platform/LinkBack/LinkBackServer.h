#pragma once
// The editing side of live links: a program publishes itself under a server name and a bundle
// identifier, each a socket in the user's runtime folder that only this user may open; each
// client is checked to run as this user, and its requests are read with the strict
// property-list reader within the channel's frame limits. An edit request becomes a served link
// for the delegate; what the delegate cannot do, and every malformed request, is answered to
// the client with the reason.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class LinkBackChannel;
class LinkBackServedLink;

// Told on the main thread when a client asks for an item to be edited (the link's pasteboard
// then holds the item's LinkBack properties under LinkBackPboardType) and when a client ends a
// link. A request the delegate cannot carry out raises (any std::exception): the client gets
// the exception's text as the reason.
class LinkBackServerDelegate {
public:
    virtual ~LinkBackServerDelegate() = default;
    virtual void linkBackClientDidRequestEdit(LinkBackServedLink* link) = 0;
    virtual void linkBackDidClose(LinkBackServedLink* link) = 0;
};

// One item a client asked this program to edit.
class LinkBackServedLink : public KFObject {
public:
    ~LinkBackServedLink() override;
    LinkBackServedLink(const LinkBackServedLink&) = delete;
    LinkBackServedLink& operator=(const LinkBackServedLink&) = delete;

    QString itemKey() const { return m_itemKey; }
    // The names the client gave: the item's, and its own application's (both may be empty).
    QString sourceName() const { return m_sourceName; }
    QString sourceApplicationName() const { return m_sourceApplicationName; }
    Ref<KFObject> representedObject() const { return m_representedObject; }
    void setRepresentedObject(const Ref<KFObject>& object) { m_representedObject = object; }
    // The client's request: LinkBackPboardType → the item's LinkBack properties; after an
    // edit, what was sent.
    const QVariantMap& pasteboard() const { return m_pasteboard; }
    bool isOpen() const;
    // Sends an edit (pasteboard type → data) to the client; false (with error) when the link
    // is closed or the edit could not go out.
    bool sendEdit(const QVariantMap& pasteboard, KMError* error = nullptr);
    // Ends the link, tells the client, and tells the delegate once.
    void closeLink();

private:
    friend class LinkBackServerConnection;
    LinkBackServedLink(const QString& itemKey, std::shared_ptr<LinkBackChannel> channel);
    void linkClosed();

    QString m_itemKey;
    QString m_sourceName;
    QString m_sourceApplicationName;
    Ref<KFObject> m_representedObject;
    QVariantMap m_pasteboard;
    std::shared_ptr<LinkBackChannel> m_channel; // the client's, shared by its links
    LinkBackServerDelegate* m_delegate = nullptr; // cleared once closed or retracted
    bool m_closed = false;
};

namespace LinkBackServer {

// The message kind of a failure answer and the key of its reason.
extern const QString ErrorMessage; // "Error"
extern const QString ReasonKey;    // "Reason"

// Listens as the name and as the bundle identifier (a link naming either reaches the
// delegate); false (with error) when a socket cannot be made. Publishing again gives the
// delegate to the sockets and to the links already open.
bool publishServerWithName(const QString& name, const QString& bundleIdentifier, LinkBackServerDelegate* delegate,
                           KMError* error = nullptr);
// Stops listening under the pair; clients' links stay open but report to no delegate.
void retractServerWithName(const QString& name, const QString& bundleIdentifier);
// The clients connected right now (to published or retracted servers).
int servedClientCount();

} // namespace LinkBackServer
