// The tile of a stencil of the sharing site: its sizes, its title-bar controls through the fetch
// states, the thumbnail's limits, its text, and the tile area choosing it.
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMRemoteStencilReferenceView.h"

#include "KytoFoundation/KFXMLElement.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The "invalid" top-level domain is reserved and never resolves, so no test can reach a real site.
// The name goes into the address as it stands, so a caller encodes it first. A live reference is
// shared by address, so each test takes file names of its own.
Ref<KMRemoteStencilReference> remote(const QString& name)
{
    return KMRemoteStencilReference::remoteStencilWithURL(QUrl(QStringLiteral("https://tiles.invalid/") + name));
}

TEST(KMRemoteStencilReferenceViewTest, ThumbnailSizes)
{
    // At width 300 the image may be 91 wide. 200 × 100 scales by 0.455 to 91 × 45.5. 10 × 100
    // scaled to that width would be 910 high, so the cap of 3.5 × 91 = 318.5 rules and the width
    // becomes 31.85. No size, or a side below one pixel, gives the 48 × 48 placeholder.
    const struct {
        qreal width;
        QSizeF image;
        QSizeF thumb;
    } cases[] = {
        {300, {100, 100}, {91, 91}},
        {300, {200, 100}, {91, 45.5}},
        {300, {10, 100}, {91 * 3.5 / 100 * 10, 91 * 3.5}}, // ten times taller: capped at 3.5
        {300, {}, {48, 48}},
        {300, {0.5, 10}, {48, 48}},
    };
    for (const auto& c : cases) {
        const QSizeF thumb = KMRemoteStencilReferenceView::thumbSizeForDisplayWidth(c.width, c.image);
        EXPECT_DOUBLE_EQ(thumb.width(), c.thumb.width()) << c.image.width() << "x" << c.image.height();
        EXPECT_DOUBLE_EQ(thumb.height(), c.thumb.height()) << c.image.width() << "x" << c.image.height();
    }
    // Before any thumbnail the tile keeps room for the placeholder.
    auto stencil = remote(QStringLiteral("Sizes.mvstencil"));
    stencil->setThumbnailURL(QUrl(QStringLiteral("https://tiles.invalid/t.png")));
    KMRemoteStencilReferenceView tile;
    tile.resize(300, 100);
    tile.setResourceReference(stencil);
    // A lower bound only: the placeholder's 48, 8 more and the title's height, so that a tile
    // needing more room still passes.
    EXPECT_GE(tile.heightForWidth(300.0), 48 + 8 + tile.referenceTitleHeight());
}

TEST(KMRemoteStencilReferenceViewTest, ControlsFollowTheFetchState)
{
    auto stencil = remote(QStringLiteral("States.mvstencil"));
    KMRemoteStencilReferenceView tile;
    tile.resize(700, 120);
    tile.setResourceReference(stencil);
    // Called once. Every later change of the controls has to come from the tile following the
    // stencil's fetch state by itself.
    tile.setupControls();
    ASSERT_TRUE(tile.downloadButton());
    EXPECT_EQ(tile.downloadButton()->text(), QStringLiteral("Download"));
    EXPECT_TRUE(tile.downloadButton()->isEnabled());
    EXPECT_FALSE(tile.downloadProgress());

    stencil->setFetchState(0.5f);
    ASSERT_TRUE(tile.downloadProgress());
    // The tile itself is never shown, so isVisible() would be false for each of its controls;
    // isHidden() tells whether the control itself was hidden.
    EXPECT_FALSE(tile.downloadProgress()->isHidden());
    EXPECT_FALSE(tile.downloadButton()->isEnabled());
    EXPECT_EQ(tile.downloadProgress()->width(), 64) << "a third of what is left, at most 64";
    // Half of the range, compared without fixing the bar's maximum; 0.5 is exact in binary, so no
    // rounding comes in.
    EXPECT_EQ(tile.downloadProgress()->value() * 2, tile.downloadProgress()->maximum());
    EXPECT_LE(tile.downloadProgress()->geometry().right(), tile.downloadButton()->geometry().left());
    // Zero is not drawn as an empty bar: with its minimum and maximum both at 0, a QProgressBar
    // shows the moving busy form.
    stencil->setFetchState(0.0f);
    EXPECT_EQ(tile.downloadProgress()->maximum(), 0) << "an unknown size shows a busy bar";

    // A failure: the error in red beside an enabled button.
    stencil->fetch(); // no site is set: refused, with the reason
    EXPECT_EQ(stencil->fetchState(), KMRemoteStencilReference::Failed);
    // The bar stays and is only hidden, while the error label further down must be gone altogether
    // once the file is downloaded.
    EXPECT_TRUE(tile.downloadProgress()->isHidden());
    ASSERT_TRUE(tile.downloadErrorMsg());
    EXPECT_EQ(tile.downloadErrorMsg()->text(), stencil->fetchError().localizedDescription());
    EXPECT_EQ(tile.downloadErrorMsg()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(tile.downloadButton()->isEnabled());

    // Downloaded: the button shows the file while it exists.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("States.mvstencil"));
    // An empty file is enough, since the button depends on the file being there; the temporary
    // QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    stencil->setDownloadedLocation(QUrl::fromLocalFile(file));
    stencil->setFetchState(KMRemoteStencilReference::Downloaded);
    EXPECT_FALSE(tile.downloadErrorMsg());
    EXPECT_EQ(tile.downloadButton()->text(), QStringLiteral("Show in Finder"));
    QFile::remove(file);
    // Going through Failed makes the second Downloaded a real change of state, so the button is
    // worked out again now that the file is gone.
    stencil->setFetchState(KMRemoteStencilReference::Failed);
    stencil->setFetchState(KMRemoteStencilReference::Downloaded);
    EXPECT_EQ(tile.downloadButton()->text(), QStringLiteral("Download"));
}

TEST(KMRemoteStencilReferenceViewTest, ThumbnailsAreDecodedWithinLimits)
{
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    EXPECT_EQ(KMRemoteStencilReferenceView::decodeThumbnail(png).size(), QSize(20, 10));

    // A bitmap header that declares 60000 × 60000 pixels: refused before any pixel is made.
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    // Bitmap headers are little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // 54 is the 14-byte file header plus the 40-byte info header, and so the offset of the pixels.
    // At 24 bits, 60000 × 60000 pixels would need about 10.8 GB, though the file declares only 16
    // bytes of them.
    out << quint32(54 + 16) << quint32(0) << quint32(54) << quint32(40) << qint32(60000) << qint32(60000) << quint16(1)
        << quint16(24) << quint32(0) << quint32(16) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    // Appended to the array directly, after the stream's last write. The whole is then 70 bytes,
    // as the file size in the header says, so only the dimensions are out of proportion.
    bmp.append(16, '\0');
    QString why;
    EXPECT_TRUE(KMRemoteStencilReferenceView::decodeThumbnail(bmp, &why).isNull());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(KMRemoteStencilReferenceView::decodeThumbnail(QByteArray(KMRemoteStencilReferenceView::kMaxThumbnailBytes + 1, 'x')).isNull());
    EXPECT_TRUE(KMRemoteStencilReferenceView::decodeThumbnail("not an image").isNull());
}

TEST(KMRemoteStencilReferenceViewTest, TextDropsLeadingEmptyLinesAndAddsTheDates)
{
    auto stencil = remote(QStringLiteral("Text.mvstencil"));
    // Two empty paragraphs come first, so dropping just one would still leave the text starting
    // with a line break.
    stencil->setDescriptionHTML(QStringLiteral("<p></p><p></p><p>Network shapes</p>"));
    stencil->setCreationDate(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    KMRemoteStencilReferenceView tile;
    tile.resize(300, 100);
    tile.setResourceReference(stencil);
    const QString text = tile.description()->toPlainText();
    EXPECT_TRUE(text.startsWith(QLatin1String("Network shapes"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("Created: "))) << qPrintable(text);
    // Only the creation date was set, so no line may appear for the other date.
    EXPECT_FALSE(text.contains(QLatin1String("Updated: ")));
}

TEST(KMRemoteStencilReferenceViewTest, TheTileAreaShowsRemoteStencilsUntilTheirFileIsAStencil)
{
    auto pending = remote(QStringLiteral("Pending.mvstencil"));
    auto unpacked = remote(QStringLiteral("Unpacked.zip"));
    QTemporaryDir folder;
    // The download location exists but is a folder, as an unpacked archive leaves, and not a
    // stencil; the tile must still be the remote kind.
    unpacked->setDownloadedLocation(QUrl::fromLocalFile(folder.path()));
    KMMultipleResourceView area;
    area.resize(400, 300);
    area.setResources({Ref<KFObject>(pending.get()), Ref<KFObject>(unpacked.get())});
    ASSERT_EQ(area.tiles().size(), 2);
    for (KMAbstractReferenceView* tile : area.tiles())
        EXPECT_TRUE(dynamic_cast<KMRemoteStencilReferenceView*>(tile));
    EXPECT_EQ(area.tiles()[0]->reference(), pending.get());
}

TEST(KMRemoteStencilReferenceViewTest, ListElementsKeepTheStencilAndForgetADeletedDownload)
{
    // The encoded space shows that the address survives the way into the element and back, as the
    // reference is found again by it.
    auto stencil = remote(QStringLiteral("Listed%20One.mvstencil"));
    stencil->setTitle(QStringLiteral("Listed"));
    stencil->setThumbnailURL(QUrl(QStringLiteral("https://tiles.invalid/images/stencils/3.png")));
    stencil->setCreationDate(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    stencil->setDescriptionHTML(QStringLiteral("<p>Racks and servers</p>"));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Listed.mvstencil"));
    QFile(file).open(QIODevice::WriteOnly);
    // No fetch state is set in this test; Downloaded, expected further down, has to follow from a
    // location whose file exists.
    stencil->setDownloadedLocation(QUrl::fromLocalFile(file));
    const Ref<KFXMLElement> element = stencil->remoteXMLElement();
    EXPECT_EQ(element->attributeNamed(QStringLiteral("remote")), QStringLiteral("YES"));
    EXPECT_EQ(element->attributeNamed(QStringLiteral("name")), QStringLiteral("Listed"));

    // Read back in a later run: the file still there counts as downloaded.
    const Ref<KMRemoteStencilReference> read = KMRemoteStencilReference::referenceWithXMLElement(*element);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.get(), stencil.get()) << "one reference per address";
    EXPECT_EQ(read->fetchState(), KMRemoteStencilReference::Downloaded);
    // The element gave back the live reference itself, so these values show that reading must not
    // spoil what it already holds.
    EXPECT_EQ(read->title(), QStringLiteral("Listed"));
    EXPECT_EQ(read->thumbnailURL(), stencil->thumbnailURL());
    EXPECT_EQ(read->description().toPlainText(), QStringLiteral("Racks and servers"));

    // The element of a stencil whose download was deleted since: never fetched, "Download" shown.
    KFXMLElement deleted(QStringLiteral("stencil-ref"));
    deleted.setAttribute(QStringLiteral("href"), QStringLiteral("https://tiles.invalid/Deleted.mvstencil"));
    // This file was never made in the folder, so the location is dropped on reading and does not
    // stay as a dead link.
    deleted.setAttribute(QStringLiteral("downloaded-location"), folder.filePath(QStringLiteral("gone.mvstencil")));
    deleted.setAttribute(QStringLiteral("remote"), QStringLiteral("YES"));
    const Ref<KMRemoteStencilReference> fresh = KMRemoteStencilReference::referenceWithXMLElement(deleted);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->fetchState(), KMRemoteStencilReference::NeverFetched);
    EXPECT_TRUE(fresh->downloadedLocation().isEmpty());
    KMRemoteStencilReferenceView tile;
    tile.resize(300, 100);
    tile.setResourceReference(fresh);
    tile.setupControls();
    ASSERT_TRUE(tile.downloadButton());
    EXPECT_EQ(tile.downloadButton()->text(), QStringLiteral("Download"));
    // An element without an address names no stencil and gives null.
    EXPECT_FALSE(KMRemoteStencilReference::referenceWithXMLElement(KFXMLElement(QStringLiteral("stencil-ref"))));
}

} // namespace
