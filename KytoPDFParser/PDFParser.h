#pragma once
// Reads PDF syntax from a buffer, from an offset up to a terminating keyword, leaving what it
// read on an operand stack: an indirect object up to "endobj", a trailer up to "startxref". Given
// a drawer, it runs a content stream instead: each operator found in the drawer class's table is
// called at once with its operands. The bytes are untrusted: what is malformed raises a
// PDFException, never reads past the end, and nesting is bounded.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class PDFArray;
class PDFCrossReferenceTable;
class PDFInlineImageStream;
class PDFParserDispatchTable;
class PDFParserDrawer;
class PDFObjectDecryptor;

class PDFParser : public KFObject {
public:
    // Arrays and dictionaries open at once deeper than this are refused ("PDF Corrupt"): freeing
    // or writing a value nests as deep as the value.
    static constexpr int kMaxNesting = 64;

    explicit PDFParser(const QByteArray& data, uint32_t offset = 0, std::shared_ptr<const PDFCrossReferenceTable> xrefs = {});
    ~PDFParser() override;
    static Ref<PDFParser> parserWithData(const QByteArray& data, uint32_t offset, std::shared_ptr<const PDFCrossReferenceTable> xrefs)
    {
        return makeRef<PDFParser>(data, offset, std::move(xrefs));
    }

    // Strings and streams read afterwards are decrypted with it.
    void setDecryptor(PDFObjectDecryptor* decryptor);
    // While set (not empty), every name read that it holds is replaced by its translation.
    void setNameTranslationDictionary(const QHash<QString, QString>& dictionary) { m_translation = dictionary; }

    // Reads tokens from the current offset up to the terminator (which is not pushed) or the end
    // of the data (logged), on a new operand stack, and answers the stack.
    PDFArray& parseUpToString(const QByteArray& terminator, PDFParserDrawer* drawer = nullptr);
    void pushMark();
    // For the drawer's ID operator, the offset just after ID: makes the dictionary from the
    // stack down to the mark that BI pushed and reads the image data up to EI.
    Ref<PDFInlineImageStream> parseInlineImageStream();

    PDFArray& stack() { return *m_stack; }
    const std::shared_ptr<const PDFCrossReferenceTable>& xrefs() const { return m_xrefs; }
    uint32_t scanOffset() const { return m_offset; }
    void setScanOffset(uint32_t offset) { m_offset = std::min(offset, m_length); }
    const QByteArray& pdfData() const { return m_data; }

    // Line-oriented reads of cross-reference tables.
    void skipWhiteSpaceAndComments();
    // A run of letters ("xref", "trailer", "n"); empty when none stands next.
    QByteArray readKeyword();
    // An unsigned decimal of at most 18 digits, or none.
    std::optional<qint64> readUnsigned();

private:
    bool dispatch(uchar first, const PDFParserDispatchTable& table, PDFParserDrawer& drawer);
    void openNesting();
    void closeNesting() { m_nesting = std::max(0, m_nesting - 1); }

    QByteArray m_data;
    uint32_t m_length;
    uint32_t m_offset;
    Ref<PDFArray> m_stack;
    std::shared_ptr<const PDFCrossReferenceTable> m_xrefs;
    QHash<QString, QString> m_translation;
    Ref<PDFObjectDecryptor> m_cryptor;
    int m_nesting = 0;
};
