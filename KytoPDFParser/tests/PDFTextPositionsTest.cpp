// Where the interpreter puts text, against poppler: the origin of each word's first glyph (the
// text matrix handed to the drawing hook, in page space) lies within 1 pt of the box that
// pdftotext -bbox gives the word, on the corpus's text files and on text Ghostscript wrote.
#include "TestSupport.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFDisplay.h"
#include "PDFDrawer.h"
#include "PDFFont.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFView.h"

#include "Foundation/KMError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// Allowed on each side of the word's left edge, and above and below its box.
constexpr qreal kPositionTolerance = 1.0; // points
// Limits both pdftotext and the interpreter's loop, so that the two sides cover the same pages.
constexpr int kPagesCompared = 4;

// One word as pdftotext reports it. Pages count from 0, to match the indexes of the storage's
// pages.
struct WordBox {
    int page = 0;
    QRectF box; // poppler's: y from the top of the page
    QString text;
};

// The words pdftotext finds on the first pages, with their boxes.
QList<WordBox> popplerWords(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"), QString::number(kPagesCompared), path,
                                                QStringLiteral("-")});
    // Waits without a time limit. If the program cannot be started the output is empty, and so is
    // the list of words.
    process.waitForFinished(-1);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Page starts and words share one pattern so that the matches come in document order and each
    // word belongs to the last page start before it. The word's text is taken as it stands in the
    // HTML, since it serves only the failure messages.
    static const QRegularExpression pageOrWord(
        QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QList<WordBox> words;
    // The first page start raises this to 0.
    int page = -1;
    for (auto match = pageOrWord.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        words.append({page, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                      m.captured(5)});
    }
    return words;
}

struct Glyph {
    int page;
    QPointF origin; // page space
    bool followsSpace;
};

// Every glyph the interpreter hands on, with whether a space (or nothing) came before it.
class GlyphRecorder : public PDFDrawer {
public:
    using PDFDrawer::PDFDrawer;
    // Notes the origin of each visible glyph, which is the translation part of the text matrix.
    // The results are kept in static members because the recorder is made through the function
    // given to setDrawingClass, and the test never holds the object itself.
    void drawCharacter(uchar code, const QTransform& textMatrix) override
    {
        const PDFFont* font = drawState().pdfFont;
        // The code is looked up in the font's table to Mac OS Roman, where 32 is the space,
        // because a font may place its space at another code. Without a font the character counts
        // as visible.
        const bool space = font && font->nativeToMacOSRomanEncoding()[code] == 32;
        if (!space)
            glyphs().append({page(), QPointF(textMatrix.dx(), textMatrix.dy()), lastWasSpace()});
        lastWasSpace() = space;
    }
    static Ref<PDFDrawer> create(PDFView* view, PDFPageLays* lays) { return makeRef<GlyphRecorder>(view, lays); }
    // Shared by all recorders, so it must be emptied before each file or the glyphs of the last
    // one could match words of the next.
    static QList<Glyph>& glyphs()
    {
        static QList<Glyph> recorded;
        return recorded;
    }
    // The hook is not told which page it draws; the caller sets this before each page.
    static int& page()
    {
        static int current = 0;
        return current;
    }
    static bool& lastWasSpace()
    {
        static bool space = true;
        return space;
    }
};

// The least a view needs from its owner. It does not own the storage, which must therefore outlive
// it.
class PositionsDisplay : public PDFDisplay {
public:
    explicit PositionsDisplay(PDFStorage* storage) : m_storage(storage) {}
    PDFStorage* storage() const override { return m_storage; }
    int pageIndex() const override { return 0; }
    void saveAsType(const QString&, const QString&) override {}

private:
    PDFStorage* m_storage;
};

// The number of words really compared and a message for each one without a glyph. A file that
// could not be read gives 0 words and no misses, so callers must look at both.
struct Comparison {
    int words = 0;
    QStringList missed;
};

// Interprets the first pages of the file and finds, for each of poppler's words, a glyph at its
// start: x within the tolerance of the box's left, the baseline within the box's height.
Comparison compareWithPoppler(const QString& path)
{
    Comparison result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Declared before the display and the view, so that it is destroyed after them.
    Ref<PDFStorage> storage = makeRef<PDFStorage>(file.readAll());
    if (!storage->processData())
        return result;
    PositionsDisplay display(storage.get());
    PDFView view(&display);
    GlyphRecorder::glyphs().clear();
    // This is set on the class and not on one view, so it is undone after the loop; otherwise
    // later drawing would go on recording.
    PDFDrawer::setDrawingClass(&GlyphRecorder::create);
    QList<QRectF> cropBoxes;
    // Poppler also reads the text of annotations' appearances (form fields), which are not the
    // page's content: words inside an annotation's rectangle are not compared.
    QList<QList<QRectF>> annotationRects;
    for (int i = 0; i < storage->pages().size() && i < kPagesCompared; ++i) {
        PDFPage* page = storage->pages()[i].get();
        // A null box marks a rotated page. Something is appended for every page, here and in
        // annotationRects, because both lists are indexed by page number.
        cropBoxes.append(page->rotation() == 0 ? page->displayBox() : QRectF());
        QList<QRectF> rects;
        PDFObject* annots = page->pageDictionary() ? page->pageDictionary()->resolvedObjectForKey(QStringLiteral("Annots")) : nullptr;
        if (PDFArray* array = annots ? annots->array() : nullptr) {
            for (uint32_t a = 0; a < array->count(); ++a) {
                PDFObject* annotation = array->objectAtIndex(a)->realObject();
                // Entries that are no dictionaries, or have no Rect array, are passed over. The
                // annotation's kind is not looked at, so words under a link are left out as well.
                PDFObject* rect = annotation && annotation->dictionary() ? annotation->dictionary()->resolvedObjectForKey(QStringLiteral("Rect")) : nullptr;
                if (rect && rect->array())
                    rects.append(rect->array()->rect().normalized());
            }
        }
        annotationRects.append(rects);
        // Must be set before the page is interpreted, since the hook stamps each glyph with it.
        GlyphRecorder::page() = i;
        GlyphRecorder::lastWasSpace() = true;
        view.drawPage(page);
        page->drawInPDFView(&view);
    }
    PDFDrawer::setDrawingClass(nullptr);
    for (const WordBox& word : popplerWords(path)) {
        if (word.page >= cropBoxes.size() || cropBoxes[word.page].isNull())
            continue; // rotated pages: poppler turns their boxes
        const QRectF& crop = cropBoxes[word.page];
        // Poppler measures from the top left corner of the crop box, y downwards. QRectF's
        // bottom() is the larger y, which is the page's upper edge. With a crop box of 100 × 200
        // at (10, 20), a centre at (30, 40) becomes (40, 180) in page space.
        const QPointF wordCenterOnPage(crop.x() + word.box.center().x(), crop.bottom() - word.box.center().y());
        if (std::any_of(annotationRects[word.page].cbegin(), annotationRects[word.page].cend(),
                        [&](const QRectF& rect) { return rect.contains(wordCenterOnPage); }))
            continue;
        // Counted only after the exclusions, so that the total tells how many words were put to
        // the test.
        ++result.words;
        bool found = false;
        for (const Glyph& glyph : GlyphRecorder::glyphs()) {
            if (glyph.page != word.page)
                continue;
            // The reverse conversion, from page space to poppler's: on an unshifted page 792 high,
            // an origin at (72, 720) lies 72 from the left and 72 from the top.
            const qreal x = glyph.origin.x() - crop.x(), yFromTop = crop.bottom() - glyph.origin.y();
            // The horizontal check is tight, against the left edge only. The baseline may lie
            // anywhere in the box's height, as it depends on the font's descent.
            if (std::abs(x - word.box.left()) <= kPositionTolerance && yFromTop >= word.box.top() - kPositionTolerance &&
                yFromTop <= word.box.bottom() + kPositionTolerance) {
                found = true;
                break;
            }
        }
        if (!found)
            result.missed << QStringLiteral("page %1 \"%2\" at (%3, %4)").arg(word.page + 1).arg(word.text).arg(word.box.left()).arg(word.box.top());
    }
    return result;
}

// Looks in the search path, so that the tests are skipped and do not fail where a program is
// missing.
bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); }

TEST(PDFTextPositions, GhostscriptTextStartsWherePopplerPutsItsWords)
{
    if (!haveTool("gs") || !haveTool("pdftotext"))
        GTEST_SKIP() << "Ghostscript or pdftotext is not installed";
    QTemporaryDir folder;
    // Two fonts, a scaled and a moved coordinate system, leading, word and character spacing,
    // and a kerned show.
    const QByteArray ps = "%!PS\n"
                          "/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hello world from Ghostscript) show\n"
                          "72 700 moveto (Second line, with more words) show\n"
                          "/Times-Roman findfont 20 scalefont setfont 100 600 moveto (Big Times text) show\n"
                          "gsave 200 300 translate 2 2 scale /Courier findfont 9 scalefont setfont 0 0 moveto (scaled words here) show grestore\n"
                          "/Helvetica findfont 11 scalefont setfont 72 400 moveto 4 0 32 (spaced out words) widthshow\n"
                          "72 380 moveto 1 0 (tracked letters in a line) ashow\n"
                          "showpage\n"
                          "/Times-Bold findfont 16 scalefont setfont 50 50 moveto (Second page at the bottom) show showpage\n";
    const QString input = folder.filePath(QStringLiteral("text.ps")), output = folder.filePath(QStringLiteral("text.pdf"));
    ASSERT_TRUE(TestSupport::writeFile(input, ps));
    QProcess gs;
    // NOPAUSE and BATCH keep Ghostscript from waiting for input between pages and at the end,
    // which the wait without a limit below would never get past.
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + output, input});
    ASSERT_TRUE(gs.waitForFinished(-1));
    ASSERT_EQ(gs.exitCode(), 0);
    const Comparison comparison = compareWithPoppler(output);
    // 23 words on the first page and 5 on the second. The exact count matters: with no words
    // compared, the list of misses would be empty and the test would pass for nothing.
    EXPECT_EQ(comparison.words, 28);
    EXPECT_TRUE(comparison.missed.isEmpty()) << qPrintable(comparison.missed.join(QLatin1Char('\n')));
}

TEST(PDFTextPositions, CorpusTextStartsWherePopplerPutsItsWords)
{
    if (!haveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed";
    const QString corpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const QFileInfo& info : QDir(corpus).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        const Comparison comparison = compareWithPoppler(info.filePath());
        // Files without comparable words, such as unreadable ones or those with only rotated
        // pages, prove nothing and are not counted.
        if (comparison.words == 0)
            continue;
        ++compared;
        std::printf("%s: %d words compared\n", qPrintable(info.fileName()), comparison.words);
        EXPECT_TRUE(comparison.missed.isEmpty()) << qPrintable(info.fileName()) << ": " << comparison.missed.size() << " of "
                                                 << comparison.words << " words missed\n"
                                                 << qPrintable(comparison.missed.mid(0, 10).join(QLatin1Char('\n')));
    }
    // Guards against a corpus in which nearly every file was passed over: at least four must have
    // had words.
    EXPECT_GT(compared, 3);
}

} // namespace
