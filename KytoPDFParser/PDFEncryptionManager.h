#pragma once
// The registry of decryptors for encrypted PDF files, by the security handler's name (the
// Encrypt dictionary's Filter). Decryptors come from plug-in bundles, none of which ships with
// the program: a bundle registers its class under this registrant with a "Filter" entry, and is
// loaded when a file of that handler is first opened.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "PDFObjectDecryptor.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>

class KFBundledClass;
class KFPluginBundle;
class PDFDictionary;

// What an encryption bundle's class is: made by the registry, then given the file's trailer.
class PDFEncryptionHandler : public KFObject {
public:
    // False when the file cannot be decrypted (for example, it needs a password).
    virtual bool initFromTrailer(PDFDictionary& trailer) = 0;
    // The decryptor of the strings and streams of one object.
    virtual Ref<PDFObjectDecryptor> handlerForObject(uint32_t number, uint32_t generation) = 0;
};

class PDFEncryptionManager {
public:
    // The registrant name under which bundle descriptions reach registerItemName.
    static const QString RegistrantName;

    // Called by the bundle registry for each item a bundle registers here.
    static void registerItemName(const QString& className, KFPluginBundle* bundle, const QVariantMap& description);
    // Makes the registry receive the bundle registry's encryption items.
    static void installBundleRegistrant();
    // A new, not yet initialised handler of the class registered for the Filter (its bundle
    // loaded now), or null.
    static Ref<PDFEncryptionHandler> classForEncryptionType(const QString& filter);
    // Forgets every registration (tests).
    static void resetRegistrations();
};
