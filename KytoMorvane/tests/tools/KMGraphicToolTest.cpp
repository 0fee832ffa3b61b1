/*
 * Runs the shape, line and text tools without a window and checks how they load, describe, store
 * and list their prototypes. A test usually puts archived graphics or empty values into the user
 * defaults, makes a tool that loads them, then acts on the tool and looks at its prototypes, the
 * stored list or the picture files. The defaults and the XDG_DATA_HOME variable are shared by the
 * whole process, so scope objects hold them for one test and must exist before the tool is made. A
 * second tool made in the same scope stands for the next run of the program. Index 0 of a shape
 * tool's prototypes is the working style, and the favourites follow it.
 */
#include "ToolTestSupport.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "tools/KMLineTool.h"
#include "tools/KMShapeTool.h"
#include "tools/KMTextTool.h"
#include "tools/KMToolNotifications.h"

#include "AppKit/Color.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/Image.h"
#include "archiving/PropertyListExportContext.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "graphics/ConnectedGraphic.h"
#include "lines/LineGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include <QBuffer>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The same archive form serves both ways: tests feed it to a tool as its stored list, and compare
// what the tool wrote with a fresh archive. The context is made with no model, so the graphic
// needs no canvas.
QVariantMap archiveOf(const Graphic& graphic)
{
    Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    return graphic.propertyListRepresentation(context.get());
}

// A tool made as the manager makes it: constructed, then loaded.
template <typename T>
std::unique_ptr<T> madeTool()
{
    auto tool = std::make_unique<T>();
    // Loading happens here and not in the constructor, so the defaults a test wants read must be
    // set before madeTool is called. Tests that declare a tool directly skip this step and use it
    // just for titles, the default prototype or the question whether a graphic applies.
    tool->toolWasMade();
    return tool;
}

// Encodes a small one-coloured picture in memory. The tests compare these bytes with the stored
// file, so they need the encoded data itself and not just an image.
QByteArray pngBytes(QColor colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A rectangle whose image fill shows a picture that belongs to no tool (as from a canvas).
Ref<ShapedGraphic> pictureShape(const QByteArray& data, const QString& extension)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setBounds({0, 0, 50, 40});
    Ref<ImageReference> reference = makeRef<ImageReference>();
    // The bytes are decoded as PNG whatever extension is passed. The extension goes to the
    // reference alone, which lets a test pair a valid picture with a strange extension.
    reference->setOriginalData(data, extension, Image::imageWithData(data, QStringLiteral("png")));
    Ref<ImageFill> fill = makeRef<ImageFill>();
    fill->setSolidGraphic(shape.get());
    fill->setImageReference(reference);
    fill->initDefaults();
    shape->setImageFillUndoable(fill);
    return shape;
}

// A shape of the default style filled in colour.
Ref<ShapedGraphic> coloured(QColor colour)
{
    // Two calls with the same colour give two separate graphics of equal style, which is what the
    // tests for duplicates rely on.
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->style()->fillStyle()->setColor(Color::fromQColor(colour));
    return shape;
}

// The per-test data home: favourite pictures go under it.
struct DataHome {
    // Members are initialised before the body runs, so the old value is saved before the variable
    // is overwritten. The destructor puts it back while the directory still exists, as members are
    // destroyed after the body. A variable that was unset comes back empty, which the XDG rules
    // treat as unset.
    DataHome() : saved(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path())); }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved); }
    QTemporaryDir dir;
    QByteArray saved;
};
// A shape tool that starts from no stored styles (it says so once) in a data home of its own.
struct FreshShapeTool {
    // The order of these members matters: they are built from top to bottom, so the data home, the
    // cleared defaults and the log capture are all in place when the tool at the end loads.
    // Destruction runs the other way, and the tool goes first. Moving the tool up would let it
    // load from the real settings.
    DataHome home;
    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Shape Prototypes"), QVariant()},
                               {QStringLiteral("MorvanePro Tool Shape Selection"), QVariant()}};
    LogCapture log;
    std::unique_ptr<KMShapeTool> tool = madeTool<KMShapeTool>();
};
} // namespace

TEST(KMGraphicToolTest, StoredShapesComeBackAs32PointShapesWithoutText)
{
    // Position, size, text and colour are all set to something a new prototype would not have, so
    // the checks below can tell what loading resets from what it keeps.
    Ref<ShapedGraphic> stored = Graphic::create<ShapedGraphic>();
    stored->setBounds({15, 25, 120, 60});
    stored->textArea()->setContents(QStringLiteral("kept?"));
    stored->style()->fillStyle()->setColor(Color::fromQColor(QColor(Qt::red)));
    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Shape Prototypes"), QVariantList{archiveOf(*stored)}},
                               {QStringLiteral("MorvanePro Tool Shape Selection"), 0}};
    auto tool = madeTool<KMShapeTool>();
    ASSERT_EQ(tool->prototypes().size(), 1);
    auto* prototype = dynamic_cast<ShapedGraphic*>(tool->prototype());
    ASSERT_NE(prototype, nullptr);
    // The stored 120 by 60 box at (15, 25) keeps neither its origin nor its proportions. Of the
    // values set above, just the red fill survives.
    EXPECT_EQ(prototype->bounds(), QRectF(0, 0, 32, 32));
    EXPECT_EQ(prototype->textArea()->contentsLength(), 0);
    EXPECT_EQ(prototype->style()->fillStyle()->color().toQColor(), QColor(Qt::red));
    EXPECT_FALSE(prototype->isLocked());
}

TEST(KMGraphicToolTest, StoredLinesAreRebuiltAsFreeLinesAcrossTheSquare)
{
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    // Three points with a bend: the rebuilt line has two, so the stored route is dropped and not
    // scaled down.
    const QPointF points[3] = {{5, 5}, {80, 5}, {80, 90}};
    line->setPoints(points, 3);
    QVariantMap shapeClassWithoutConnectedKey = archiveOf(*line);
    // Just the class name changes; the entry still holds the keys of a line. Without
    // isConnectedShape it must still load as a line, and with the flag set to true the same entry
    // becomes a connected shape.
    shapeClassWithoutConnectedKey.insert(QStringLiteral("Class"), QStringLiteral("ShapedGraphic"));
    QVariantMap connectedShape = shapeClassWithoutConnectedKey;
    connectedShape.insert(QStringLiteral("isConnectedShape"), true);

    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Line Prototypes"),
                                QVariantList{archiveOf(*line), shapeClassWithoutConnectedKey, connectedShape}},
                               {QStringLiteral("MorvanePro Tool Line Selection"), 7}};
    auto tool = madeTool<KMLineTool>();
    ASSERT_EQ(tool->prototypes().size(), 3);
    EXPECT_EQ(tool->selectedPrototypeIndex(), 2u); // clamped to the last prototype
    // The first two entries are the plain line and the one with the changed class name; the third
    // is checked separately as a connected shape.
    for (const Ref<Graphic>& prototype : tool->prototypes().mid(0, 2)) {
        auto* rebuilt = dynamic_cast<LineGraphic*>(prototype.get());
        ASSERT_NE(rebuilt, nullptr);
        ASSERT_EQ(rebuilt->pointCount(), 2);
        EXPECT_EQ(rebuilt->pointAtIndex(0), QPointF(0, 0));
        EXPECT_EQ(rebuilt->pointAtIndex(1), QPointF(32, 32));
        EXPECT_EQ(rebuilt->tail(), nullptr);
        EXPECT_EQ(rebuilt->head(), nullptr);
    }
    auto* connected = dynamic_cast<ConnectedGraphic*>(tool->prototypes().at(2).get());
    ASSERT_NE(connected, nullptr);
    // A connected shape runs level through the middle of the 32-point square, at y = 32 / 2 = 16,
    // while a line runs along its diagonal.
    EXPECT_EQ(connected->tailPoint(), QPointF(0, 16));
    EXPECT_EQ(connected->headPoint(), QPointF(32, 16));
    EXPECT_EQ(connected->tail(), nullptr);
    EXPECT_EQ(connected->head(), nullptr);
    EXPECT_TRUE(tool->graphicAppliesToTool(connected));
}

TEST(KMGraphicToolTest, StoredTextPrototypesAreNormalisedToFreeText)
{
    // Size, text, autosizing, fill, stroke and text scale are each set against what free text has,
    // so a value that loading failed to reset would show up below.
    Ref<ShapedGraphic> stored = Graphic::create<ShapedGraphic>();
    stored->setBounds({100, 100, 300, 200});
    stored->textArea()->setContents(QStringLiteral("wrapped text"));
    stored->setAutosizing(SolidGraphic::AutosizingFixed);
    stored->style()->fillStyle()->setDraws(true);
    stored->style()->strokeStyle()->setDraws(true);
    stored->setTextScale({0.1, 0.1, 0.5, 0.5});
    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Text Prototypes"), QVariantList{archiveOf(*stored)}}};

    auto tool = madeTool<KMTextTool>();
    auto* prototype = dynamic_cast<ShapedGraphic*>(tool->prototype());
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->textArea()->contents()->string(), QStringLiteral("A"));
    // The stored padding stays (it belongs to the text position); the size follows the letter.
    EXPECT_LT(prototype->bounds().width(), 100);
    EXPECT_EQ(prototype->autosizing(), SolidGraphic::AutosizingFitOneLine);
    EXPECT_EQ(prototype->textScale(), QRectF(0, 0, 1, 1));
    EXPECT_FALSE(prototype->style()->fillStyle()->draws());
    EXPECT_FALSE(prototype->style()->strokeStyle()->draws());
    // Passes both for a style with no shadow element and for one whose shadow is not drawn.
    EXPECT_FALSE(prototype->style()->shadowStyle() && prototype->style()->shadowStyle()->draws());

    // An edit that turns the prototype into a fixed box is written back as free text.
    prototype->setAutosizing(SolidGraphic::AutosizingFixed);
    // Setting the autosizing changes the prototype in memory; this call is what brings it back to
    // free text and writes the list to the defaults.
    tool->graphicChanged(prototype);
    EXPECT_EQ(prototype->autosizing(), SolidGraphic::AutosizingFitOneLine);
    const QVariantList written = UserDefaults::standardUserDefaults().objectForKey(tool->prototypesKeyInDefaults()).toList();
    ASSERT_EQ(written.size(), 1);
    // Archived after the correction, so the whole stored entry has to match the prototype as it
    // now is. The identifier is replaced because the stored list numbers its entries from 1,
    // whatever the prototype itself carries.
    QVariantMap complete = archiveOf(*prototype);
    complete.insert(QStringLiteral("ID"), qint64(1)); // its own identifier: the first of the list
    EXPECT_EQ(written.first().toMap(), complete);
}

TEST(KMGraphicToolTest, ShapeTitlesJoinShapeAndStyleWithAnEmDash)
{
    KMShapeTool tool;
    Ref<ShapedGraphic> plain = Graphic::create<ShapedGraphic>();
    const QString styleText = plain->style()->shortHumanReadableDescription();
    ASSERT_FALSE(styleText.isEmpty());
    // The dash follows the shape's name directly, and a space comes after it, before the style.
    EXPECT_EQ(tool.descriptionForPrototype(plain.get()),
              plain->shortHumanReadableDescription() + QChar(0x2014) + QLatin1Char(' ') + styleText);

    // A style that says nothing: the shape alone, or the shape and "Image" with a picture.
    for (bool picture : {false, true}) {
        Ref<ShapedGraphic> bare = picture ? pictureShape(pngBytes(Qt::blue), QStringLiteral("png"))
                                          : Graphic::create<ShapedGraphic>();
        // Fill, stroke and any shadow are turned off so that the style has nothing left to
        // describe. If it still gives a text, the case tested here cannot be set up and the test
        // is skipped.
        bare->style()->fillStyle()->setDraws(false);
        bare->style()->strokeStyle()->setDraws(false);
        if (bare->style()->shadowStyle())
            bare->style()->shadowStyle()->setDraws(false);
        if (!bare->style()->shortHumanReadableDescription().isEmpty())
            GTEST_SKIP() << "the style still describes itself";
        EXPECT_EQ(tool.descriptionForPrototype(bare.get()),
                  picture ? bare->shortHumanReadableDescription() + QChar(0x2014) + QStringLiteral(" Image")
                          : bare->shortHumanReadableDescription());
    }
}

TEST(KMGraphicToolTest, TextTitlesNameTheFontAndSize)
{
    KMTextTool tool;
    const Ref<Graphic> prototype = tool.defaultPrototype();
    const QString title = tool.descriptionForPrototype(prototype.get());
    EXPECT_TRUE(title.endsWith(QStringLiteral("pt"))) << title.toStdString();
    // The size has exactly one decimal: a title ending in " 12.0pt" matches, one ending in " 12pt"
    // does not.
    EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral(" \\d+\\.\\dpt$")))) << title.toStdString();
}

TEST(KMGraphicToolTest, CanvasGraphicsCountAsStylesOfTheRightTool)
{
    auto shapeTool = madeTool<KMShapeTool>();
    auto textTool = madeTool<KMTextTool>();
    KMLineTool lineTool;
    Ref<ShapedGraphic> filled = Graphic::create<ShapedGraphic>();
    Ref<ShapedGraphic> bare = Graphic::create<ShapedGraphic>();
    // With neither fill nor stroke the shape shows no style of its own, so the shape tool turns it
    // down although its class is right.
    bare->style()->fillStyle()->setDraws(false);
    bare->style()->strokeStyle()->setDraws(false);
    Ref<ShapedGraphic> labelled = Graphic::create<ShapedGraphic>();
    labelled->textArea()->setContents(QStringLiteral("label"));
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();

    EXPECT_TRUE(shapeTool->graphicAppliesToTool(filled.get()));
    EXPECT_FALSE(shapeTool->graphicAppliesToTool(bare.get()));
    EXPECT_FALSE(shapeTool->graphicAppliesToTool(line.get()));
    EXPECT_FALSE(textTool->graphicAppliesToTool(filled.get())); // no text
    EXPECT_TRUE(textTool->graphicAppliesToTool(labelled.get()));
    EXPECT_TRUE(lineTool.graphicAppliesToTool(line.get()));
    EXPECT_FALSE(lineTool.graphicAppliesToTool(filled.get()));
}

TEST(KMGraphicToolTest, FavouritePicturesAreStoredBesideThePrototypesAndRemovedWithThem)
{
    FreshShapeTool fresh;
    auto& tool = fresh.tool;
    // With nothing stored, the tool starts with one default prototype. The counts and indexes
    // below build on this.
    ASSERT_EQ(tool->prototypes().size(), 1);
    const QString folder = fresh.home.dir.path() + QStringLiteral("/Morvane/Favorite Styles/Shape");
    EXPECT_EQ(tool->pictureFolder(), folder);

    const QByteArray picture = pngBytes(Qt::green);
    Ref<ShapedGraphic> onCanvas = pictureShape(picture, QStringLiteral("png"));
    // Adds the graphic after the working style, selects it and writes its picture, so the list
    // grows from 1 to 2 and index 1 is selected.
    tool->newStyleUsingGraphic(onCanvas.get());
    ASSERT_EQ(tool->prototypes().size(), 2);
    EXPECT_EQ(tool->selectedPrototypeIndex(), 1u);
    QFile stored(folder + QStringLiteral("/1.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Equal bytes show that the original data was written as it came, not encoded again from the
    // decoded image.
    EXPECT_EQ(stored.readAll(), picture);
    stored.close();
    // The favourite holds the tool's own reference, not the canvas's.
    auto* favourite = static_cast<ShapedGraphic*>(tool->prototypes()[1].get());
    EXPECT_NE(favourite->imageFill()->imageReference(), onCanvas->imageFill()->imageReference());

    // A second run of the program reads the favourite and its picture back.
    auto reloaded = madeTool<KMShapeTool>();
    // The defaults scope and data home of the fresh tool are still alive, so the second tool finds
    // the list and the picture that the first one wrote.
    ASSERT_EQ(reloaded->prototypes().size(), 2);
    auto* readBack = dynamic_cast<ShapedGraphic*>(reloaded->prototypes()[1].get());
    ASSERT_NE(readBack, nullptr);
    ASSERT_TRUE(readBack->imageFill() && readBack->imageFill()->imageReference());
    // The reference's identifier is the number in the file name: 1 for 1.png.
    EXPECT_EQ(readBack->imageFill()->imageReference()->uniqueID(), 1);
    EXPECT_EQ(readBack->imageFill()->imageReference()->originalData(), picture);

    // A picture whose extension from the document is a path gets the next number and stays in
    // the folder.
    Ref<ShapedGraphic> odd = pictureShape(pngBytes(Qt::red), QStringLiteral("png/../../x"));
    reloaded->newStyleUsingGraphic(odd.get());
    // QDir sorts by name by default, so the first entry is picture 1 and the last is picture 2.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.first(), QStringLiteral("1.png"));
    // Of the odd extension, letters and digits alone may reach the file name, so no path separator
    // is left in it.
    EXPECT_TRUE(files.last().contains(QRegularExpression(QStringLiteral("^2\\.[A-Za-z0-9]+$"))));
    EXPECT_EQ(QDir(fresh.home.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());

    // Deleting the favourites removes their files.
    reloaded->removeStyle(); // the selected one: the second picture
    EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + files.last()));
    // Removing the selected style moves the selection to the one before it: from 2 to 1 here, then
    // from 1 to 0 below. The working style at index 0 cannot be removed.
    EXPECT_EQ(reloaded->selectedPrototypeIndex(), 1u);
    reloaded->removeStyle();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/1.png")));
    EXPECT_EQ(reloaded->selectedPrototypeIndex(), 0u);
    EXPECT_FALSE(reloaded->allowsRemoveStyle());
}

TEST(KMGraphicToolTest, AFileWhereThePictureFolderShouldBeIsLeftAlone)
{
    FreshShapeTool fresh;
    auto& tool = fresh.tool;
    // Makes the parent folders but not the last one, so that opening the blocker creates a plain
    // file at the very path the tool wants as its folder.
    ASSERT_TRUE(QDir().mkpath(fresh.home.dir.path() + QStringLiteral("/Morvane/Favorite Styles")));
    QFile blocker(tool->pictureFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("the user's own file");
    blocker.close();

    Ref<ShapedGraphic> onCanvas = pictureShape(pngBytes(Qt::green), QStringLiteral("png"));
    tool->newStyleUsingGraphic(onCanvas.get());
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("the user's own file"));
    // When the picture cannot be stored, the list of prototypes is not written either, so the
    // defaults never name a picture that has no file.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue(tool->prototypesKeyInDefaults()));
    // The last line is the one to check, since the tool already logged a message when it found no
    // stored styles.
    EXPECT_TRUE(fresh.log.lines().last().contains(QStringLiteral("error creating")));
}

TEST(KMGraphicToolTest, FavouritesKeepOneGraphicPerNewStyle)
{
    FreshShapeTool fresh;
    auto& tool = fresh.tool;
    Ref<ShapedGraphic> favourite = coloured(Qt::yellow);
    tool->newStyleUsingGraphic(favourite.get());
    ASSERT_EQ(tool->prototypes().size(), 2);

    Ref<ShapedGraphic> a = coloured(Qt::cyan);
    Ref<ShapedGraphic> b = coloured(Qt::cyan);
    Ref<ShapedGraphic> c = coloured(Qt::yellow);
    // b repeats a's cyan and c repeats the yellow favourite, so a alone is new. Adding the same
    // three graphics then takes the list from 2 to 3 and selects the new entry at index 2.
    EXPECT_EQ(tool->uniqueGraphicsUnrepresentedByFavorites({a.get(), b.get(), c.get()}), QList<Graphic*>{a.get()});
    tool->addGraphicsToFavoriteStyles({a.get(), b.get(), c.get()});
    EXPECT_EQ(tool->prototypes().size(), 3);
    EXPECT_EQ(tool->selectedPrototypeIndex(), 2u);

    // Choosing a style that is not in the list makes it the working style.
    Ref<ShapedGraphic> canvasStyle = coloured(Qt::magenta);
    tool->popupSelectionMade(canvasStyle.get(), false);
    // The chosen graphic replaces the entry at index 0 and is itself the prototype from then on,
    // not a copy. The favourites are untouched and the count stays 3.
    EXPECT_EQ(tool->selectedPrototypeIndex(), 0u);
    EXPECT_EQ(tool->prototype(), canvasStyle.get());
    EXPECT_EQ(tool->prototypes().size(), 3);
}

// Lists stored before each prototype had an identifier of its own hold ID 0 in every entry: they
// are read without a word, and every list written since gives each prototype its own.
TEST(KMGraphicToolTest, StoredPrototypesHaveIdentifiersOfTheirOwnAndOldListsReadSilently)
{
    QVariantMap first = archiveOf(*coloured(Qt::yellow));
    QVariantMap second = archiveOf(*coloured(Qt::cyan));
    // A precondition of the test: the two entries must clash as those in an old list do, or a
    // silent load would prove nothing.
    ASSERT_EQ(first.value(QStringLiteral("ID")), second.value(QStringLiteral("ID")));
    DataHome home;
    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Shape Prototypes"), QVariantList{first, second}},
                               {QStringLiteral("MorvanePro Tool Shape Selection"), 1}};
    LogCapture log;
    auto tool = madeTool<KMShapeTool>();
    EXPECT_EQ(tool->prototypes().size(), 2);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    const auto storedIDs = [&tool] {
        QSet<qint64> ids;
        // Collected as a set, two equal identifiers would leave fewer than three members. An entry
        // with no identifier counts as -1, so it too would break the comparison.
        for (const QVariant& entry : UserDefaults::standardUserDefaults().objectForKey(tool->prototypesKeyInDefaults()).toList())
            ids.insert(entry.toMap().value(QStringLiteral("ID"), -1).toLongLong());
        return ids;
    };
    tool->duplicateStyle(); // writes the whole list
    EXPECT_EQ(storedIDs(), (QSet<qint64>{1, 2, 3}));
    // The edit goes straight to the style, so the tool has to be told of it by the next call.
    // Writing one entry back must keep its number and not give it a new one.
    tool->prototype()->style()->fillStyle()->setColor(Color::fromQColor(QColor(Qt::red)));
    tool->graphicChanged(tool->prototype()); // writes the edited one back
    EXPECT_EQ(storedIDs(), (QSet<qint64>{1, 2, 3}));

    // Read back, they say nothing either, and their copies take no identifier from the list.
    auto again = madeTool<KMShapeTool>();
    // Two old entries and the duplicate make three. In memory each has identifier 0 again: the
    // numbers belong to the stored list.
    EXPECT_EQ(again->prototypes().size(), 3);
    for (const Ref<Graphic>& prototype : again->prototypes())
        EXPECT_EQ(prototype->uniqueID(), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST(KMGraphicToolTest, TheStyleMenuListsFavouritesAndEachCanvasStyleOnce)
{
    FreshShapeTool fresh;
    auto& tool = fresh.tool;
    Ref<ShapedGraphic> favourite = coloured(Qt::yellow);
    tool->newStyleUsingGraphic(favourite.get());
    // Adding the favourite selected it, so the working style is chosen again here. The check mark
    // on the first item and the disabled delete item below depend on that.
    tool->popupSelectionMade(tool->prototypes().first().get(), false);

    Ref<ShapedGraphic> red1 = coloured(Qt::red);
    Ref<ShapedGraphic> red2 = coloured(Qt::red);
    Ref<ShapedGraphic> yellow = coloured(Qt::yellow); // the favourite's style: still listed
    Ref<ShapedGraphic> bare = coloured(Qt::blue);
    bare->style()->fillStyle()->setDraws(false);
    bare->style()->strokeStyle()->setDraws(false);
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();

    QMenu menu;
    // Five graphics give two canvas entries: the line is not a shape, bare has neither fill nor
    // stroke, and red2 repeats red1. Yellow stays although a favourite looks the same.
    tool->fillStyleMenu(&menu, {red1.get(), line.get(), red2.get(), bare.get(), yellow.get()});
    QStringList titles;
    QList<bool> enabled;
    for (QAction* item : menu.actions()) {
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        enabled.append(item->isEnabled());
    }
    const QString working = tool->descriptionForPrototype(tool->prototypes()[0].get());
    const QString favourite1 = tool->descriptionForPrototype(tool->prototypes()[1].get());
    const QString red = tool->descriptionForPrototype(red1.get());
    // The later checks address items by their place in this list, counted from 0 with headings and
    // the separator included: 4 is the red canvas style and 9 is the delete item. A new menu item
    // before them shifts both.
    EXPECT_EQ(titles, (QStringList{working, QStringLiteral("Favorite Styles"), favourite1, QStringLiteral("Canvas Styles"), red,
                                   favourite1, QStringLiteral("-"), QStringLiteral("Add Current Selection to Favorite Styles"),
                                   QStringLiteral("Duplicate Style"), QStringLiteral("Delete Style"),
                                   QStringLiteral("Inspect Style"), QStringLiteral("Restore Defaults")}));
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(enabled[9]); // the working style cannot be deleted

    // Choosing a canvas style makes it the working style; the favourites stay.
    menu.actions()[4]->trigger();
    EXPECT_EQ(tool->selectedPrototypeIndex(), 0u);
    EXPECT_TRUE(tool->prototype()->isSimilarToGraphic(red1.get(), 0xFFFFFF));
    EXPECT_EQ(tool->prototypes().size(), 2);
}

TEST(KMGraphicToolTest, TheButtonShowsTheSelectedPrototypeAndFollowsItsChoice)
{
    FreshShapeTool fresh;
    // Counts the pixels that are not fully transparent, as a measure of whether anything was
    // drawn, without fixing the exact picture.
    const auto inkOf = [](const QImage& image) {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 0;
        return ink;
    };
    const QImage first = fresh.tool->image();
    EXPECT_EQ(first.size(), QSize(18, 18));
    // More than a quarter of the button must be painted: over 81 of its 324 pixels.
    EXPECT_GT(inkOf(first), 18 * 18 / 4);

    Ref<ShapedGraphic> red = coloured(Qt::red);
    fresh.tool->newStyleUsingGraphic(red.get());
    const QImage second = fresh.tool->image();
    // The new style is selected as it is added, so the button must show the red shape now and not
    // the image it kept from before.
    EXPECT_NE(second, first);
    EXPECT_EQ(fresh.tool->image(), second); // kept until the prototypes change
    EXPECT_EQ(fresh.tool->prototype()->layer(), nullptr); // drawn from a copy
}
