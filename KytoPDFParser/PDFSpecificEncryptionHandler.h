#pragma once
// What decrypts the strings and streams of one object of an encrypted file. Decryptors come
// from encryption bundles; the library itself delivers none.
#include "KytoFoundation/KFObject.h"

#include <QByteArray>

class PDFSpecificEncryptionHandler : public KFObject {
public:
    // Decrypts the bytes in place.
    virtual void decryptMutableData(QByteArray& data) = 0;
};
