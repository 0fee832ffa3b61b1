// Files written by other programs: each opens with the pages qpdf counts and the boxes pdfinfo
// reports, or fails with a reason of its own (cross-reference streams, encryption, damage); every
// object that qpdf places in a sound file reads at its offset and decodes as qpdf decodes it; and
// updates written over each file pass qpdf's check with the offsets qpdf finds.
#include "TestSupport.h"

#include "PDFArray.h"
#include "PDFCrossReferenceTable.h"
#include "PDFDictionary.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFStream.h"
#include "PDFString.h"
#include "PDFUpdate.h"
#include "PDFUpdateXref.h"
#include "PDFXrefTableEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kCorpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));

// Sorted by name, so the files are taken in the same order on each run; a folder that does not
// exist gives an empty list.
QList<QFileInfo> corpusFiles() { return QDir(kCorpus).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray contentsOf(const QString& path)
{
    QFile input(path);
    return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
}

// Predictors are undone by qpdf but not here: such streams cannot be compared.
bool hasPredictor(PDFStream& stream)
{
    PDFObject* parameters = stream.dictionary()->resolvedObjectForKey(QStringLiteral("DecodeParms"));
    if (!parameters)
        return false;
    if (parameters->dictionary()) {
        PDFObject* predictor = parameters->dictionary()->resolvedObjectForKey(QStringLiteral("Predictor"));
        // Predictor 1 is PDF's value for no prediction, so only larger values rule the stream out.
        return predictor && predictor->intValue() > 1;
    }
    return true; // a list: leave it to the simple cases
}

// qpdf's offsets of the objects stored uncompressed, by number.
QMap<uint32_t, qint64> qpdfOffsets(const QByteArray& showXref)
{
    QMap<uint32_t, qint64> offsets;
    // A line such as "12/0: uncompressed; offset = 3456" maps 12 to 3456. Objects kept inside
    // object streams are reported in other words, do not match and so are left out.
    static const QRegularExpression line(QStringLiteral("^(\\d+)/\\d+: uncompressed; offset = (\\d+)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromLatin1(showXref)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        offsets.insert(m.captured(1).toUInt(), m.captured(2).toLongLong());
    }
    return offsets;
}

// The reasons a file may be refused for.
const QStringList kReasons = {
    QStringLiteral("Cannot find '%PDF-x.x' header"),
    QStringLiteral("This file has been truncated, and cannot be imaged."),
    QStringLiteral("This file is missing crucial parts."),
    QStringLiteral("Cannot find cross-reference table."),
    QStringLiteral("Cross-reference table doesn't end correctly."),
    QStringLiteral("Catalog dictionary not found"),
    QStringLiteral("Pages dictionary not found"),
    QStringLiteral("Pages dictionary must have a positive page count"),
    QStringLiteral("This file been encrypted, but the encryption dictionary is corrupt."),
    QStringLiteral("This file has been encrypted using the ``Standard'' encryption filter. In order to read this file, you must "
                   "obtain a bundle which provides the ability to decrypt files of this type."),
};

// The boxes pdfinfo reports for each page: media box, then crop box (cut to the media box).
QList<QPair<QRectF, QRectF>> pdfinfoBoxes(const QByteArray& output)
{
    // Keyed by page number, so that the two lines of a page meet in one pair whatever their order,
    // and values() gives the pages in ascending order.
    QMap<int, QPair<QRectF, QRectF>> boxes;
    static const QRegularExpression line(QStringLiteral("^Page\\s+(\\d+) (MediaBox|CropBox):\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)$"),
                                         QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromLatin1(output)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // The four numbers are the lower-left and upper-right corners, so with PDF's upward y axis
        // top() holds the lower edge: "0.00 0.00 595.00 842.00" has top 0 and bottom 842.
        const QRectF box(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()), QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        (m.captured(2) == QLatin1String("MediaBox") ? boxes[m.captured(1).toInt()].first : boxes[m.captured(1).toInt()].second) = box;
    }
    return boxes.values();
}

// Gives -1 when the tool yields no result, so that this cannot pass for a count of zero. Output
// that is no number gives 0, as toInt() does on failure.
int npagesOf(const QString& path)
{
    const std::optional<TestSupport::ToolResult> npages = TestSupport::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    return npages ? npages->output.trimmed().toInt() : -1;
}

// Compares the edges and not the sizes, so a box of the right size in the wrong place fails. Two
// decimals are off by at most 0.005, which the tolerance covers with room for floating-point
// error.
bool nearlyEqual(const QRectF& a, const QRectF& b)
{
    constexpr qreal kTolerance = 0.01; // points: pdfinfo prints two decimals
    return std::abs(a.left() - b.left()) <= kTolerance && std::abs(a.top() - b.top()) <= kTolerance &&
           std::abs(a.right() - b.right()) <= kTolerance && std::abs(a.bottom() - b.bottom()) <= kTolerance;
}

} // namespace

// Opens each file and holds the result against two other readers. A file that opens must agree on
// page count and boxes; a refused one must have a cause that can be confirmed from outside, so
// that a sound file refused by mistake fails the test.
TEST(PDFCorpus, OpensWithQpdfsPageCountAndPdfinfosBoxesOrFailsWithAReason)
{
    MORVANE_REQUIRE_CORPUS(kCorpus);
    int opened = 0;
    for (const QFileInfo& file : corpusFiles()) {
        const QString path = file.absoluteFilePath();
        const std::string name = file.fileName().toStdString();
        Ref<PDFStorage> storage = makeRef<PDFStorage>(contentsOf(path));
        if (!storage->processData()) {
            // Refused for a cross-reference stream, encryption, or damage that qpdf finds too.
            MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
            // qpdf exits with a non-zero code for warnings too, so a file it could repair also
            // counts as damaged.
            const bool damaged = check->exitCode != 0;
            // A search of the raw bytes is enough, because the dictionary of a cross-reference
            // stream is itself not compressed.
            const bool hasStream = contentsOf(path).contains("/XRef");
            const QString reason = storage->failure().localizedFailureReason();
            // The order of the cases matters. An encrypted file may be sound to qpdf, so it is
            // taken first and needs only a known reason. A refusal for the page count needs qpdf
            // to count zero pages, a missing table is excused by a cross-reference stream or by
            // damage, and any other reason by damage alone.
            if (storage->failure().localizedDescription() == QLatin1String("Encrypted File"))
                EXPECT_TRUE(kReasons.contains(reason)) << name << ": " << reason.toStdString();
            else if (reason == QLatin1String("Pages dictionary must have a positive page count"))
                EXPECT_EQ(npagesOf(path), 0) << name;
            else if (reason == QLatin1String("Cannot find cross-reference table."))
                EXPECT_TRUE(hasStream || damaged) << name;
            else
                EXPECT_TRUE(damaged) << name << " is sound but refused: " << storage->errorString().toStdString();
            continue;
        }
        ++opened;
        MORVANE_RUN_TOOL(npages, QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
        ASSERT_EQ(storage->pages().size(), npages->output.trimmed().toInt()) << name;
        // The page range makes pdfinfo print the boxes of every page, with the page number in each
        // line, which is the form pdfinfoBoxes() matches.
        MORVANE_RUN_TOOL(info, QStringLiteral("pdfinfo"),
                         {QStringLiteral("-box"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                          QString::number(storage->pages().size()), path});
        const QList<QPair<QRectF, QRectF>> boxes = pdfinfoBoxes(info->output);
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(boxes.size(), storage->pages().size()) << name;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const PDFPage& page = *storage->pages()[i];
            EXPECT_TRUE(nearlyEqual(page.mediaBox(), boxes[i].first)) << name << " page " << i + 1;
            EXPECT_TRUE(nearlyEqual(page.displayBox(), boxes[i].second)) << name << " page " << i + 1;
            // The result is dropped: here, and for the objects read below, it is enough that
            // reading ends normally.
            page.pageData();
        }
        // Starts at 0, the head of the free list, so that a number with no object in use is looked
        // up as well.
        for (uint32_t number = 0; number < storage->size(); ++number)
            storage->objectForNumber(number);
    }
    // Without a minimum the test could pass with nearly all files refused and no boxes compared.
    EXPECT_GT(opened, 10);
}

// Applies two updates in a row, the second to the reopened output of the first, and has qpdf and
// this reader open the result. This shows that an update can be built on a file that already
// carries one, and that a deleted object's number can be used again.
TEST(PDFCorpus, UpdatesOverEachFilePassQpdfWithTheirOffsets)
{
    MORVANE_REQUIRE_CORPUS(kCorpus);
    int updated = 0;
    for (const QFileInfo& file : corpusFiles()) {
        const std::string name = file.fileName().toStdString();
        const QByteArray original = contentsOf(file.absoluteFilePath());
        MORVANE_RUN_TOOL(before, QStringLiteral("qpdf"), {QStringLiteral("--check"), file.absoluteFilePath()});
        Ref<PDFStorage> storage = makeRef<PDFStorage>(original);
        // Only files that both readers take without complaint make a fair check of the update.
        if (!storage->processData() || before->exitCode != 0)
            continue;
        // A first update adds two objects; a second, over the first, replaces the Info
        // dictionary, deletes one of the added objects and adds another.
        Ref<PDFUpdate> first = makeRef<PDFUpdate>(storage);
        // Only the number is kept: the second update deletes this object by it and then expects
        // the next new object to receive it.
        const uint32_t added = first->referenceToNewIndirectObject(makeRef<PDFString>(QByteArray("added")))->objectNumber();
        first->referenceToNewIndirectObject(makeRef<PDFNumber>(7));
        const QByteArray once = first->updatedData(original);
        first->invalidate();
        Ref<PDFStorage> reopened = makeRef<PDFStorage>(once);
        ASSERT_TRUE(reopened->processData()) << name << ": " << reopened->errorString().toStdString();
        Ref<PDFUpdate> second = makeRef<PDFUpdate>(reopened);
        // This lookup leaves a reference unresolved, so its object number can be read below. A
        // direct Info dictionary has no number to replace and is left as it is.
        PDFObject* info = reopened->trailerDictionary()->objectForKey(QStringLiteral("Info"));
        if (info && info->objectType() == PDFObject::ReferenceKind) {
            // Starts from the entries already there, so that setting Title does not lose the
            // others; a reference that leads to no dictionary starts from an empty one.
            Ref<PDFDictionary> replaced = makeRef<PDFDictionary>(info->dictionary() ? info->dictionary()->entries() : PDFDictionary::Entries());
            replaced->setObject(QStringLiteral("Title"), makeRef<PDFString>(QByteArray("Updated")));
            second->setObject(replaced, info->objectNumber());
        }
        // An empty Ref deletes the object and frees its number. This has to come before the new
        // array is added, which would otherwise get a different number and fail the check below.
        second->setObject({}, added);
        Ref<PDFArray> list = makeRef<PDFArray>();
        // Builds a destination, [page /Fit], so the new object holds a reference to an existing
        // page as well as a name.
        list->addObject(PDFPage::xrefForPage(1, *reopened));
        list->addObject(PDFName::nameWithString(QStringLiteral("Fit")));
        EXPECT_EQ(second->referenceToNewIndirectObject(list)->objectNumber(), added) << name;
        const QByteArray twice = second->updatedData(once);
        second->invalidate();

        // qpdf reads from a path, so the bytes go to a temporary folder, which is removed at the
        // end of each pass.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("updated.pdf"));
        ASSERT_TRUE(TestSupport::writeFile(path, twice));
        MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check->exitCode, 0) << name << check->output.toStdString() << check->errors.toStdString();
        MORVANE_RUN_TOOL(xref, QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), path});
        Ref<PDFStorage> reread = makeRef<PDFStorage>(twice);
        ASSERT_TRUE(reread->processData()) << name;
        const QMap<uint32_t, qint64> offsets = qpdfOffsets(xref->output);
        for (uint32_t number = reopened->size(); number < reread->size(); ++number) {
            PDFXrefTableEntry* entry = reread->xrefEntryForObject(number);
            ASSERT_TRUE(entry) << name << " object " << number;
            if (!entry->isFree()) {
                EXPECT_EQ(offsets.value(number, -1), qint64(entry->offset()) + reread->headerOffset()) << name << " object " << number;
            }
        }
        // The number first named a string; two items show that the newest object under it is the
        // one read.
        EXPECT_EQ(reread->objectForNumber(added)->array()->count(), 2u) << name;
        ++updated;
    }
    EXPECT_GT(updated, 5);
}

// Reads objects at the offsets qpdf reports instead of through the file's own table, so files with
// cross-reference streams, which cannot be opened as a whole, still take part. A stream that both
// sides can decode must give the same bytes.
TEST(PDFCorpus, StreamsDecodeToWhatQpdfDecodes)
{
    MORVANE_REQUIRE_CORPUS(kCorpus);
    int compared = 0;
    int objects = 0;
    for (const QFileInfo& file : corpusFiles()) {
        const QString path = file.absoluteFilePath();
        MORVANE_RUN_TOOL(encrypted, QStringLiteral("qpdf"), {QStringLiteral("--is-encrypted"), path});
        // For this option exit code 0 means that the file is encrypted, so success is the case to
        // skip.
        if (encrypted->exitCode == 0)
            continue;
        // Objects of a file qpdf finds damaged may fail to read, with a logged reason.
        MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        const bool sound = check->exitCode == 0;
        MORVANE_RUN_TOOL(xref, QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), path});
        const QMap<uint32_t, qint64> placed = qpdfOffsets(xref->output);
        const auto table = std::make_shared<PDFCrossReferenceTable>(contentsOf(path));
        // Every entry is placed with generation 0, which is why the header pattern and the call to
        // resolve() below ask for generation 0 too.
        for (auto at = placed.cbegin(); at != placed.cend(); ++at)
            table->placeEntry(at.key(), makeRef<PDFXrefTableEntry>(uint32_t(at.value()), 0, false));
        // Comes after all entries are placed and before the first resolve, so that references met
        // while reading, such as a stream's Length, can find the table and their targets.
        table->setSelf(table);
        for (auto at = placed.cbegin(); at != placed.cend(); ++at) {
            const uint32_t number = at.key();
            // An offset from a hybrid file's table that holds another object is not this one.
            const QRegularExpression header(QStringLiteral("^\\s*%1\\s+0\\s+obj").arg(number));
            // For object 12 the 32 bytes at the offset must begin, after any white space, with "12
            // 0 obj"; an object of another generation is passed over as well.
            if (!header.match(QString::fromLatin1(table->data().mid(at.value(), 32))).hasMatch())
                continue;
            ++objects;
            PDFObject* object = table->resolve(number, 0);
            EXPECT_TRUE(object || !sound) << file.fileName().toStdString() << " object " << number << " at " << at.value();
            auto* stream = dynamic_cast<PDFStream*>(object);
            // unpack() has to succeed before data() can be compared, as the expected bytes are the
            // decoded ones; a stream it cannot decode is left out.
            if (!stream || hasPredictor(*stream) || !stream->unpack())
                continue;
            MORVANE_RUN_TOOL(decoded, QStringLiteral("qpdf"),
                             {QStringLiteral("--show-object=%1").arg(number), QStringLiteral("--filtered-stream-data"), path});
            // qpdf could not give the decoded data, so there is nothing to compare with.
            if (decoded->exitCode != 0)
                continue;
            EXPECT_EQ(stream->data(), decoded->output) << file.fileName().toStdString() << " object " << number;
            ++compared;
        }
    }
    // Flate, LZW and ASCII85 streams of several producers.
    EXPECT_GT(objects, 1000);
    // Counted apart from the objects, since the skips above could otherwise leave no stream
    // compared and the test would still pass.
    EXPECT_GT(compared, 100);
}
