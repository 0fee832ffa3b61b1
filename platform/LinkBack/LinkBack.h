#pragma once
// Live editing of an embedded item in another application of the same user. The client asks the
// editing application (the server its LinkBack properties name) to open the item; each edit the
// server sends back arrives on the session's pasteboard and is announced to the delegate. The
// channel is a local socket in the user's runtime folder whose peer must run as the same user;
// everything read from it goes through the strict property-list reader with bounded frames.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class LinkBack;
class LinkBackChannel;

// The pasteboard type whose property list is the item's LinkBack properties.
extern const QString LinkBackPboardType; // "LinkBackData"

// A new, unique key for an item being edited.
QString LinkBackUniqueItemKey();

class LinkBackDelegate {
public:
    virtual ~LinkBackDelegate() = default;
    // The session ended (the server closed it, went away, or closeLink was called).
    virtual void linkBackDidClose(LinkBack* link) = 0;
    // The server sent an edit: the session's pasteboard holds it.
    virtual void linkBackServerDidSendEdit(LinkBack* link) = 0;
};

class LinkBack : public KFObject {
public:
    // The key of the LinkBack properties that names the editing application's socket.
    static const QString ServerNameKey; // "ServerName"
    // The socket name prefix in the user's runtime folder.
    static const QString SocketPrefix; // "morvane-linkback-"
    // Server names are plain names: at most this many letters, digits, '.', '_' or '-'.
    static constexpr int kMaxServerNameLength = 64;
    // The largest message either side accepts (an edited picture included).
    static constexpr qint64 kMaxMessageBytes = 64LL * 1024 * 1024;
    // How long opening the channel may take before the edit is given up.
    static constexpr int kConnectTimeout = 3000; // milliseconds

    ~LinkBack() override;
    LinkBack(const LinkBack&) = delete;
    LinkBack& operator=(const LinkBack&) = delete;

    // Asks the server named in data to edit the item. With a session already open under itemKey
    // the request goes through it again and that session is answered; otherwise a new session,
    // or null (with error) when no server of that name answers as this user.
    static Ref<LinkBack> editLinkBackData(const QVariantMap& data, const QString& sourceName,
                                          LinkBackDelegate* delegate, const QString& itemKey,
                                          KMError* error = nullptr);
    // The key of the LinkBack properties that carries the server's own data about the item.
    static const QString ApplicationDataKey; // "ApplicationData"
    // The LinkBack properties of an item the server named serverName can edit again from appData.
    static QVariantMap linkBackDataWithServerName(const QString& serverName, const QVariant& appData);
    // The titles of the Edit menu's LinkBack item: with no linked item selected, with several,
    // and for one item, named after the application that edits it.
    static QString editNoneMenuTitle();
    static QString editMultipleMenuTitle();
    static QString editMenuTitle(const QVariantMap& data);
    // The socket path a server name stands for, or empty when the name is not a plain name.
    static QString socketPathForServerName(const QString& serverName);

    QString itemKey() const { return m_itemKey; }
    Ref<KFObject> representedObject() const { return m_representedObject; }
    void setRepresentedObject(const Ref<KFObject>& object) { m_representedObject = object; }
    // The last edit: pasteboard type (a MIME type) → data; LinkBackPboardType → its properties.
    const QVariantMap& pasteboard() const { return m_pasteboard; }
    bool isOpen() const;
    // Ends the session, tells the server, and tells the delegate once.
    void closeLink();

private:
    friend class LinkBackChannel;
    LinkBack(const QString& itemKey, LinkBackDelegate* delegate);
    bool sendEditRequest(const QVariantMap& data, const QString& sourceName, KMError* error);
    void receive(const QVariantMap& message);
    void channelClosed();

    QString m_itemKey;
    LinkBackDelegate* m_delegate = nullptr; // cleared once closed
    Ref<KFObject> m_representedObject;
    QVariantMap m_pasteboard;
    std::unique_ptr<LinkBackChannel> m_channel;
    bool m_closed = false;
};
