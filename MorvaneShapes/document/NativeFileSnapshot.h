#pragma once
// A native file as the document stood at one moment: the document dictionary and every other
// input of the writer, taken on the main thread. Nothing in it is shared with the live document
// except immutable bytes, so serialising, compressing and writing it may run on any thread while
// the user goes on editing.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QVariantMap>

#include <memory>

class FileWrapper;

class NativeFileSnapshot {
public:
    QVariantMap dictionary;
    KFDataCompression::Method compression = KFDataCompression::Method::None;
    // Null for a flat file; otherwise the package's members other than "data.plist".
    std::shared_ptr<FileWrapper> package;
    // Why the members could not be taken (a member's file gone); the write then fails with it.
    KMError failure;

    // A wrapper tree that owns its bytes: regular files keep their contents (read now when
    // still on disk), folders and links are rebuilt, names kept. Null for null, and null with
    // *error when a member's bytes cannot be read.
    static std::shared_ptr<FileWrapper> detachedCopy(const std::shared_ptr<FileWrapper>& wrapper, KMError* error);

    // The whole file (flat) or package, made once; null with *error when the dictionary cannot
    // be serialised.
    std::shared_ptr<FileWrapper> takeFileWrapper(KMError* error);
    // NSCocoaErrorDomain 512 "Could not save" for path, with the reason when there is one.
    static KMError couldNotSave(const QString& path, const QString& reason);

    // Writes it at path atomically: a failure leaves what was there as it was. NSCocoaErrorDomain
    // 512 "Could not save" with the reason.
    bool writeToPath(const QString& path, KMError* error);
};
