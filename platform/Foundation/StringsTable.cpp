/*
 * Parses string tables into a hash from key to value. read() checks the file's size and hands its
 * bytes to parse(), which decodes them to text and walks it with one Cursor. Each turn of the
 * parse loop takes one entry, skipping white space and comments between tokens. The cursor only
 * moves forward, so its position when a step fails is what the error message reports.
 */
#include "Foundation/StringsTable.h"
#include "Foundation/BoundedRead.h"

#include <QFile>
#include <QStringDecoder>

namespace StringsTableDetail {

// A cursor over the decoded text; every read is bounds-checked.
class Cursor {
public:
    explicit Cursor(const QString& text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null character past the end, so looking one ahead from the last character is
    // harmless and matches no token.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    QChar next() { return atEnd() ? QChar() : m_text.at(m_pos++); }
    qsizetype position() const { return m_pos; }

    // Skips white space and comments; false on an unterminated block comment.
    bool skipSpace()
    {
        while (!atEnd()) {
            if (peek().isSpace()) {
                ++m_pos;
            } else if (peek() == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n')
                    ++m_pos;
            } else if (peek() == u'/' && peek(1) == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Reads a quoted string at the cursor; nullopt when there is none or it is malformed.
    std::optional<QString> quoted()
    {
        // The character is consumed even when it is not a quote, so a table starting with a bare
        // letter is reported at character 1, not 0.
        if (next() != u'"')
            return std::nullopt;
        QString out;
        while (!atEnd()) {
            const QChar c = next();
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            const QChar e = next();
            switch (e.unicode()) {
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                // Near the end of the text mid() returns fewer than four characters, which could
                // still parse as a number, hence the length test as well.
                if (!ok || m_pos + 4 > m_text.size())
                    return std::nullopt;
                m_pos += 4;
                // Each escape gives one UTF-16 unit: \U00e9 becomes é, and a character beyond
                // U+FFFF takes two escapes in a row, such as \Ud83d\Ude00.
                out += QChar(char16_t(code));
                break;
            }
            default:
                // A null here arises when the backslash was the last character. Other unlisted
                // escapes just lose the backslash, so \q gives q.
                if (e.isNull())
                    return std::nullopt;
                out += e;
            }
        }
        return std::nullopt;
    }

private:
    // Held by reference: the text must outlive the cursor, as parse() ensures with its local.
    const QString& m_text;
    qsizetype m_pos = 0;
};

QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                    : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    QString text = QString::fromUtf8(bytes);
    // U+FEFF does not count as white space, so a mark left in place would make the first key fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace StringsTableDetail

QHash<QString, QString> StringsTable::parse(const QByteArray& bytes, QString* error)
{
    QHash<QString, QString> table;
    const QString text = StringsTableDetail::decode(bytes);
    StringsTableDetail::Cursor cursor(text);
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1 at character %2").arg(QLatin1String(what)).arg(cursor.position());
        // Returns the entries gathered so far, not an empty table.
        return table;
    };
    if (error)
        error->clear();
    for (;;) {
        if (!cursor.skipSpace())
            return fail("unterminated comment");
        // The one successful exit: the text may end only between entries, after a semicolon or
        // before any key.
        if (cursor.atEnd())
            return table;
        const auto key = cursor.quoted();
        if (!key)
            return fail("expected a quoted key");
        if (!cursor.skipSpace())
            return fail("unterminated comment");
        QString value = *key; // `"key";` stands for itself
        if (cursor.peek() == u'=') {
            cursor.next();
            if (!cursor.skipSpace())
                return fail("unterminated comment");
            const auto quotedValue = cursor.quoted();
            if (!quotedValue)
                return fail("expected a quoted value");
            value = *quotedValue;
            if (!cursor.skipSpace())
                return fail("unterminated comment");
        }
        if (cursor.next() != u';')
            return fail("expected ';'");
        // A repeated key replaces the earlier value, so the last entry wins.
        table.insert(*key, value);
    }
}

QHash<QString, QString> StringsTable::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (file.size() > kMaximumTableBytes) {
        if (error)
            *error = QStringLiteral("string table larger than %1 bytes").arg(kMaximumTableBytes);
        return {};
    }
    // The limit is passed again because the size test above holds only for the moment it was made;
    // the file may grow before it is read.
    return parse(readAtMost(file, kMaximumTableBytes), error);
}
