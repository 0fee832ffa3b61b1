#pragma once
// Decrypts the strings and streams of one object. An encrypted file's key depends on the object
// number and generation, so whoever opens such a file gives the parser one decryptor per object it
// reads, and the parser passes it to each string and stream of that object. Without a decryptor,
// the bytes are read as stored.
#include "KytoFoundation/KFObject.h"

#include <QByteArray>

class PDFObjectDecryptor : public KFObject {
public:
    // Replaces the bytes with their decrypted form.
    virtual void decryptMutableData(QByteArray& data) = 0;
};
