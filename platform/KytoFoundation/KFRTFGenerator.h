#pragma once
// Builds RTF text piece by piece (characters, ASCII text, ready-made RTF) and keeps the plain
// text of what was added alongside.
#include <QByteArray>
#include <QString>

class KFRTFGenerator {
public:
    // A Unicode character: escaped as RTF needs ("\\", "{", "}", "\\par" for a line feed,
    // "\\uN?" beyond ASCII).
    void appendCharacter(char32_t c);
    // Text whose characters are appended one by one.
    void appendString(const QString& text);
    // ASCII bytes, appended as characters (bytes of 128 and above are taken as Latin-1).
    void appendASCII(const QByteArray& text);
    // RTF control text, inserted as it is (it adds nothing to the plain text).
    void appendRTFData(const QByteArray& rtf) { m_body += rtf; }

    // The whole RTF document.
    QByteArray rtfData() const;
    // What was appended, without the document's header and closing brace, for writers that
    // build their own header (font and colour tables).
    const QByteArray& rtfBody() const { return m_body; }
    // The plain text of the characters added.
    const QString& asciiString() const { return m_plain; }
    bool isEmpty() const { return m_body.isEmpty(); }

private:
    QByteArray m_body;
    QString m_plain;
};
