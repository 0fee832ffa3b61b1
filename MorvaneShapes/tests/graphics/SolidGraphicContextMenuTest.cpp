// The contextual menu of a solid graphic: the label submenus with the orientation checked, the
// linked-image submenu, nothing for a plain shape, and items that outlive their graphic.
#include "ArchivingTestSupport.h"
#include "LineTestSupport.h"
#include "SolidGraphicTestSupport.h"

#include "lines/KMLabelConnection.h"
#include "images/ImageReference.h"

#include "AppKit/Menu.h"
#include "AppKit/Workspace.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SolidTest;

namespace {

// One expected row of a submenu: the text shown, the number read back with Menu::tagOfItem, and
// whether the check mark is on.
struct MenuEntry {
    QString title;
    int tag = 0;
    bool checked = false;
};

QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (const QAction* item : menu->actions())
        out.append(item->text());
    return out;
}

// Gives null both when no item bears the title and when the item has no submenu, so the tests
// assert the result before they read its actions.
QMenu* submenu(const QMenu* menu, const QString& itemTitle)
{
    for (QAction* item : menu->actions())
        if (item->text() == itemTitle)
            return item->menu();
    return nullptr;
}

// Matches the full text exactly and takes the first hit. The result is null when nothing matches,
// and the tests trigger it directly, so the title must be spelled as the menu shows it.
QAction* item(const QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

TEST(SolidGraphicContextMenu, ALabelOffersItsPositionAndOrientationWithTheCurrentOneChecked)
{
    LabelledLine f({{0, 0}, {100, 0}, {100, 100}}, 0.1f);
    const Ref<TestShape>& label = f.label;
    // Set before the menu is built, because this rotation type is what the expected check mark on
    // "Parallel" stands on.
    label->labelConnection()->setRotationType(KMLabelConnection::AlongLine);

    QMenu menu;
    label->addContextualItemsToMenu(&menu, {});
    ASSERT_EQ(titles(&menu), (QStringList{"Label Position", "Label Orientation"}));
    QMenu* position = submenu(&menu, "Label Position");
    QMenu* orientation = submenu(&menu, "Label Orientation");
    ASSERT_TRUE(position && orientation);
    // The item's text and the submenu's own title are two strings: "Label Position" opens a menu
    // titled "Position".
    EXPECT_EQ(Menu::submenuTitle(position), "Position");
    EXPECT_EQ(Menu::submenuTitle(orientation), "Orientation");
    EXPECT_EQ(titles(position), (QStringList{"Center on Line", "Center on Current Segment"}));

    const MenuEntry expected[] = {{"Horizontal", 0, false}, {"Vertical", 1, false}, {"Parallel", 2, true}, {"Perpendicular", 3, false}};
    // The loop below indexes the expected rows by the menu's count, so a differing count has to
    // stop the test here.
    ASSERT_EQ(orientation->actions().size(), std::size(expected));
    for (qsizetype i = 0; i < orientation->actions().size(); ++i) {
        const QAction* a = orientation->actions()[i];
        EXPECT_EQ(a->text(), expected[i].title);
        EXPECT_EQ(Menu::tagOfItem(a), expected[i].tag) << a->text().toStdString();
        EXPECT_EQ(a->isChecked(), expected[i].checked) << a->text().toStdString();
    }

    // Choosing an item runs the label's own undoable action.
    f.settle();
    {
        // The inner block ends the step's lifetime before undo() is called, so that the undo below
        // takes back the choice of "Vertical" and the rotation returns to AlongLine.
        CanvasTest::UndoStep step(f.document.get());
        item(orientation, "Vertical")->trigger();
    }
    // "Vertical" is stored as Rotated270, not under a name like its title.
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::Rotated270);
    f.undo()->undo();
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::AlongLine);

    // A non-zero offset first, so that the zero found afterwards can only come from the item.
    // Centring changes two values: the offset goes from 6 to 0 and the position becomes 0.5,
    // halfway along.
    label->labelConnection()->setOffset(6);
    item(position, "Center on Line")->trigger();
    EXPECT_EQ(label->labelConnection()->offset(), 0);
    EXPECT_FLOAT_EQ(label->labelConnection()->position(), 0.5f);
}

TEST(SolidGraphicContextMenu, OnlyALinkedImageOffersOpenRevealAndEmbed)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape();
    place(f, g);
    // Each stage fills a menu of its own, since items added to a shared one would pile up and an
    // empty list would prove nothing about the later calls.
    QMenu plain;
    g->addContextualItemsToMenu(&plain, {});
    EXPECT_TRUE(plain.actions().isEmpty()) << "a shape that is neither a label nor holds a linked image adds nothing";

    const Ref<ImageReference> reference = ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red));
    g->setImageReference(reference);
    QMenu embedded;
    g->addContextualItemsToMenu(&embedded, {});
    EXPECT_TRUE(embedded.actions().isEmpty()) << "an image kept in the document has no linked-image items";

    QTemporaryDir dir;
    const QString picture = dir.filePath("linked.png");
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    ASSERT_TRUE(pixels.save(picture, "PNG"));
    // The shape already holds this same reference, so giving it a path turns the shape's image
    // into a linked one without setting it on the shape again.
    reference->setAliasPath(picture);
    QMenu linked;
    g->addContextualItemsToMenu(&linked, {});
    QMenu* sub = submenu(&linked, "Linked Image");
    ASSERT_TRUE(sub);
    EXPECT_EQ(titles(sub), (QStringList{"Open", "Show in File Manager", "Embed in Document"}))
        << "the file-viewer item reads as this desktop's";

    QStringList opened;
    // The handler stands in for really opening the file: it notes the path and returns true. It
    // captures a local list by reference.
    Workspace::sharedWorkspace().setOpenHandler([&](const QString& path) {
        opened.append(path);
        return true;
    });
    item(sub, "Open")->trigger();
    // The workspace is shared and outlives this test, so the handler must go before the list it
    // writes to does.
    Workspace::sharedWorkspace().setOpenHandler({});
    EXPECT_EQ(opened, QStringList{picture});
    item(sub, "Embed in Document")->trigger();
    EXPECT_FALSE(reference->isAlias());
}

// The menu is declared outside the block and the line with its label inside it, so the items are
// still there when the label's fixture is destroyed. There is no expectation after the trigger:
// getting through it is the check.
TEST(SolidGraphicContextMenu, AnItemChosenAfterItsGraphicIsGoneDoesNothing)
{
    QMenu menu;
    {
        LabelledLine f({{0, 0}, {100, 0}}, 0.1f);
        f.label->addContextualItemsToMenu(&menu, {});
    }
    QMenu* orientation = submenu(&menu, "Label Orientation");
    ASSERT_TRUE(orientation);
    item(orientation, "Vertical")->trigger();
}
