// The sample document the smoke test opens and the built-in blank template: both open as they
// were written. With MORVANE_UPDATE_REFERENCES set they are written again first.
#include "ShellTestSupport.h"

#include "shell/KMDocumentController.h"

#include "Foundation/UserDefaults.h"
#include "shell/KMPreferences.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The update run writes to the same two paths that the test then reads, so rewritten files are
// checked at once.
const QString kSamplePath = QStringLiteral(MORVANE_TEST_DATA "/Sample.morvane");
const QString kBlankTemplatePath = QStringLiteral(MORVANE_SOURCE_DIR "/KytoMorvane/resources/Templates/Blank.mvtemplate");

// A count of 0 takes a document as create() makes it, any higher count one from the test support.
// It returns void because ASSERT_TRUE needs that, and a failed save ends only this helper, not the
// test.
void writeFixture(int canvases, const QString& path, const QString& type)
{
    Ref<KMMorvaneDocument> document = canvases > 0 ? ShellTestSupport::documentWithCanvases(canvases) : KMMorvaneDocument::create();
    // Both settings have to be in place before saveToURL writes the file.
    document->setPreferredFileType(GraphDocument::FlatFileType);
    document->setSaveCompressed(false);
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), type, KMAbstractDocument::SaveToOperation, &error))
        << error.displayString().toStdString();
}

} // namespace

TEST(ShellFixtures, SampleDocumentAndBlankTemplateOpen)
{
    // Any non-empty value turns rewriting on, even "0"; unset and empty both leave the files
    // alone.
    if (!qEnvironmentVariableIsEmpty("MORVANE_UPDATE_REFERENCES")) {
        // The 2 must agree with the canvas count expected of the sample below.
        writeFixture(2, kSamplePath, GraphDocument::FormatTypeName);
        writeFixture(0, kBlankTemplatePath, GraphDocument::TemplateTypeName);
    }
    KMError error;
    Ref<KMAbstractDocument> sample = KMDocumentController::sharedDocumentController().makeDocumentWithContentsOfURL(
        QUrl::fromLocalFile(kSamplePath), GraphDocument::FormatTypeName, &error);
    // Stops here on a null result, since the next line dereferences it.
    ASSERT_TRUE(sample) << error.displayString().toStdString();
    EXPECT_EQ(sample->models().size(), 2);

    // With no template chosen, new documents start from the blank template.
    EXPECT_EQ(KMDocumentController::defaultTemplate(), QUrl::fromLocalFile(QFileInfo(kBlankTemplatePath).canonicalFilePath()));
    Ref<KMAbstractDocument> untitled =
        KMDocumentController::sharedDocumentController().makeUntitledDocumentOfType(GraphDocument::FormatTypeName, &error);
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->models().size(), 1);
    // The template was written as TemplateTypeName, yet a document started from it must carry the
    // ordinary document type.
    EXPECT_EQ(untitled->fileType(), GraphDocument::FormatTypeName);
}
