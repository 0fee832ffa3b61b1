/*
 * Exercises file aliases against real files in temporary folders. An alias is made from a path or
 * a file state, turned into bytes and back, and then asked for its path, either at the stored
 * place alone or with a folder to search. The tests move, copy, link and delete files between
 * those steps, so the order of the file operations is part of each case. The last test feeds in
 * damaged bytes, first by hand and then at random.
 */
#include "KytoFoundation/KFAlias.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Creates missing parent folders and returns the path, or an empty string if the file cannot be
// opened. The file is closed on return, so the bytes are written before an alias looks at it.
QString writeAliasTestFile(const QString& path, const QByteArray& bytes = "image bytes")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// Falls back to 300 when the variable is unset, not a number, zero or negative.
int aliasRandomCases()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && n > 0 ? n : 300;
}

} // namespace

TEST(KFAlias, DataRoundTripsAndResolvesByStoredPath)
{
    QTemporaryDir root;
    const QString file = writeAliasTestFile(root.filePath("a/x.png"));
    KMError error;
    Ref<KFAlias> alias = KFAlias::aliasWithPath(file, &error);
    ASSERT_TRUE(alias) << qPrintable(error.displayString());
    Ref<KFAlias> back = KFAlias::aliasWithData(alias->data(), &error);
    ASSERT_TRUE(back) << qPrintable(error.displayString());
    EXPECT_EQ(back->storedPath(), file);
    EXPECT_EQ(back->fingerprint(), alias->fingerprint());
    EXPECT_EQ(back->path(), file);

    // The error object has been through successful calls before this, so the failure must be what
    // fills it.
    EXPECT_FALSE(KFAlias::aliasWithPath(root.filePath("missing.png"), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(KFAlias::aliasWithPath(root.path())); // a folder is not a file
}

// One look at a path tells what is there; an alias made from that look is the one made by path.
TEST(KFAlias, FileStateTellsWhatIsThereAndMakesTheSameAlias)
{
    QTemporaryDir root;
    const QString file = writeAliasTestFile(root.filePath("x.png"));
    ASSERT_TRUE(QFile::link(file, root.filePath("link.png")));
    // The target is never created, so following the link finds nothing.
    ASSERT_TRUE(QFile::link(root.filePath("gone.png"), root.filePath("dangling.png")));
    // A pipe exists but is not a regular file, and opening one for reading can block until a
    // writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("pipe")).constData(), 0600), 0);
    const struct {
        const char* name;
        bool exists;
        bool regular;
    } cases[] = {
        {"x.png", true, true},          {"link.png", true, true}, // links are followed
        {"dangling.png", false, false}, {"missing.png", false, false},
        {"pipe", true, false},          {"", true, false}, // the folder itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir::cleanPath(root.filePath(c.name));
        const KFAlias::FileState state = KFAlias::fileStateAtPath(path);
        EXPECT_EQ(state.exists, c.exists);
        EXPECT_EQ(state.regular, c.regular);
        Ref<KFAlias> fromState = KFAlias::aliasWithFileState(path, state);
        Ref<KFAlias> fromPath = KFAlias::aliasWithPath(path);
        // An alias must come out exactly when the path is a regular file, by either route; only
        // then are the two compared.
        ASSERT_EQ(bool(fromState), c.regular);
        ASSERT_EQ(bool(fromPath), c.regular);
        if (c.regular) {
            EXPECT_EQ(fromState->storedPath(), fromPath->storedPath());
            EXPECT_EQ(fromState->fingerprint(), fromPath->fingerprint());
        }
    }
    EXPECT_FALSE(KFAlias::fileStateAtPath(QString()).exists);
}

// The search finds the same file (same inode) when it moved inside the tree, never leaves the
// tree through a symbolic link, and stops at the depth limit.
TEST(KFAlias, SearchFindsTheMovedFileInsideTheTreeOnly)
{
    QTemporaryDir root;
    const QString tree = root.filePath("tree");
    Ref<KFAlias> alias = KFAlias::aliasWithPath(writeAliasTestFile(tree + "/x.png"));
    ASSERT_TRUE(alias);
    // A different file of the same name and size is not taken for it.
    const QString decoy = writeAliasTestFile(tree + "/a/x.png", "image bytes");
    QFile decoyFile(decoy);
    ASSERT_TRUE(decoyFile.open(QIODevice::ReadWrite));
    // The decoy has the same name and bytes, so its time is forced apart; a file that agrees in
    // name, size and time is accepted, as the copy test below shows.
    ASSERT_TRUE(decoyFile.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
    decoyFile.close();

    ASSERT_TRUE(QDir().mkpath(tree + "/b/c"));
    // A rename within the file system keeps the inode, so the file is still recognisable under its
    // new name.
    ASSERT_TRUE(QDir().rename(tree + "/x.png", tree + "/b/c/renamed.png"));
    // Without a folder to search, only the stored path is tried.
    EXPECT_EQ(alias->path(), QString());
    EXPECT_EQ(alias->path(tree), tree + "/b/c/renamed.png");

    // Moved out of the tree, reachable only through a link inside it: not found.
    ASSERT_TRUE(QDir().mkpath(root.filePath("outside")));
    ASSERT_TRUE(QDir().rename(tree + "/b/c/renamed.png", root.filePath("outside/renamed.png")));
    ASSERT_TRUE(QFile::link(root.filePath("outside"), tree + "/link"));
    EXPECT_EQ(alias->path(tree), QString());
    // Searching from the parent reaches the file by its real folder, which shows that the link
    // alone was the obstacle before.
    EXPECT_EQ(alias->path(root.path()), root.filePath("outside/renamed.png"));

    // Deeper than the search goes: not found.
    QString deep = tree;
    // The loop runs kMaxSearchDepth + 1 times, which puts the file one folder too deep; moving it
    // up one level below lands exactly on the limit, where it must be found.
    for (int level = 0; level <= KFAlias::kMaxSearchDepth; ++level)
        deep += "/d";
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QDir().rename(root.filePath("outside/renamed.png"), deep + "/x.png"));
    EXPECT_EQ(alias->path(tree), QString());
    ASSERT_TRUE(QDir().rename(deep + "/x.png", QFileInfo(deep).absolutePath() + "/x.png"));
    EXPECT_EQ(alias->path(tree), QFileInfo(deep).absolutePath() + "/x.png");
}

// The copy has an inode of its own, so the match has to rest on name, size and time.
TEST(KFAlias, CopyKeepingNameSizeAndTimeIsFoundWhenTheOriginalIsGone)
{
    QTemporaryDir root;
    const QString original = writeAliasTestFile(root.filePath("x.png"));
    Ref<KFAlias> alias = KFAlias::aliasWithPath(original);
    ASSERT_TRUE(alias);
    const QString copy = root.filePath("copied/x.png");
    ASSERT_TRUE(QDir().mkpath(root.filePath("copied")));
    ASSERT_TRUE(QFile::copy(original, copy));
    // Keep the time to the nanosecond, as a copy that preserves times does.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(original).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The times are set through the system call because QDateTime holds only milliseconds. The
    // array order is access time, then modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
    // Removed only after its times were read, so that the stored path fails and the search has to
    // run.
    ASSERT_TRUE(QFile::remove(original));
    EXPECT_EQ(alias->path(root.path()), copy);
}

TEST(KFAlias, DamagedDataFailsClearly)
{
    QTemporaryDir root;
    Ref<KFAlias> alias = KFAlias::aliasWithPath(writeAliasTestFile(root.filePath("x.png")));
    ASSERT_TRUE(alias);
    const QByteArray good = alias->data();
    // The path length follows 4 magic bytes, 1 version byte and 32 further bytes, so it starts at
    // byte 37.
    const qsizetype lengthAt = 4 + 1 + 32;
    // Keeps the valid start and writes a matching two-byte length, high byte first, so each case
    // fails because of the path itself. An 8-byte path gets the length bytes 0 and 8.
    auto withPath = [&](const QByteArray& path) {
        QByteArray bytes = good.left(lengthAt);
        bytes.append(char(path.size() >> 8)).append(char(path.size() & 0xFF)).append(path);
        return bytes;
    };
    // The truncated header keeps one of the two length bytes. The path with a NUL passes its size
    // of 8 explicitly, since a plain literal would end at the NUL.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", QByteArray("XXXX") + good.mid(4)},
        {"unknown version", good.left(4) + char(2) + good.mid(5)},
        {"truncated header", good.left(lengthAt + 1)},
        {"truncated path", good.left(good.size() - 1)},
        {"trailing bytes", good + "z"},
        {"empty path", withPath("")},
        {"relative path", withPath("x.png")},
        {"path with dot-dot steps", withPath("/tmp/../etc/x.png")},
        {"NUL in path", withPath(QByteArray("/tmp/x\0y", 8))},
        {"invalid UTF-8", withPath("/tmp/\xff\xfe.png")},
        {"path over the limit", withPath("/" + QByteArray(KFAlias::kMaxPathBytes, 'a'))},
    };
    for (const auto& c : cases) {
        KMError error;
        EXPECT_FALSE(KFAlias::aliasWithData(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
    }

    // Random damage never crashes; whatever is accepted gives back the bytes it was read from.
    QRandomGenerator random(2125);
    for (int i = 0, n = aliasRandomCases(); i < n; ++i) {
        QByteArray bytes = good;
        // Overwrites one to five bytes; a byte may get its old value back, so some inputs stay
        // valid.
        for (int flips = random.bounded(1, 6); flips > 0; --flips)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        // About one input in four is also cut short, possibly to nothing.
        if (random.bounded(4) == 0)
            bytes.truncate(random.bounded(int(bytes.size())));
        // Damage may still leave readable data. Then the alias must write the same bytes again,
        // which rules out silently correcting them.
        if (Ref<KFAlias> read = KFAlias::aliasWithData(bytes)) {
            EXPECT_EQ(read->data(), bytes);
        }
    }
}
