/*
 * Finds the PostScript inside the given bytes, reads its size from the bounding box comments and
 * hands conversion and page rendering to a PageRendering job. Creation does only the cheap
 * parsing, so unusable data is refused at once, while Ghostscript failures show up later in the
 * job's output. Drawing, waiting and error queries all go through that one job, which is set up in
 * the constructor and lives as long as the representation.
 */
#include "Graphics/EPSImageRep.h"

#include "Graphics/EPSToPDFConverter.h"
#include "Graphics/PDFImageRep.h"

namespace EPSImageRepDetail {

// The binary preview header: magic, then offset and length of the PostScript section.
constexpr qsizetype kBinaryHeaderBytes = 30;
const QByteArray kBinaryMagic = QByteArrayLiteral("\xc5\xd0\xd3\xc6");
// Header and trailer comments are looked for in this many bytes at either end.
constexpr qsizetype kCommentScanBytes = 64 * 1024;
// Bounding boxes beyond this side length are refused (points).
constexpr qreal kMaxBoxSide = 144000.0;

// Reads through uchar so that bytes above 0x7F are not sign-extended. Bytes 1E 00 00 00 give 30.
// An offset out of range gives 0, which postScriptSection refuses both as an offset and as a
// length.
quint32 littleEndian32(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The value of the last line in text that starts with key, or empty.
QByteArray commentValue(const QByteArray& text, const QByteArray& key, bool last)
{
    qsizetype at = last ? text.lastIndexOf(key) : text.indexOf(key);
    // A match counts only at the start of a line, so a key quoted in the middle of one is passed
    // over. The search moves on in its direction until a match fits or the index becomes -1.
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        at = last ? text.lastIndexOf(key, at - 1) : text.indexOf(key, at + 1);
    if (at < 0)
        return {};
    qsizetype end = at + key.size();
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    return text.mid(at + key.size(), end - at - key.size()).trimmed();
}

QRectF boxFromValue(const QByteArray& value)
{
    // simplified() folds tabs and repeated spaces, so split() yields exactly four parts for a
    // well-formed box. A leftover "(atend)" is one part and gives an empty box.
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.size() != 4)
        return {};
    qreal v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return {};
    }
    // The values are two opposite corners, not an origin and a size: "10 20 210 120" is 200 by 100
    // points. Swapped corners give a negative side and are refused.
    const QRectF box(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
    if (box.width() <= 0 || box.height() <= 0 || box.width() > kMaxBoxSide || box.height() > kMaxBoxSide)
        return {};
    return box;
}

QRectF boxFor(const QByteArray& postScript, const QByteArray& key)
{
    const QByteArray head = postScript.left(kCommentScanBytes);
    QByteArray value = commentValue(head, key, false);
    // "(atend)" defers the value to the trailer. There the last match is taken, so in a short
    // file, where head and tail overlap, the trailer's line wins over the header's "(atend)".
    if (value == "(atend)")
        value = commentValue(postScript.right(kCommentScanBytes), key, true);
    return boxFromValue(value);
}

} // namespace EPSImageRepDetail

EPSImageRep::EPSImageRep(const QByteArray& data, const QByteArray& postScript, const QRectF& boundingBox)
    : m_data(data)
    , m_boundingBox(boundingBox)
{
    setSize(boundingBox.size());
    const QSizeF pageSize = boundingBox.size();
    // The job captures copies of the PostScript and the size, so it reads no members of this
    // object from the background.
    m_rendering = std::make_unique<PageRendering>(
        [postScript, pageSize](const std::atomic<bool>& cancelled) {
            PageRendering::Output out;
            out.document = EPSToPDFConverter::convert(postScript, &out.error, &cancelled);
            // An empty document means conversion failed. Returning here keeps the converter's
            // error, and no page is rendered.
            if (out.document.isEmpty())
                return out;
            PageRendering::Output page = PDFImageRep::renderPage(out.document, 0, pageSize, cancelled);
            // The PDF is put into the page's output even if rendering it failed, so
            // PDFRepresentation() can still return it.
            page.document = out.document;
            return page;
        },
        this);
}

EPSImageRep::~EPSImageRep() = default;

ImageRepKind EPSImageRep::imageRepKind()
{
    ImageRepKind kind;
    kind.name = QStringLiteral("eps");
    kind.fileTypes = {QStringLiteral("eps"), QStringLiteral("epsf"), QStringLiteral("epsi"), QStringLiteral("ps")};
    kind.mimeTypes = {QStringLiteral("image/x-eps"), QStringLiteral("application/postscript")};
    kind.canInitWithData = [](const QByteArray& data) {
        return data.startsWith("%!PS") || data.startsWith(EPSImageRepDetail::kBinaryMagic);
    };
    kind.imageRepsWithData = [](const QByteArray& data, KMError* error) {
        QList<Ref<ImageRep>> reps;
        if (Ref<EPSImageRep> rep = imageRepWithData(data, error))
            reps.append(rep);
        return reps;
    };
    return kind;
}

QByteArray EPSImageRep::postScriptSection(const QByteArray& data)
{
    using namespace EPSImageRepDetail;
    if (data.startsWith("%!PS"))
        return data;
    if (!data.startsWith(kBinaryMagic) || data.size() < kBinaryHeaderBytes)
        return {};
    const quint64 offset = littleEndian32(data, 4);
    const quint64 length = littleEndian32(data, 8);
    // Both fields are 32 bits wide, so their sum cannot overflow in 64. An offset of 30 with a
    // length of 100 needs at least 130 bytes of data.
    if (offset < quint64(kBinaryHeaderBytes) || length == 0 || offset + length > quint64(data.size()))
        return {};
    const QByteArray section = data.mid(qsizetype(offset), qsizetype(length));
    return section.startsWith("%!PS") ? section : QByteArray();
}

QRectF EPSImageRep::parseBoundingBox(const QByteArray& postScript)
{
    // The high-resolution box is dropped as a whole when absent or unusable, and the plain one is
    // then tried.
    const QRectF hiRes = EPSImageRepDetail::boxFor(postScript, "%%HiResBoundingBox:");
    return hiRes.isValid() ? hiRes : EPSImageRepDetail::boxFor(postScript, "%%BoundingBox:");
}

Ref<EPSImageRep> EPSImageRep::imageRepWithData(const QByteArray& data, KMError* error)
{
    const auto fail = [&](const QString& reason) {
        setError(error, imageError(ImageErrorCorrupt, QStringLiteral("The PostScript image could not be read."), reason));
        return Ref<EPSImageRep>();
    };
    // The section is cut out first because the comment scan covers only the first 64 KiB, counted
    // from where the PostScript starts.
    const QByteArray postScript = postScriptSection(data);
    if (postScript.isEmpty())
        return fail(QStringLiteral("The data holds no PostScript."));
    const QRectF box = parseBoundingBox(postScript);
    if (box.isEmpty())
        return fail(QStringLiteral("The PostScript declares no usable bounding box."));
    return Ref<EPSImageRep>(new EPSImageRep(data, postScript, box));
}

QByteArray EPSImageRep::PDFRepresentation() const
{
    m_rendering->wait();
    return m_rendering->output().document;
}

bool EPSImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    return m_rendering->draw(painter, rect, size());
}

KMError EPSImageRep::renderingError() const
{
    // Does not wait: an unfinished job reports a default KMError, so a caller wanting the final
    // result calls finishRendering() first.
    return m_rendering->isFinished() ? m_rendering->output().error : KMError();
}
