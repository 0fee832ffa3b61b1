#pragma once
// The per-object decryptor of an encrypted file: it turns the stored bytes of one object's strings
// and streams back into plain bytes. A file's security handler hands out one for each object it
// reads. No security handler is built in, so an encrypted file opens only where one is registered.
#include "KytoFoundation/KFObject.h"

#include <QByteArray>

class PDFSpecificEncryptionHandler : public KFObject {
public:
    // Decrypts the bytes in place.
    virtual void decryptMutableData(QByteArray& data) = 0;
};
