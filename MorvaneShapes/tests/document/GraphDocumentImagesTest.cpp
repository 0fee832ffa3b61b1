/*
 * Checks how a document keeps its images: which reference an added image gets, whether a file is
 * linked or stored, and how an external editor changes one through a link-back session. Each test
 * builds its own document, adds images and compares the returned references by pointer, so sharing
 * shows as identity and not just equal content. Numbers come from the document's image counter,
 * which the first test follows step by step. The session tests use a peer playing the editor,
 * whose messages arrive while the event loop is spun.
 */
#include "document/GraphDocument.h"
#include "images/FileReference.h"
#include "images/ImageReference.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Graphics/PDFDataFromDrawing.h"

#include "ImageTestSupport.h"
#include "LinkBackTestPeer.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ImageTestSupport;

namespace {

Ref<Image> pdfImage(QColor color)
{
    // The page measures 40 by 20 whatever the colour, so two of these images differ in their PDF
    // bytes and not in size.
    return Image::imageWithData(PDFDataFromDrawing(QRectF(0, 0, 40, 20), [&](QPainter& p) { p.fillRect(0, 0, 20, 10, color); }));
}

QByteArray pngBytes(QColor color)
{
    // 8 by 4 matches the bitmap that the edit test replaces, so the stored size must read the same
    // after the edit.
    QImage pixels(8, 4, QImage::Format_RGB32);
    pixels.fill(color);
    return TestSupport::pngData(pixels);
}

} // namespace

TEST(GraphDocumentImages, EqualImagesShareOneReferenceAndNumbersAreNeverReused)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    EXPECT_EQ(document->imageCounter(), 1);
    // A null image gives a null reference and uses up no number: the first real image below still
    // gets 1.
    EXPECT_FALSE(document->addImage({}));

    const Ref<Image> cyan = bitmapImage(8, 4);
    const Ref<ImageReference> first = document->addImage(cyan);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uniqueID(), 1);
    EXPECT_EQ(document->addImage(cyan).get(), first.get()); // the same object
    EXPECT_EQ(document->imageCounter(), 2);
    EXPECT_EQ(document->addImage(bitmapImage(8, 4)).get(), first.get()); // an equal bitmap
    // Colour alone, or size alone, makes a new image. These two additions take numbers 2 and 3,
    // which is why the PDF images further down get 4 and 5 and leave the counter at 6.
    EXPECT_NE(document->addImage(bitmapImage(8, 4, Qt::red)).get(), first.get());
    EXPECT_NE(document->addImage(bitmapImage(4, 8)).get(), first.get());

    // Equal sizes, different PDF bytes: two images.
    const Ref<ImageReference> red = document->addImage(pdfImage(Qt::red));
    const Ref<ImageReference> blue = document->addImage(pdfImage(Qt::blue));
    EXPECT_NE(red.get(), blue.get());
    EXPECT_EQ(blue->uniqueID(), 5);
    EXPECT_EQ(document->imageCounter(), 6);

    // The same raw bytes from a pasteboard come back as the kept reference.
    EXPECT_EQ(document->addArchivedImageReference(red->propertyListRepresentation()).get(), red.get());
    // Another document's image, when equal, is this document's.
    Ref<GraphDocument> other = makeRef<GraphDocument>();
    const Ref<ImageReference> theirs = other->addImage(bitmapImage(8, 4));
    EXPECT_EQ(document->addImageFromReference(theirs.get()).get(), first.get());
    // No equal image exists here, so the reference is new and numbered by the receiving document:
    // 6, although the 2 by 2 bitmap was only the second image added to the other one.
    const Ref<ImageReference> copied = document->addImageFromReference(other->addImage(bitmapImage(2, 2)).get());
    EXPECT_EQ(copied->uniqueID(), 6);
    // Six distinct images were added; the repeated, pasted and equal foreign ones added nothing to
    // the list.
    EXPECT_EQ(document->imageReferences().size(), 6);
}

TEST(GraphDocumentImages, FilesAreLinkedOrStoredAndDecideInternalResources)
{
    QTemporaryDir folder;
    const QString gif = folder.filePath(QStringLiteral("photo.gif"));
    ASSERT_TRUE(QFile::copy(fixturePath("photo.gif"), gif));

    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // Set before linking, because the same linked image counts as an internal resource or not
    // depending on this flag, which is switched off further down without touching the image.
    document->setIsCopyingLinkedImages(true);
    EXPECT_FALSE(document->hasInternalResources()); // no images at all

    const Ref<ImageReference> linked = document->addImage(Image::imageWithContentsOfFile(gif), gif, true);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->isAlias());
    EXPECT_EQ(linked->fileReference()->fullPath(), gif);
    EXPECT_TRUE(document->hasInternalResources()); // linked, but copied into the file
    document->setIsCopyingLinkedImages(false);
    EXPECT_FALSE(document->hasInternalResources());

    // Stored: bytes that re-encode smaller are kept as compressed TIFF, others as they are.
    const QString flat = folder.filePath(QStringLiteral("flat.tif"));
    ASSERT_TRUE(QFile::copy(fixturePath("flat.tiff"), flat));
    Ref<GraphDocument> storing = makeRef<GraphDocument>();
    // The last argument chooses between linking (true) and storing the bytes (false). Stored
    // images are not aliases, and their data may differ from the file's: here the extension turns
    // from tif to tiff and the data gets smaller.
    const Ref<ImageReference> compressed = storing->addImage(Image::imageWithContentsOfFile(flat), flat, false);
    ASSERT_TRUE(compressed);
    EXPECT_FALSE(compressed->isAlias());
    EXPECT_EQ(compressed->originalExtension(), QStringLiteral("tiff"));
    EXPECT_LT(compressed->originalData().size(), QFileInfo(flat).size());
    const Ref<ImageReference> asItIs = storing->addImage(Image::imageWithContentsOfFile(gif), gif, false);
    ASSERT_TRUE(asItIs);
    EXPECT_EQ(asItIs->originalExtension(), QStringLiteral("gif"));
    EXPECT_EQ(asItIs->originalData(), fixture("photo.gif"));
    EXPECT_TRUE(storing->hasInternalResources());
}

TEST(GraphDocumentImages, AnEditSentBackByTheEditorIsOneUndoableStepAndUndoEndsTheSession)
{
    TestSupport::LinkBackTestPeer peer(QStringLiteral("document-editor"));
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    UndoManager* undo = document->undoManager();
    // The edit arrives while the event loop spins, so automatic grouping is turned off and the
    // test opens and closes the undo group around it. A single undo then has to take back the
    // pixels and the link-back properties together.
    undo->setGroupsByEvent(false);
    const Ref<ImageReference> reference = document->addImage(bitmapImage(8, 4, Qt::green));
    const QVariantMap before = peer.properties({{QStringLiteral("Revision"), 1}});
    reference->setLinkBackProperties(before);
    const QByteArray originalBytes = reference->originalData();
    const Ref<Image> originalImage = reference->unconvertedImage();

    ASSERT_TRUE(document->editLinkBackForImageReference(reference.get()));
    LinkBack* link = document->activeLinkBackForImageReference(reference.get());
    ASSERT_TRUE(link);
    ASSERT_TRUE(peer.waitForMessages(1));
    // Asking again keeps the one session.
    ASSERT_TRUE(document->editLinkBackForImageReference(reference.get()));
    EXPECT_EQ(document->activeLinkBackForImageReference(reference.get()), link);
    // Message counts are cumulative: the second request reaches the editor as message 2 in the
    // same session, and the Close after undo is message 3.
    ASSERT_TRUE(peer.waitForMessages(2));

    int changes = 0;
    // The address of the counter serves as the observer's identity. The block writes to a local
    // variable, so the observer is removed before the test returns.
    NotificationCenter::defaultCenter().addObserver(&changes, KMImageReferenceChangedNotification, reference.get(),
                                                    [&](const Notification&) { ++changes; });
    const QVariantMap after = peer.properties({{QStringLiteral("Revision"), 2}});
    undo->beginUndoGrouping();
    peer.sendEdit(link->itemKey(), {{QStringLiteral("image/png"), pngBytes(Qt::magenta)}, {LinkBackPboardType, after}});
    // Both the image data and the link-back properties change, yet one notification is expected
    // for the whole edit; undo and redo then add one each, giving 2 and 3.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return changes == 1; }));
    undo->endUndoGrouping();
    EXPECT_NE(reference->unconvertedImage().get(), originalImage.get());
    EXPECT_EQ(reference->linkBackProperties(), after);
    EXPECT_EQ(reference->storedSize(), QSizeF(8, 4));
    EXPECT_EQ(renderImage(*reference->unconvertedImage(), {8, 4}).pixelColor(2, 2), QColor(Qt::magenta));

    undo->undo();
    // Compared by pointer: undo puts back the very image object held before the edit, not one
    // decoded again from its bytes.
    EXPECT_EQ(reference->unconvertedImage().get(), originalImage.get());
    EXPECT_EQ(reference->originalData(), originalBytes);
    EXPECT_EQ(reference->linkBackProperties(), before);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(document->activeLinkBackForImageReference(reference.get())); // undo ends the edit
    ASSERT_TRUE(peer.waitForMessages(3));
    EXPECT_EQ(peer.received().back().value(QStringLiteral("Message")), QStringLiteral("Close"));

    undo->redo();
    EXPECT_NE(reference->unconvertedImage().get(), originalImage.get());
    EXPECT_EQ(reference->linkBackProperties(), after);
    EXPECT_EQ(changes, 3);
    NotificationCenter::defaultCenter().removeObserver(&changes);
}

TEST(GraphDocumentImages, AnEditorThatCannotBeReachedStartsNoSession)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    const Ref<ImageReference> reference = document->addImage(bitmapImage(8, 4));
    // The server name contains a step to a parent folder, and the request must fail with a filled
    // error and leave no session behind.
    reference->setLinkBackProperties({{LinkBack::ServerNameKey, QStringLiteral("../elsewhere")}});
    KMError error;
    EXPECT_FALSE(document->editLinkBackForImageReference(reference.get(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(document->activeLinkBackForImageReference(reference.get()));
}
