// The document information that travels with copied graphics, and the native-type answers.
#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include <gtest/gtest.h>

namespace {

// A document whose first window shows a given canvas (or none).
class WindowedPasteboardDocument : public GraphDocument {
public:
    // Three states matter here: empty means no window, a null pointer means a window that shows no
    // canvas, and any other pointer is the canvas shown. It starts empty.
    std::optional<KMModel*> shown;
    std::optional<KMModel*> currentModelOfFirstCanvasWindow() const override { return shown; }
    QString displayName() const override { return QStringLiteral("Plans.morvane"); }
};

} // namespace

TEST(GraphDocumentPasteboard, InformationNamesTheShownCanvasOnlyWhenAWindowShowsOne)
{
    const Ref<WindowedPasteboardDocument> document = makeRef<WindowedPasteboardDocument>();
    const Ref<KMModel> second = document->addModel();
    second->internalSetSheetTitle(QStringLiteral("Floor 2"));
    document->setCreator(QStringLiteral("Ada"));

    QVariantMap info = document->pasteboardDictionary();
    EXPECT_EQ(info.value(QStringLiteral("GraphDocumentVersion")).toLongLong(), 6);
    EXPECT_EQ(info.value(QStringLiteral("FileName")).toString(), QStringLiteral("Plans.morvane"));
    // The canvas the document started with and the one added above.
    EXPECT_EQ(info.value(QStringLiteral("ModelCount")).toLongLong(), 2);
    EXPECT_EQ(info.value(QStringLiteral("Creator")).toString(), QStringLiteral("Ada"));
    // No creation date has been set on this document, so the key is left out altogether instead of
    // holding an invalid date.
    EXPECT_FALSE(info.contains(QStringLiteral("CreationDate")));
    EXPECT_TRUE(info.contains(QStringLiteral("ModificationDate")));
    EXPECT_EQ(info.value(QStringLiteral("ApplicationVersion")).toList().size(), 2);
    // With no window there is no shown canvas, so both its title and its index are missing.
    EXPECT_FALSE(info.contains(QStringLiteral("SheetTitle")));
    EXPECT_FALSE(info.contains(QStringLiteral("ModelIndex")));

    // The dictionary is built anew on each call, so it has to be fetched again after the window
    // changes.
    document->shown = second.get();
    info = document->pasteboardDictionary();
    EXPECT_EQ(info.value(QStringLiteral("SheetTitle")).toString(), QStringLiteral("Floor 2"));
    // The index counts from zero, so the second of two canvases is 1.
    EXPECT_EQ(info.value(QStringLiteral("ModelIndex")).toLongLong(), 1);

    // A window that shows no canvas names none.
    document->shown = static_cast<KMModel*>(nullptr);
    EXPECT_FALSE(document->pasteboardDictionary().contains(QStringLiteral("SheetTitle")));
}

TEST(GraphDocumentPasteboard, VisioDrawingsAreNeverNative)
{
    EXPECT_FALSE(GraphDocument::isNativeType(QStringLiteral("VisioXMLDrawingType")));
    EXPECT_TRUE(GraphDocument::isNativeType(GraphDocument::FormatTypeName));
}
