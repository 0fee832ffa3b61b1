/*
 * Turns the path of a regular file into an alias that can be stored as bytes and resolved again
 * later. Creation pairs the cleaned absolute path with a fingerprint taken from one stat. data()
 * and aliasWithData() mirror each other field by field, the reader checking lengths before it
 * takes bytes. path() tries the stored path first and falls back to search(), which compares
 * fingerprints rather than paths.
 */
#include "KytoFoundation/KFAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QStringDecoder>
#include <sys/stat.h>

namespace {

// Alias data: magic, version, fingerprint, then the UTF-8 path with its length. Big-endian.
constexpr char kAliasMagic[4] = {'K', 'F', 'A', 'L'};
constexpr uint8_t kAliasVersion = 1;
// Magic 4, version 1, four fingerprint fields of 8 and a path length of 2: 39 bytes before the
// path starts.
constexpr int kAliasHeaderBytes = 4 + 1 + 4 * 8 + 2;

enum AliasErrorCode { kAliasNoSuchFile = 1, kAliasBadData = 2 };

KMError aliasError(int code, const QString& reason)
{
    return KMError(KMErrorDomain, code,
                   code == kAliasNoSuchFile ? QStringLiteral("The file cannot be found.")
                                            : QStringLiteral("The file alias is damaged."),
                   reason);
}

// Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005.
KFAlias::Fingerprint fingerprintFromStat(const struct stat& st)
{
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// True for a regular file only, but isDirectory is set before that test, so search() can still
// recognise a folder after a false. With followLinks off a symbolic link is looked at as itself
// and counts as neither file nor folder.
bool fingerprintOf(const QString& path, bool followLinks, KFAlias::Fingerprint* out, bool* isDirectory = nullptr)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode))
        return false;
    *out = fingerprintFromStat(st);
    return true;
}

void putAliasBigEndian(QByteArray& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Reads fixed-size big-endian fields from a byte array, never past its end.
class AliasCursor {
public:
    // The cursor keeps a reference, so the byte array must outlive it. take() has no range check
    // of its own: has() must have succeeded for the bytes it consumes.
    explicit AliasCursor(const QByteArray& bytes) : m_bytes(bytes) {}
    bool has(qsizetype count) const { return count >= 0 && m_bytes.size() - m_offset >= count; }
    uint64_t take(int bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | uint8_t(m_bytes[m_offset++]);
        return value;
    }
    QByteArray takeBytes(qsizetype count)
    {
        const QByteArray result = m_bytes.mid(m_offset, count);
        m_offset += count;
        return result;
    }
    bool atEnd() const { return m_offset == m_bytes.size(); }

private:
    const QByteArray& m_bytes;
    qsizetype m_offset = 0;
};

} // namespace

KFAlias::FileState KFAlias::fileStateAtPath(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return fileStateFromStat(st);
}

KFAlias::FileState KFAlias::fileStateFromStat(const struct stat& st)
{
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    if (state.regular)
        state.fingerprint = fingerprintFromStat(st);
    return state;
}

Ref<KFAlias> KFAlias::aliasWithPath(const QString& path, KMError* error)
{
    // The stat is made at the cleaned absolute path, the same form that gets stored, so path and
    // fingerprint belong together.
    return aliasWithFileState(path, fileStateAtPath(QDir::cleanPath(QFileInfo(path).absoluteFilePath())), error);
}

Ref<KFAlias> KFAlias::aliasWithFileState(const QString& path, const FileState& state, KMError* error)
{
    if (path.isEmpty() || !state.regular) {
        setError(error, aliasError(kAliasNoSuchFile, QStringLiteral("No regular file at \"%1\".").arg(path)));
        return {};
    }
    // The length limit below also keeps the encoded size within the two bytes data() writes for
    // it.
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
    // A UTF-8 character takes at most three bytes per UTF-16 unit: short paths need no encoding.
    if (absolute.size() * 3 > kMaxPathBytes && absolute.toUtf8().size() > kMaxPathBytes) {
        setError(error, aliasError(kAliasNoSuchFile, QStringLiteral("The path is too long.")));
        return {};
    }
    return Ref<KFAlias>(new KFAlias(absolute, state.fingerprint));
}

Ref<KFAlias> KFAlias::aliasWithData(const QByteArray& data, KMError* error)
{
    AliasCursor cursor(data);
    // This one check covers all the fixed fields, so the takes down to the path length need no
    // further test.
    if (!cursor.has(kAliasHeaderBytes) || cursor.takeBytes(4) != QByteArray(kAliasMagic, 4)) {
        setError(error, aliasError(kAliasBadData, QStringLiteral("The data is not a file alias.")));
        return {};
    }
    if (const uint64_t version = cursor.take(1); version != kAliasVersion) {
        setError(error, aliasError(kAliasBadData, QStringLiteral("Unknown alias version %1.").arg(version)));
        return {};
    }
    Fingerprint fingerprint;
    fingerprint.device = cursor.take(8);
    fingerprint.inode = cursor.take(8);
    fingerprint.size = int64_t(cursor.take(8));
    fingerprint.modificationNanoseconds = int64_t(cursor.take(8));
    const qsizetype length = qsizetype(cursor.take(2));
    // Two length bytes can claim up to 65535, so the value is held both to kMaxPathBytes and to
    // the bytes really left before the path is copied.
    if (length == 0 || length > kMaxPathBytes || !cursor.has(length)) {
        setError(error, aliasError(kAliasBadData, QStringLiteral("The alias's path length is out of range.")));
        return {};
    }
    const QByteArray utf8 = cursor.takeBytes(length);
    // The conversion to QString runs the decoding, so hasError() has its answer only after it.
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(utf8);
    // The path must have the form aliasWithFileState() stores, with no bytes after it. For example
    // "/a/../b" cleans to "/b", differs from what was read and is refused.
    if (!cursor.atEnd() || decoder.hasError() || utf8.contains('\0') || !path.startsWith('/')
        || QDir::cleanPath(path) != path) {
        setError(error, aliasError(kAliasBadData, QStringLiteral("The alias's path is malformed.")));
        return {};
    }
    return Ref<KFAlias>(new KFAlias(path, fingerprint));
}

// The fields must be written in the order aliasWithData() takes them, and a changed layout needs a
// new kAliasVersion or older data would be misread. Signed values pass through uint64_t, so a time
// before 1970 comes back unchanged.
QByteArray KFAlias::data() const
{
    const QByteArray utf8 = m_path.toUtf8();
    QByteArray out(kAliasMagic, 4);
    putAliasBigEndian(out, kAliasVersion, 1);
    putAliasBigEndian(out, m_fingerprint.device, 8);
    putAliasBigEndian(out, m_fingerprint.inode, 8);
    putAliasBigEndian(out, uint64_t(m_fingerprint.size), 8);
    putAliasBigEndian(out, uint64_t(m_fingerprint.modificationNanoseconds), 8);
    putAliasBigEndian(out, uint64_t(utf8.size()), 2);
    return out + utf8;
}

QString KFAlias::path(const QString& searchRoot) const
{
    // The fingerprint read here is not compared: a file edited in place has a new size and time
    // but still resolves to its path.
    Fingerprint current;
    if (fingerprintOf(m_path, true, &current))
        return m_path;
    return searchRoot.isEmpty() ? QString() : search(QDir::cleanPath(QFileInfo(searchRoot).absoluteFilePath()));
}

// Breadth first, so the shallowest match wins. The same file (device and inode, size and time
// unchanged) ends the search at once; a file of the same name, size and time (a copy that kept
// its time) is remembered as the answer should no identical file turn up. Symbolic links are
// never followed, so the search stays inside the tree.
QString KFAlias::search(const QString& root) const
{
    const QString wantedName = QFileInfo(m_path).fileName();
    QString sameNameCandidate;
    QQueue<std::pair<QString, int>> folders;
    folders.enqueue({root, 0});
    int visited = 0;
    while (!folders.isEmpty()) {
        const auto [folder, depth] = folders.dequeue();
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                             | QDir::System,
                                                         QDir::Name);
        for (const QString& name : names) {
            // Folders and links count as well as files; the 20001st entry ends the search with the
            // candidate found so far, if there is one.
            if (++visited > kMaxSearchEntries)
                return sameNameCandidate;
            const QString entry = folder + '/' + name;
            Fingerprint found;
            bool isDirectory = false;
            if (fingerprintOf(entry, false, &found, &isDirectory)) {
                // The name plays no part here, so a file that was renamed as well as moved is
                // found.
                if (found == m_fingerprint)
                    return entry;
                if (sameNameCandidate.isEmpty() && name == wantedName && found.size == m_fingerprint.size
                    && found.modificationNanoseconds == m_fingerprint.modificationNanoseconds)
                    sameNameCandidate = entry;
            } else if (isDirectory && depth < kMaxSearchDepth) {
                // The root has depth 0, so folders down to depth 8 are listed and deeper ones are
                // not entered.
                folders.enqueue({entry, depth + 1});
            }
        }
    }
    return sameNameCandidate;
}
