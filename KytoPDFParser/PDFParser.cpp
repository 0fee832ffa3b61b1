/*
 * Reads PDF syntax as a postfix language: operands are pushed on a stack as they are met, and a
 * later token takes them off again. An opening bracket pushes a mark, and its closing bracket
 * turns what lies above the mark into one array or dictionary. With a drawer, a word of one or two
 * characters is first looked up in the drawer's table and, when found, called with operands popped
 * from the same stack. Handlers share the parser's offset, stack and nesting count with the main
 * loop, so one of them can read on from where its operator ended.
 */
#include "PDFParser.h"

#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFException.h"
#include "PDFInlineImageStream.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFParserDispatchTable.h"
#include "PDFParserDrawer.h"
#include "PDFObjectDecryptor.h"
#include "PDFString.h"
#include "PDFXref.h"

#include <QDebug>

namespace PDFParserDetail {

// Tab to carriage return, and space. A zero byte is not included; skipWhiteSpaceAndComments tests
// for it separately.
bool isSpace(uchar c) { return c == 32 || (c >= 9 && c <= 13); }

} // namespace PDFParserDetail

using namespace PDFParserDetail;

// Offsets are 32 bits wide, so data beyond UINT32_MAX bytes is not read. The clamp of m_offset
// uses m_length, which therefore has to stay declared before it.
PDFParser::PDFParser(const QByteArray& data, uint32_t offset, std::shared_ptr<const PDFCrossReferenceTable> xrefs)
    : m_data(data), m_length(uint32_t(std::min<qsizetype>(data.size(), UINT32_MAX))), m_offset(std::min(offset, m_length)),
      m_stack(makeRef<PDFArray>()), m_xrefs(std::move(xrefs))
{
}

PDFParser::~PDFParser() = default;

void PDFParser::setDecryptor(PDFObjectDecryptor* decryptor) { m_cryptor = Ref<PDFObjectDecryptor>(decryptor); }

void PDFParser::openNesting()
{
    // Counted before the mark is pushed: the 64th open array or dictionary is accepted, the 65th
    // raises.
    if (++m_nesting > kMaxNesting)
        PDFException::raise(PDFCorruptException, QStringLiteral("Objects nested deeper than %1").arg(kMaxNesting));
    m_stack->addObject(Ref<PDFObject>(PDFConstant::mark()));
}

void PDFParser::pushMark() { openNesting(); }

PDFArray& PDFParser::parseUpToString(const QByteArray& terminator, PDFParserDrawer* drawer)
{
    if (drawer) {
        drawer->setParser(this);
        drawer->beginDrawing();
    }
    const PDFParserDispatchTable* table = drawer ? drawer->parserDispatchTable() : nullptr;
    // The answer refers to this stack, and the next parse with this parser puts a new one in its
    // place, so callers should take what they need before parsing again.
    m_stack = makeRef<PDFArray>();
    m_nesting = 0;
    const char* const bytes = m_data.constData();
    const uint32_t end = m_length;
    // Held here too: an operator that parses again with this parser replaces m_stack.
    const Ref<PDFArray> held = m_stack;
    PDFArray& stack = *held;
    for (;;) {
        while (m_offset < end && isSpace(uchar(bytes[m_offset])))
            ++m_offset;
        if (m_offset >= end) {
            qWarning().noquote() << QStringLiteral("PDF invalid: found end of file while scanning for %1").arg(QString::fromLatin1(terminator));
            break;
        }
        const auto first = uchar(bytes[m_offset++]);
        switch (first) {
        case '%':
            while (m_offset < end && bytes[m_offset] != '\r' && bytes[m_offset] != '\n')
                ++m_offset;
            if (m_offset < end && bytes[m_offset] == '\r')
                ++m_offset;
            if (m_offset < end && bytes[m_offset] == '\n')
                ++m_offset;
            continue;
        case '(': {
            Ref<PDFString> string = makeRef<PDFString>(PDFString::readLiteral(bytes, m_offset, end));
            if (m_cryptor)
                string->setDecryptor(m_cryptor.get());
            stack.addObject(string);
            continue;
        }
        case '+': case '-': case '.':
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            // The first character is part of the number, so it is given back to the scanner, whose
            // result tells whether the real or the integer was filled.
            --m_offset;
            int32_t integer = 0;
            float real = 0;
            if (scanNumber(bytes, &m_offset, end, &integer, &real))
                stack.addFloat(real);
            else
                stack.addInt(integer);
            continue;
        }
        case '/': {
            QString name = PDFName::readText(bytes, m_offset, end);
            // A name without a translation falls back to itself.
            if (!m_translation.isEmpty())
                name = m_translation.value(name, name);
            stack.addObject(makeRef<PDFName>(name));
            continue;
        }
        case '<':
            if (m_offset < end && bytes[m_offset] == '<') {
                ++m_offset;
                openNesting();
            } else {
                Ref<PDFString> string = makeRef<PDFString>(PDFString::readHex(bytes, m_offset, end));
                if (m_cryptor)
                    string->setDecryptor(m_cryptor.get());
                stack.addObject(string);
            }
            continue;
        case '[':
            openNesting();
            continue;
        case '>':
            // A single ">" has nothing to close here, since readHex has dealt with hexadecimal
            // strings; it is skipped.
            if (m_offset < end && bytes[m_offset] == '>') {
                ++m_offset;
                stack.addObject(PDFDictionary::createFromArray(stack));
                closeNesting();
            }
            continue;
        case ']': {
            const Ref<PDFArray> array = PDFArray::createFromArray(stack);
            // The nesting count goes down only when an array was really made, so that it keeps
            // matching the openings still on the stack.
            if (array)
                closeNesting();
            stack.addObject(array);
            continue;
        }
        default:
            break;
        }
        // Operators come before keywords, so a table entry "F" would take precedence over the "F"
        // handled below. Words of three or more characters, such as "scn", are refused by dispatch
        // and always reach the keyword tests.
        if (table && dispatch(first, *table, *drawer))
            continue;
        const uint32_t start = m_offset - 1;
        uint32_t after = start;
        while (after < end && !PDFName::isBreak(uchar(bytes[after])))
            ++after;
        if (after == start) {
            // A stray ")", "{" or "}": nothing to read as a keyword; step over it.
            continue;
        }
        m_offset = after;
        const QByteArrayView keyword(bytes + start, after - start);
        if (keyword == "R") {
            stack.addObject(PDFXref::createFromStack(stack, m_xrefs));
        } else if (keyword == "true") {
            stack.addObject(Ref<PDFObject>(PDFConstant::trueValue()));
        } else if (keyword == "false") {
            stack.addObject(Ref<PDFObject>(PDFConstant::falseValue()));
        } else if (keyword == "null") {
            stack.addObject(Ref<PDFObject>(PDFConstant::null()));
        } else if (keyword == "stream") {
            Ref<PDFStream> stream = PDFStream::createWithData(m_data, m_offset, stack);
            if (m_cryptor)
                stream->setDecryptor(m_cryptor.get());
            stack.addObject(stream);
        } else if (keyword == "scn") {
            const Ref<PDFObject> pattern = stack.pop();
            if (drawer)
                drawer->setPatternFill(pattern);
        } else if (keyword == "F") {
            // Three operands are replaced by a single null, so the construct still leaves one
            // value on the stack.
            stack.pop();
            stack.pop();
            stack.pop();
            stack.addObject(Ref<PDFObject>(PDFConstant::null()));
        } else if (keyword == QByteArrayView(terminator)) {
            // The terminator is compared last and as a whole word: one spelled like a keyword
            // tested above, such as "true", would never end the loop, and "endobjx" does not match
            // "endobj".
            break;
        } else {
            // An unknown word is kept as a name, so "obj" is pushed as the same type as "/obj",
            // though without translation.
            stack.addObject(makeRef<PDFName>(QString::fromLatin1(keyword.data(), keyword.size())));
        }
    }
    if (drawer)
        drawer->endDrawing();
    // An operator that parsed again may have left its own stack in m_stack, so this run's stack is
    // put back.
    m_stack = held;
    return *m_stack;
}

// Runs the operator whose first character is already consumed, with m_offset at the second. For
// "Tj " the second is "j" and the byte after it must be a break; for "q " the second is itself a
// break and column 0 is used. When no operator is found, offset and stack are unchanged and the
// caller can read the word from its start.
bool PDFParser::dispatch(uchar first, const PDFParserDispatchTable& table, PDFParserDrawer& drawer)
{
    // The table subtracts 33 from the character without a check of its own, so this range keeps
    // the row within 0 to 93.
    if (first < 33 || first > 126 || PDFName::isBreak(first))
        return false;
    const char* const bytes = m_data.constData();
    // Bytes past the end end the operator.
    const auto at = [this, bytes](uint32_t index) { return index < m_length ? uchar(bytes[index]) : uchar(' '); };
    const uchar second = at(m_offset);
    uchar column = 0;
    if (!PDFName::isBreak(second)) {
        if (!PDFName::isBreak(at(m_offset + 1)) || second < 33 || second > 126)
            return false;
        column = second;
    }
    const PDFParserDispatchTable::Entry& entry = table.entry(first, column);
    if (entry.argumentTypes < 0)
        return false;
    // The offset must be past the whole operator before the call, because a handler may read on
    // from it, as ID does for image data.
    if (column)
        ++m_offset;
    PDFArray& stack = *m_stack;
    // The last operand written is on top, so values are popped backwards and passed in written
    // order: "1 0 0 1 72 720 cm" fills v[5] with 720 first and v[0] with 1 last. The code is the
    // index of the method's type, not a count of operands; code 5 takes six.
    switch (entry.argumentTypes) {
    case 0: (drawer.*std::get<0>(entry.method))(); break;
    case 1: (drawer.*std::get<1>(entry.method))(stack.popFloat()); break;
    case 2: {
        const float b = stack.popFloat(), a = stack.popFloat();
        (drawer.*std::get<2>(entry.method))(a, b);
        break;
    }
    case 3: {
        const float c = stack.popFloat(), b = stack.popFloat(), a = stack.popFloat();
        (drawer.*std::get<3>(entry.method))(a, b, c);
        break;
    }
    case 4: {
        float v[4];
        for (int i = 3; i >= 0; --i)
            v[i] = stack.popFloat();
        (drawer.*std::get<4>(entry.method))(v[0], v[1], v[2], v[3]);
        break;
    }
    case 5: {
        float v[6];
        for (int i = 5; i >= 0; --i)
            v[i] = stack.popFloat();
        (drawer.*std::get<5>(entry.method))(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    }
    case 6: (drawer.*std::get<6>(entry.method))(stack.popInt()); break;
    case 7: (drawer.*std::get<7>(entry.method))(stack.pop()); break;
    case 8: {
        // The number is on top although it is passed second: "/F1 12 Tf" pops 12, then F1.
        const float number = stack.popFloat();
        const Ref<PDFObject> object = stack.pop();
        (drawer.*std::get<8>(entry.method))(object, number);
        break;
    }
    case 9: {
        const Ref<PDFObject> object = stack.pop();
        const float b = stack.popFloat(), a = stack.popFloat();
        (drawer.*std::get<9>(entry.method))(a, b, object);
        break;
    }
    default: return false;
    }
    return true;
}

Ref<PDFInlineImageStream> PDFParser::parseInlineImageStream()
{
    // The dictionary replaces the keys and values above the mark, and closeNesting balances the
    // pushMark made for BI. The image is then read with that dictionary on the stack.
    m_stack->addObject(PDFDictionary::createFromArray(*m_stack));
    closeNesting();
    Ref<PDFInlineImageStream> image = PDFInlineImageStream::createWithData(m_data, m_offset, *m_stack);
    if (!image)
        PDFException::raise(PDFPageCorruptException, QStringLiteral("Inline image bad data"));
    return image;
}

void PDFParser::skipWhiteSpaceAndComments()
{
    const char* const bytes = m_data.constData();
    while (m_offset < m_length) {
        const auto c = uchar(bytes[m_offset]);
        if (c == '%') {
            // The line end stays unread here and is skipped as white space in the next round.
            while (m_offset < m_length && bytes[m_offset] != '\n' && bytes[m_offset] != '\r')
                ++m_offset;
        } else if (c == 0 || isSpace(c)) {
            ++m_offset;
        } else {
            return;
        }
    }
}

QByteArray PDFParser::readKeyword()
{
    skipWhiteSpaceAndComments();
    const uint32_t start = m_offset;
    // Stops at the first byte that is not an ASCII letter: "trailer<<" gives "trailer" and leaves
    // the offset at "<<".
    while (m_offset < m_length && ((m_data[m_offset] >= 'a' && m_data[m_offset] <= 'z') || (m_data[m_offset] >= 'A' && m_data[m_offset] <= 'Z')))
        ++m_offset;
    return m_data.mid(start, m_offset - start);
}

std::optional<qint64> PDFParser::readUnsigned()
{
    skipWhiteSpaceAndComments();
    qint64 value = 0;
    int digits = 0;
    while (m_offset < m_length && m_data[m_offset] >= '0' && m_data[m_offset] <= '9') {
        // Eighteen digits stay below 10^18, which a qint64 holds, so the value cannot overflow.
        // Leading zeros count too: "0000000016" uses ten digits and gives 16. A 19th digit gives
        // no value and leaves the offset on it.
        if (++digits > 18)
            return std::nullopt;
        value = value * 10 + (m_data[m_offset] - '0');
        ++m_offset;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}
