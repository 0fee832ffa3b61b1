// The application-wide graphic commands: copying and pasting a whole style and a graphic's
// magnets through the clipboard's private text formats, their menu validation by what is
// selected and what the clipboard offers, and clipboard text from elsewhere that is not what
// the format promises.
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMDocumentController.h"
#include "shell/MorvaneAppDelegate.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/FontManager.h"
#include "AppKit/FontPasteboard.h"
#include "Foundation/AttributedString.h"
#include "AppKit/MenuItem.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"
#include "Foundation/PropertyListOpenStepWriter.h"
#include "Foundation/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Sets the lowest 24 bits, so that asking for a style brings in each aspect numbered within them.
constexpr quint32 kAllStyleAspects = 0xFFFFFF;

// The fixture's rectangle and oval, shown; the clipboard starts empty.
struct SelectableDocument : ShownDocument {
    Graphic* first = nullptr;
    Graphic* second = nullptr;

    // The two pointers are borrowed from the document, which the base struct keeps alive. The
    // clipboard is cleared because the whole process shares it, and a style left by an earlier
    // test would enable the paste commands.
    SelectableDocument()
    {
        const QList<Ref<Graphic>> graphics = document->models().first()->graphics();
        first = graphics.at(0).get();
        second = graphics.at(1).get();
        QGuiApplication::clipboard()->clear();
    }

    void select(const QList<Graphic*>& graphics) { controller->selection()->clearAndSelectGraphics(graphics); }
    // Asks the delegate as a menu would: a throwaway action is wrapped in a menu item that carries
    // only the selector text, and the delegate decides from the selection and the clipboard.
    bool enabled(const char* action)
    {
        QAction item;
        MenuItem menuItem(&item);
        menuItem.setAction(QString::fromLatin1(action));
        return MorvaneAppDelegate::sharedDelegate().validateMenuItem(menuItem);
    }
};

// The style aspects a pasted style carries over whole: the style elements, the shape and the image.
// (The text's own position attributes under "TextPosition" are the model's to apply.)
std::string styleText(const Graphic* graphic)
{
    QVariantMap style;
    graphic->addStyleToDictionary(kAllStyleAspects, style);
    style.remove(QStringLiteral("TextPosition"));
    return PropertyList::openStepText(style).toStdString();
}

TEST(MorvaneAppDelegateGraphicCommands, CopyStyleTakesOneGraphicAndPasteStyleAppliesItWithUndo)
{
    SelectableDocument doc;
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    // Copying a style needs exactly one graphic: none and two are both refused, as there would be
    // no single style to take.
    EXPECT_FALSE(doc.enabled("copyGraphicStyle:")) << "nothing selected";
    doc.select({doc.first, doc.second});
    EXPECT_FALSE(doc.enabled("copyGraphicStyle:")) << "two selected";
    EXPECT_FALSE(doc.enabled("pasteGraphicStyle:")) << "nothing on the clipboard";

    doc.select({doc.first});
    ASSERT_TRUE(doc.enabled("copyGraphicStyle:"));
    delegate.copyGraphicStyle();
    // The style is put on the clipboard under its private type alone, so no text from it shows up
    // when pasting elsewhere.
    EXPECT_EQ(Pasteboard::generalPasteboard().types(), QStringList{MorvaneAppDelegate::StylePasteboardType});

    const std::string before = styleText(doc.second);
    // If both graphics had the same style to begin with, the paste below would seem to work
    // without doing anything.
    ASSERT_NE(before, styleText(doc.first)) << "the fixture's two graphics differ in shape";
    doc.select({doc.second});
    ASSERT_TRUE(doc.enabled("pasteGraphicStyle:"));
    // Pasting reads the clipboard and applies to the current selection, which is why the second
    // graphic was selected after the copy.
    ASSERT_TRUE(delegate.pasteGraphicStyle());
    EXPECT_EQ(styleText(doc.second), styleText(doc.first));
    UndoManager* undo = doc.document->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste Style"));
    // A single undo must bring back the entire earlier style, so the paste has to be one undo step
    // however many aspects it changes.
    undo->undo();
    EXPECT_EQ(styleText(doc.second), before);
}

TEST(MorvaneAppDelegateGraphicCommands, MagnetsTravelAsUnitPointsAndAnEmptyListClearsThem)
{
    SelectableDocument doc;
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    auto* source = dynamic_cast<KMMagneticGraphic*>(doc.first);
    auto* target = dynamic_cast<KMMagneticGraphic*>(doc.second);
    // The casts give null for a graphic that can't carry magnets, and what follows would then read
    // through a null pointer.
    ASSERT_TRUE(source && target);
    source->setMagnets({Ref<ConnectionMagnet>(new ConnectionMagnet(QPointF(0.5, 0))),
                        Ref<ConnectionMagnet>(new ConnectionMagnet(QPointF(-0.25, 0.5)))});
    // Nothing is selected yet, so the command is off even though the graphic already has magnets.
    EXPECT_FALSE(doc.enabled("copyMagnets:"));
    doc.select({doc.first});
    ASSERT_TRUE(doc.enabled("copyMagnets:"));
    delegate.copyMagnets();

    doc.select({doc.second});
    ASSERT_TRUE(doc.enabled("pasteMagnets:"));
    ASSERT_TRUE(delegate.pasteMagnets());
    // Locations are compared, not the magnet objects, since the target gets magnets of its own.
    // Their order has to be kept as well.
    QList<QPointF> pasted;
    for (const Ref<ConnectionMagnet>& magnet : target->magnets())
        pasted.append(magnet->magnetLocation());
    EXPECT_EQ(pasted, (QList<QPointF>{QPointF(0.5, 0), QPointF(-0.25, 0.5)}));
    EXPECT_EQ(doc.document->undoManager()->undoActionName(), QStringLiteral("Paste Magnets"));

    // A graphic without magnets copies an empty list; pasting it removes every magnet.
    source->setMagnets({});
    doc.select({doc.first});
    delegate.copyMagnets();
    doc.select({doc.second});
    ASSERT_TRUE(delegate.pasteMagnets());
    EXPECT_TRUE(target->magnets().isEmpty());
    EXPECT_EQ(doc.document->undoManager()->undoActionName(), QStringLiteral("Paste Magnets"));

    // The paste just emptied the target, so it gets a magnet for the delete command to remove. The
    // second graphic is still the selected one.
    target->setMagnets({Ref<ConnectionMagnet>(new ConnectionMagnet(QPointF(0, 0.5)))});
    ASSERT_TRUE(delegate.deleteMagnets());
    EXPECT_TRUE(target->magnets().isEmpty());
    EXPECT_EQ(doc.document->undoManager()->undoActionName(), QStringLiteral("Delete Magnets"));
}

TEST(MorvaneAppDelegateGraphicCommands, ClipboardTextThatIsNotTheFormatIsRefused)
{
    SelectableDocument doc;
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    doc.select({doc.second});
    const std::string before = styleText(doc.second);
    // Each text fails in its own way: a dictionary that breaks off, an array where a dictionary is
    // expected, no text at all, a string in place of the magnet list, data cut short, and plain
    // words.
    const struct {
        const char* type;
        const char* text;
    } cases[] = {
        {"KytoMorvane Style Format", "{ Style = { stroke = "},
        {"KytoMorvane Style Format", "(a, b)"},
        {"KytoMorvane Style Format", ""},
        {"KytoMorvane Magnet Format", "{ magnets = \"{1, 2}\"; }"},
        {"KytoMorvane Magnet Format", "<0102"},
        {"KytoMorvane Magnet Format", "not a property list at all {"},
    };
    for (const auto& test : cases) {
        // Declaring the type again for each case drops what the case before left, so only one
        // format is on offer at a time.
        Pasteboard pasteboard = Pasteboard::generalPasteboard();
        pasteboard.declareTypes({QString::fromLatin1(test.type)});
        pasteboard.setString(QString::fromLatin1(test.text), QString::fromLatin1(test.type));
        // Both commands run against each text, so each one also meets a clipboard that holds only
        // the other's format. Both have to answer false.
        EXPECT_FALSE(delegate.pasteGraphicStyle()) << test.text;
        EXPECT_FALSE(delegate.pasteMagnets()) << test.text;
    }
    // Checked once after all the cases: a refused paste must leave no partial change behind.
    EXPECT_EQ(styleText(doc.second), before);
}

} // namespace

TEST(MorvaneAppDelegateGraphicCommands, FontCommandsActOnTheSelectionsTextsAndShowItsState)
{
    SelectableDocument doc;
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    // The graphic appends its texts to the list, and value(0) gives null when there are none,
    // which the assertion below catches.
    const auto textOfGraphic = [](Graphic* graphic) {
        QList<TextArea*> texts;
        graphic->addEditableText(texts);
        return texts.value(0);
    };
    TextArea* first = textOfGraphic(doc.first);
    TextArea* second = textOfGraphic(doc.second);
    ASSERT_TRUE(first && second);
    // Each text gets a single font over its full length, so looking at the first character is
    // enough to know the font of the whole.
    first->setContents(AttributedString(QStringLiteral("Courier"), {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Courier"), 20))}}));
    second->setContents(AttributedString(QStringLiteral("Helvetica"), {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12))}}));
    const auto fontOfText = [](TextArea* text) { return fontAttribute(text->contents()->attributesAtIndex(0)); };

    for (const char* action : {"copyFont:", "pasteFont:", "underline:", "addFontTrait:", "modifyFont:", "tightenKerning:"})
        EXPECT_FALSE(doc.enabled(action)) << action << " with nothing selected";

    // Fonts travel on a pasteboard of their own, which clearing the general clipboard doesn't
    // touch, so it has to be emptied separately.
    FontPasteboard::fontPasteboard().declareTypes({}); // whatever an earlier copy of the process left there
    doc.select({doc.first});
    ASSERT_TRUE(doc.enabled("copyFont:"));
    EXPECT_FALSE(doc.enabled("pasteFont:")) << "no font copied yet";
    // Copy and paste need nothing from the menu item, so they are sent without a sender. The
    // commands with a tag below have to pass their action.
    ASSERT_TRUE(delegate.performAction(QStringLiteral("copyFont:"), nullptr));
    doc.select({doc.second});
    ASSERT_TRUE(doc.enabled("pasteFont:"));
    ASSERT_TRUE(delegate.performAction(QStringLiteral("pasteFont:"), nullptr));
    // Family and size both come from the first graphic: Helvetica 12 becomes Courier 20.
    EXPECT_EQ(fontOfText(second).fontName(), QStringLiteral("Courier"));
    EXPECT_EQ(fontOfText(second).pointSize(), 20);
    EXPECT_EQ(doc.document->undoManager()->undoActionName(), QStringLiteral("Paste Font"));

    // Bold, as the Format menu's item sends it, and its check mark after.
    QAction boldAction;
    MenuItem bold(&boldAction);
    bold.setAction(QStringLiteral("addFontTrait:"));
    // One selector serves several traits, and the tag says which, so the delegate needs the action
    // as sender to know that bold is meant.
    bold.setTag(int(NSBoldFontMask));
    // Validation does two jobs: it answers whether the item is enabled, and it sets the check mark
    // from the selected text. The state is therefore only worth reading after a call to it.
    ASSERT_TRUE(delegate.validateMenuItem(bold));
    EXPECT_EQ(bold.state(), MenuItem::OffState);
    ASSERT_TRUE(delegate.performAction(bold.action(), &boldAction));
    EXPECT_EQ(fontOfText(second).fontName(), QStringLiteral("Courier-Bold"));
    ASSERT_TRUE(delegate.validateMenuItem(bold));
    EXPECT_EQ(bold.state(), MenuItem::OnState);
    // The same command toggles: with the text already bold it removes the trait, and Courier-Bold
    // goes back to Courier.
    ASSERT_TRUE(delegate.performAction(bold.action(), &boldAction)); // checked: takes bold away
    EXPECT_EQ(fontOfText(second).fontName(), QStringLiteral("Courier"));

    QAction biggerAction;
    MenuItem bigger(&biggerAction);
    bigger.setAction(QStringLiteral("modifyFont:"));
    // The tag picks the step. Sizing up adds one point, so the pasted 20 becomes 21.
    bigger.setTag(NSSizeUpFontAction);
    ASSERT_TRUE(delegate.performAction(bigger.action(), &biggerAction));
    EXPECT_EQ(fontOfText(second).pointSize(), 21);
    // A tag that matches no step makes the command report false, so the caller can tell that
    // nothing was handled.
    bigger.setTag(77);
    EXPECT_FALSE(delegate.performAction(bigger.action(), &biggerAction)) << "an unknown step does nothing";

    QAction underlineAction;
    MenuItem underline(&underlineAction);
    underline.setAction(QStringLiteral("underline:"));
    ASSERT_TRUE(delegate.validateMenuItem(underline));
    EXPECT_EQ(underline.state(), MenuItem::OffState);
    ASSERT_TRUE(delegate.performAction(underline.action(), &underlineAction));
    ASSERT_TRUE(delegate.validateMenuItem(underline));
    EXPECT_EQ(underline.state(), MenuItem::OnState);
    EXPECT_EQ(doc.document->undoManager()->undoActionName(), QStringLiteral("Set Underline"));
    // Undo changes the text without going through the menu, so the item must be validated again
    // before its mark follows.
    doc.document->undoManager()->undo();
    ASSERT_TRUE(delegate.validateMenuItem(underline));
    EXPECT_EQ(underline.state(), MenuItem::OffState);

    // The window's Format menu carries the items.
    EXPECT_NE(doc.item(QStringLiteral("pasteFont:")), nullptr);
    EXPECT_NE(doc.item(QStringLiteral("useStandardKerning:")), nullptr);
}
