/*
 * Records pictures through the QuickDraw calls, then plays the bytes back with PictReader and
 * compares what arrives. LogPort turns each operation played into a line of text, so a whole
 * picture can be checked as a list of strings, while the rendering tests compare pixels instead.
 * RecordedPicture brackets the drawing calls between opening and closing, because those calls name
 * no target and go to whatever recording is open. Damaged data is made by patching or cutting good
 * pictures, and has to give both a false result and an error. The Mac Roman conversion that
 * picture text relies on is checked as well.
 */
#include "Graphics/ImageQuickTimeExport.h"
#include "Graphics/PictOpcodes.h"
#include "Graphics/PictReader.h"
#include "Graphics/PictRecorder.h"
#include "Graphics/QuickDraw.h"

#include "Foundation/MacRomanEncoding.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace QuickDrawPictTestDetail {

// Logs what a picture plays, one line per operation.
class LogPort : public QuickDrawPort {
public:
    QStringList log;
    // Points are logged horizontal first, whereas rectangles below follow the order top, left,
    // bottom, right.
    static QString pt(QuickDraw::Point p) { return QStringLiteral("%1,%2").arg(p.h).arg(p.v); }
    static QString rc(const QuickDraw::Rect& r)
    {
        return QStringLiteral("%1,%2,%3,%4").arg(r.top).arg(r.left).arg(r.bottom).arg(r.right);
    }
    void penSize(QuickDraw::Point s) override { log << "penSize " + pt(s); }
    // Only the first byte of the pattern is logged, so patterns that differ further on look the
    // same here.
    void penPattern(const QuickDraw::Pattern& p) override { log << QStringLiteral("penPat %1").arg(p.pat[0]); }
    void penMode(int16_t m) override { log << QStringLiteral("penMode %1").arg(m); }
    void foreColor(const QuickDraw::RGBColor& c) override { log << QStringLiteral("fore %1,%2,%3").arg(c.red).arg(c.green).arg(c.blue); }
    void backColor(const QuickDraw::RGBColor&) override { log << "back"; }
    void clipRect(const QuickDraw::Rect& r) override { log << "clip " + rc(r); }
    void line(QuickDraw::Point a, QuickDraw::Point b) override { log << "line " + pt(a) + " " + pt(b); }
    void frameRect(const QuickDraw::Rect& r) override { log << "frameRect " + rc(r); }
    void paintRect(const QuickDraw::Rect& r) override { log << "paintRect " + rc(r); }
    void frameOval(const QuickDraw::Rect& r) override { log << "frameOval " + rc(r); }
    void paintOval(const QuickDraw::Rect& r) override { log << "paintOval " + rc(r); }
    void framePoly(const QuickDraw::Polygon& p) override { log << QStringLiteral("framePoly %1").arg(p.points.size()); }
    void paintPoly(const QuickDraw::Polygon& p) override
    {
        QString s = QStringLiteral("paintPoly");
        for (const auto& q : p.points)
            s += " " + pt(q);
        log << s;
    }
    // The bytes are logged in hex, so the exact encoding shows and a space in the text cannot
    // upset the splitting of the line at spaces.
    void text(QuickDraw::Point at, const QuickDraw::TextStyle& style, const QByteArray& bytes) override
    {
        log << QStringLiteral("text %1 %2 face %3 size %4 %5")
                   .arg(pt(at), style.family)
                   .arg(style.face)
                   .arg(style.size)
                   .arg(QString::fromLatin1(bytes.toHex()));
    }
};

QuickDraw::OpenCPicParams frameParams(int width, int height)
{
    QuickDraw::OpenCPicParams params;
    // The sides are fixed-point numbers with the whole part in the upper 16 bits: a width of 200
    // is stored as 200 << 16 and read back from the frame as 200.
    params.srcRect = {0, 0, height << 16, width << 16};
    return params;
}

// A picture recorded by draw, which runs between opening and closing it; killed with it.
class RecordedPicture {
public:
    // The member is initialised before the body runs, so the recording is already open when draw
    // is called. ClosePicture has to follow before the data is read.
    RecordedPicture(const QuickDraw::OpenCPicParams& params, const std::function<void()>& draw)
        : m_handle(QuickDraw::OpenCPicture(&params))
    {
        draw();
        QuickDraw::ClosePicture();
    }
    RecordedPicture(int width, int height, const std::function<void()>& draw)
        : RecordedPicture(frameParams(width, height), draw)
    {
    }
    ~RecordedPicture() { QuickDraw::KillPicture(m_handle); }
    // A copy would hold the same handle, and it would be killed twice.
    RecordedPicture(const RecordedPicture&) = delete;
    RecordedPicture& operator=(const RecordedPicture&) = delete;

    QuickDraw::PicHandle handle() const { return m_handle; }
    // The reference is good only while this object lives; a caller using a temporary has to copy
    // the bytes within the same expression.
    const QByteArray& data() const { return m_handle->data; }

private:
    QuickDraw::PicHandle m_handle;
};

} // namespace QuickDrawPictTestDetail

using namespace QuickDrawPictTestDetail;

TEST(QuickDrawPicture, RecordedOperationsReadBack)
{
    const RecordedPicture pic(200, 100, [] {
        const QuickDraw::Rect clip{0, 0, 100, 200};
        QuickDraw::ClipRect(&clip);
        const QuickDraw::RGBColor red{0xFFFF, 0, 0};
        QuickDraw::RGBForeColor(&red);
        QuickDraw::PenSize(2, 3);
        QuickDraw::MoveTo(10, 20);
        QuickDraw::LineTo(30, 40);
        const QuickDraw::Rect r{5, 6, 50, 60};
        QuickDraw::FrameRect(&r);
        QuickDraw::PaintOval(&r);
        // While a polygon is open, MoveTo and LineTo collect its points instead of drawing, so the
        // log below shows three points and no extra lines.
        QuickDraw::PolyHandle poly = QuickDraw::OpenPoly();
        QuickDraw::MoveTo(0, 0);
        QuickDraw::LineTo(10, 0);
        QuickDraw::LineTo(10, 10);
        QuickDraw::ClosePoly();
        QuickDraw::PaintPoly(poly);
        // The polygon can go before the picture is closed, since PaintPoly has already recorded
        // its points.
        QuickDraw::KillPoly(poly);
    });
    ASSERT_NE(pic.handle(), nullptr);

    QuickDraw::Rect frame;
    ASSERT_TRUE(PictReader::readFrame(pic.data(), &frame));
    EXPECT_EQ(frame.right, 200);
    EXPECT_EQ(frame.bottom, 100);
    LogPort log;
    KMError error;
    ASSERT_TRUE(PictReader::play(pic.data(), log, &error)) << error.displayString().toStdString();
    EXPECT_EQ(log.log, (QStringList{"clip 0,0,100,200", "fore 65535,0,0", "penSize 2,3",
                                    "line 10,20 30,40", "frameRect 5,6,50,60", "paintOval 5,6,50,60",
                                    "paintPoly 0,0 10,0 10,10"}));
    // The file form carries the 512-byte header and reads the same.
    LogPort fromFile;
    ASSERT_TRUE(PictReader::play(PictRecorder::fileData(pic.data()), fromFile));
    EXPECT_EQ(fromFile.log, log.log);
    // The size word holds the picture's length.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pic.data().constData());
    // The word is stored with its high byte first, so it is put together by hand and does not
    // depend on the machine's byte order.
    EXPECT_EQ((bytes[0] << 8) | bytes[1], pic.data().size());
}

TEST(QuickDrawPicture, DrawPictureScalesIntoTheDestination)
{
    const RecordedPicture inner(10, 10, [] {
        const QuickDraw::Rect r{0, 0, 10, 10};
        QuickDraw::PaintRect(&r);
    });
    const RecordedPicture outer(100, 100, [&] {
        // The destination is 40 wide and 20 high, so the 10 by 10 picture is stretched four times
        // across and twice down. Its full square then lands exactly on this rectangle, and swapped
        // axes would show.
        const QuickDraw::Rect dst{20, 20, 40, 60};
        QuickDraw::DrawPicture(inner.handle(), &dst);
    });
    LogPort log;
    ASSERT_TRUE(PictReader::play(outer.data(), log));
    EXPECT_EQ(log.log, QStringList{"paintRect 20,20,40,60"});
}

TEST(QuickDrawPicture, CoordinatesClampToSixteenBits)
{
    EXPECT_EQ(QuickDraw::clampCoordinate(40000.7), 32767);
    EXPECT_EQ(QuickDraw::clampCoordinate(-40000.7), -32768);
    // Fractions are cut towards zero: rounding would give 13 here, and rounding down would give
    // -13 in the next case.
    EXPECT_EQ(QuickDraw::clampCoordinate(12.9), 12);
    EXPECT_EQ(QuickDraw::clampCoordinate(-12.9), -12);
    // Infinity has to be caught by comparison, because converting a floating value outside the
    // integer's range is undefined in C++.
    EXPECT_EQ(QuickDraw::clampCoordinate(std::numeric_limits<double>::infinity()), 32767);
}

TEST(QuickDrawPicture, DamagedPicturesGiveErrors)
{
    const QByteArray good = RecordedPicture(10, 10, [] {
                                const QuickDraw::Rect r{0, 0, 10, 10};
                                QuickDraw::FrameOval(&r);
                            }).data();

    QByteArray unknownOp = good;
    unknownOp[unknownOp.size() - 12] = char(0x7F); // turn FrameOval's opcode into an unknown one
    // The last 12 bytes are the oval's two-byte opcode, its eight-byte rectangle and the two-byte
    // end opcode. Cutting them off leaves a valid start to which a damaged operation can be added.
    QByteArray badPoly = good.left(good.size() - 12);
    // The polygon gives its length as 3, but the length word and the bounding rectangle alone take
    // 10 bytes.
    badPoly.append(QByteArray::fromHex("0071" "0003" "00ff"));
    QByteArray shortText = good.left(good.size() - 12);
    shortText.append(QByteArray::fromHex("0028" "00000000" "05" "41")); // five bytes announced, one there
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a picture at all"),
        good.left(good.size() - 3), // truncated: no end opcode
        good.left(20),
        unknownOp,
        badPoly,
        shortText,
    };
    for (const QByteArray& data : cases) {
        LogPort log;
        // A new error for each case, so one left by an earlier case cannot satisfy the check.
        KMError error;
        EXPECT_FALSE(PictReader::play(data, log, &error)) << data.toHex().toStdString();
        EXPECT_FALSE(error.isNull());
    }
}

TEST(QuickDrawPicture, RendersIntoAPainter)
{
    const RecordedPicture pic(20, 20, [] {
        const QuickDraw::RGBColor blue{0, 0, 0xFFFF};
        QuickDraw::RGBForeColor(&blue);
        const QuickDraw::Rect r{0, 0, 10, 10};
        QuickDraw::PaintRect(&r);
    });

    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The 20 by 20 frame fills 40 by 40, so the painted square covers 0 to 20. Both pixels checked
    // lie 10 away from that edge, where smoothing cannot change them.
    ASSERT_TRUE(PictReader::render(pic.data(), painter, QRectF(0, 0, 40, 40)));
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue)); // the painted quarter, scaled twice
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
}

TEST(QuickDrawPicture, ResolutionComesFromTheExtendedHeader)
{
    // The two resolutions differ so that mixing up the axes would be noticed.
    auto params = frameParams(200, 100);
    params.hRes = 144 << 16;
    params.vRes = 300 << 16;
    const RecordedPicture pic(params, [] {});
    double h = 0;
    double v = 0;
    EXPECT_TRUE(PictReader::readResolution(pic.data(), &h, &v));
    EXPECT_EQ(h, 144);
    EXPECT_EQ(v, 300);
    EXPECT_FALSE(PictReader::readResolution(QByteArray("not a picture"), &h, &v));
    // A failed read does not leave the 144 from before; it sets the value to 72.
    EXPECT_EQ(h, 72);
}

TEST(QuickDrawPicture, TextKeepsItsFamilyFaceSizeAndMacRomanBytes)
{
    // GetFNum takes a string that starts with its length: 9 for Helvetica, and 14, written 0e, for
    // the unknown name below.
    const QByteArray helvetica = QByteArray("\x09") + "Helvetica";
    int16_t family = -1;
    QuickDraw::GetFNum(reinterpret_cast<const unsigned char*>(helvetica.constData()), &family);
    EXPECT_EQ(family, 21) << "the families a classic system numbered keep their numbers";
    EXPECT_EQ(QuickDraw::fontFamilyName(family), QStringLiteral("Helvetica"));
    const QByteArray unknown = QByteArray("\x0e") + "No Such Family";
    QuickDraw::GetFNum(reinterpret_cast<const unsigned char*>(unknown.constData()), &family);
    // The unknown name overwrites the 21 from the first lookup with 0, so a caller cannot go on
    // with the old family by mistake.
    EXPECT_EQ(family, 0);

    const RecordedPicture pic(400, 100, [] {
        QuickDraw::TextFont(21);
        QuickDraw::TextFace(QuickDraw::bold | QuickDraw::italic);
        QuickDraw::TextSize(14);
        QuickDraw::MoveTo(10, 20);
        const QByteArray cafe = macRomanFromString(QStringLiteral("caf\u00e9"));
        QuickDraw::DrawText(cafe.constData(), 0, int16_t(cafe.size()));
        QuickDraw::PenState pen;
        QuickDraw::GetPenState(&pen);
        EXPECT_GT(pen.pnLoc.h, 10) << "the pen moves past the text";
        // Longer than one opcode holds: two pieces, the second where the first ended.
        const QByteArray line(300, 'x');
        QuickDraw::MoveTo(0, 50);
        QuickDraw::DrawText(line.constData(), 0, int16_t(line.size()));
    });

    LogPort log;
    KMError error;
    ASSERT_TRUE(PictReader::play(pic.data(), log, &error)) << error.displayString().toStdString();
    // One line for the short word and two for the long one. Family, face and size give no lines of
    // their own because the port gets them with each text.
    ASSERT_EQ(log.log.size(), 3) << log.log.join('\n').toStdString();
    EXPECT_EQ(log.log[0], QStringLiteral("text 10,20 Helvetica face 3 size 14 636166") + QStringLiteral("8e"));
    EXPECT_TRUE(log.log[1].startsWith(QStringLiteral("text 0,50 Helvetica face 3 size 14 78787878")));
    // Each byte is two hex digits, so the first piece holds 255 characters and the second the
    // remaining 45 of the 300.
    EXPECT_EQ(log.log[1].section(' ', -1).size(), 2 * 255);
    // The second field of the line is the position, and the part before its comma is the
    // horizontal coordinate.
    const int secondStart = log.log[2].section(' ', 1, 1).section(',', 0, 0).toInt();
    // The limit of 765 allows just 3 points a glyph, so the test does not hang on the exact widths
    // of the font in use.
    EXPECT_GT(secondStart, 255 * 3) << "about 255 glyphs of 14 points further";
    EXPECT_EQ(log.log[2].section(' ', -1).size(), 2 * 45);
}

TEST(MacRoman, CharactersMapToTheirBytesAndMissingOnesAreApproximatedOrDropped)
{
    // The emoji takes two UTF-16 units, and both must vanish without leaving a substitute
    // character. An accented letter that the set lacks keeps its base letter instead.
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("plain ASCII ~"), QByteArray("plain ASCII ~")},
        {QStringLiteral("caf\u00e9 \u00c4\u00f1"), QByteArray("caf\x8e \x80\x96")},
        {QStringLiteral("\u03a9\u03c0\u20ac\u2122\u02c7"), QByteArray("\xbd\xb9\xdb\xaa\xff")},
        {QStringLiteral("\u0101\u0107"), QByteArray("ac")},      // accents the set lacks are dropped
        {QStringLiteral("a\u4e2d\U0001F600b"), QByteArray("ab")}, // characters it lacks entirely go
    };
    for (const auto& c : cases)
        EXPECT_EQ(macRomanFromString(c.text), c.bytes) << c.text.toStdString();
    // Going through all 256 values, zero included, shows that no two bytes decode to the same
    // text, as one of them could not come back then.
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    EXPECT_EQ(macRomanFromString(stringFromMacRoman(every)), every);
}

// Pixels recorded into a picture come back exactly when drawn one pixel a point, also when they
// are wider than one opcode holds; a damaged or foreign pixel map is refused before anything is
// allocated for it.
TEST(QuickDrawPicture, DirectPixelsReadBackExactlyAndDamagedOnesAreRefused)
{
    // The second width is 7 columns more than one opcode holds, so the picture has to be split and
    // joined again without a seam.
    for (const int width : {5, PictOpcodes::kMaxDirectBitsColumns + 7}) {
        QImage pixels(width, 3, QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixel(x, y, qRgb(x % 251, (x / 251) % 256, 80 * y));
        QuickDraw::PicHandle picture = getPICTForQuickdraw(pixels);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->picFrame.right, width);
        EXPECT_EQ(picture->picFrame.bottom, 3);
        QImage back(width, 3, QImage::Format_RGB32);
        back.fill(Qt::black);
        {
            // The painter ends with this block, before the image is compared.
            QPainter painter(&back);
            KMError error;
            EXPECT_TRUE(PictReader::render(picture->data, painter, QRectF(0, 0, width, 3), &error)) << error.displayString().toStdString();
        }
        EXPECT_EQ(back, pixels) << "width " << width;
        QuickDraw::KillPicture(picture);
    }

    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QuickDraw::PicHandle picture = getPICTForQuickdraw(tiny);
    ASSERT_TRUE(picture);
    // A copy, because the picture is killed on the next line.
    const QByteArray good = picture->data;
    QuickDraw::KillPicture(picture);
    // Finds the opcode and the four-byte base address after it. The offsets in the cases below
    // count from here: row length at 6, bounds at 8, packing at 18 and pixel size at 34.
    const qsizetype op = good.indexOf(QByteArray::fromHex("009a000000ff"));
    ASSERT_GT(op, 0);
    const auto patched = [&](qsizetype offset, const char* hex) {
        QByteArray data = good;
        const QByteArray bytes = QByteArray::fromHex(hex);
        // As many bytes are replaced as are put in, so the fields after the patch keep their
        // places.
        data.replace(op + offset, bytes.size(), bytes);
        return data;
    };
    // The header takes 2 + 4 + 46 + 18 bytes, so the first case keeps 5 of the 16 bytes of pixels.
    // In the second, 8fa0 is a row length of 4000 with the top bit as a flag, and the bounds are
    // 1000 by 1000: four million bytes announced. The last gives rows of 4 bytes, where two pixels
    // need 8.
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"rows cut short", good.left(op + 2 + 4 + 46 + 18 + 5)},
        {"bounds far larger than the data", patched(6, "8fa0" "0000" "0000" "03e8" "03e8")},
        {"bounds beyond any picture", patched(6, "bffc" "0000" "0000" "7fff" "7fff")},
        {"inverted bounds", patched(8, "0000000200000000")},
        {"packed rows", patched(18, "0004")},
        {"eight-bit pixels", patched(34, "0008")},
        {"rows shorter than the width", patched(6, "8004")},
    };
    for (const auto& c : cases) {
        LogPort log;
        KMError error;
        EXPECT_FALSE(PictReader::play(c.data, log, &error)) << c.what;
        EXPECT_FALSE(error.isNull()) << c.what;
    }
}
