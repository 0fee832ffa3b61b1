#pragma once
// Temporary files of the process: all live in one private folder (mode 0700, made on first use,
// removed with its contents when the process exits). Every request gets a fresh subfolder, so a
// file keeps the name it was asked for without meeting another file of that name.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QString>

// A path for a new temporary file called name (reduced to one safe file-name component); the
// file itself is not created. Empty with error set when no scratch folder can be made.
QString scratchFilenameNamed(const QString& name, KMError* error);

// The process's scratch folder; empty with error set when it cannot be made.
QString scratchFolder(KMError* error = nullptr);

// One temporary file, created empty (mode 0600) and removed when the object goes away.
class KFScratchFile : public KFObject {
public:
    static Ref<KFScratchFile> scratchFileNamed(const QString& name, KMError* error);
    ~KFScratchFile() override;

    const QString& filename() const { return m_filename; }
    // The file's current bytes (empty when it cannot be read).
    QByteArray contentData() const;

private:
    explicit KFScratchFile(QString filename) : m_filename(std::move(filename)) {}
    QString m_filename;
};
