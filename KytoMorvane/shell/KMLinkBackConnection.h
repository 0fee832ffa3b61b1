#pragma once
// The server side of a live link, as a document opened for another application sees it: who
// asked for the edit, how the edited graphics go back, and how the link ends. The live-link
// server makes one for each edit request it opens a document for.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"

#include <QString>
#include <QVariantMap>

class KMLinkBackConnection : public KFObject {
public:
    // The name the client gave the edited item, and the client application's name.
    virtual QString sourceName() const = 0;
    virtual QString sourceApplicationName() const = 0;
    // Sends the edited content back (pasteboard type → data); false with *error when the client
    // did not take it (it quit, or the link broke).
    virtual bool sendEdit(const QVariantMap& pasteboard, KMError* error) = 0;
    virtual void closeLink() = 0;
};
