// Files written by other programs: every object that qpdf places in a sound file reads at its
// offset, and every stream both readers can decode gives the bytes qpdf gives.
#include "TestSupport.h"

#include "PDFCrossReferenceTable.h"
#include "PDFDictionary.h"
#include "PDFStream.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kCorpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));

// Predictors are undone by qpdf but not here: such streams cannot be compared.
bool hasPredictor(PDFStream& stream)
{
    PDFObject* parameters = stream.dictionary()->resolvedObjectForKey(QStringLiteral("DecodeParms"));
    if (!parameters)
        return false;
    if (parameters->dictionary()) {
        PDFObject* predictor = parameters->dictionary()->resolvedObjectForKey(QStringLiteral("Predictor"));
        return predictor && predictor->intValue() > 1;
    }
    return true; // a list: leave it to the simple cases
}

} // namespace

TEST(PDFCorpus, StreamsDecodeToWhatQpdfDecodes)
{
    MORVANE_REQUIRE_CORPUS(kCorpus);
    int compared = 0;
    int objects = 0;
    for (const QFileInfo& file : QDir(kCorpus).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        const QString path = file.absoluteFilePath();
        MORVANE_RUN_TOOL(encrypted, QStringLiteral("qpdf"), {QStringLiteral("--is-encrypted"), path});
        if (encrypted->exitCode == 0)
            continue;
        // Objects of a file qpdf finds damaged may fail to read, with a logged reason.
        MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        const bool sound = check->exitCode == 0;
        MORVANE_RUN_TOOL(xref, QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), path});
        QFile input(path);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const auto table = std::make_shared<PDFCrossReferenceTable>(input.readAll());
        QList<QPair<uint32_t, qint64>> placed;
        static const QRegularExpression line(QStringLiteral("^(\\d+)/0: uncompressed; offset = (\\d+)$"), QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(QString::fromLatin1(xref->output)); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            placed.append({m.captured(1).toUInt(), m.captured(2).toLongLong()});
            table->addEntry(placed.last().first, placed.last().second);
        }
        table->setSelf(table);
        for (const auto& [number, offset] : placed) {
            // An offset from a hybrid file's table that holds another object is not this one.
            const QRegularExpression header(QStringLiteral("^\\s*%1\\s+\\d+\\s+obj").arg(number));
            if (!header.match(QString::fromLatin1(table->data().mid(offset, 32))).hasMatch())
                continue;
            ++objects;
            const Ref<PDFObject> object = table->readObject(number);
            EXPECT_TRUE(object || !sound) << file.fileName().toStdString() << " object " << number << " at " << offset;
            auto* stream = dynamic_cast<PDFStream*>(object.get());
            if (!stream || hasPredictor(*stream) || !stream->unpack())
                continue;
            MORVANE_RUN_TOOL(decoded, QStringLiteral("qpdf"),
                             {QStringLiteral("--show-object=%1").arg(number), QStringLiteral("--filtered-stream-data"), path});
            if (decoded->exitCode != 0)
                continue;
            EXPECT_EQ(stream->data(), decoded->output) << file.fileName().toStdString() << " object " << number;
            ++compared;
        }
    }
    // Flate, LZW and ASCII85 streams of several producers.
    EXPECT_GT(objects, 1000);
    EXPECT_GT(compared, 100);
}
