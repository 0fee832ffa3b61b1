#pragma once
// A folder on a small file system of its own that the test fills up, so that writes into it fail
// as they do on a full disk: short writes, then "No space left on device". The file system is a
// tmpfs mounted in a mount namespace private to the test process, so it is seen by no other
// process and goes away with the test's process at the latest.
#include <QString>

class FullDiskFolder {
public:
    // Mounts a file system of capacityBytes (whole pages); check isValid.
    explicit FullDiskFolder(qint64 capacityBytes = qint64(4) * 1024 * 1024);
    ~FullDiskFolder();
    FullDiskFolder(const FullDiskFolder&) = delete;
    FullDiskFolder& operator=(const FullDiskFolder&) = delete;

    // False where mounting is not allowed (not root); whyNot() then says what failed.
    bool isValid() const { return !m_path.isEmpty(); }
    QString whyNot() const { return m_whyNot; }

    QString path() const { return m_path; }
    QString filePath(const QString& name) const;

    // Takes up the free space so that only freeBytes stay writable (rounded down to pages).
    bool fill(qint64 freeBytes = 0);
    // Frees what fill took.
    void drain();

private:
    QString m_path;
    QString m_whyNot;
};

// Skips the test with the reason when the folder could not be made.
#define MORVANE_REQUIRE_FULL_DISK(folder) \
    if (!(folder).isValid())              \
    GTEST_SKIP() << "no small file system to fill: " << (folder).whyNot().toStdString()
