#pragma once
// The keys and kinds of the messages a live-link channel carries, the same for the client's
// sessions and the editing side.
#include <QString>

namespace LinkBackMessages {

inline const QString MessageKey = QStringLiteral("Message");
inline const QString ItemKeyKey = QStringLiteral("ItemKey");
inline const QString SourceNameKey = QStringLiteral("SourceName");
inline const QString SourceApplicationKey = QStringLiteral("SourceApplication");
inline const QString DataKey = QStringLiteral("Data");
inline const QString PasteboardKey = QStringLiteral("Pasteboard");
inline const QString ReasonKey = QStringLiteral("Reason");
inline const QString EditMessage = QStringLiteral("Edit");
inline const QString SendEditMessage = QStringLiteral("SendEdit");
inline const QString CloseMessage = QStringLiteral("Close");
// The editor's answer to a request it could not carry out (with ReasonKey); it ends the request.
inline const QString ErrorMessage = QStringLiteral("Error");

} // namespace LinkBackMessages
