// The font commands of the Format menu on the inspected graphics (every editable text of them),
// their validation, and the font manager's state following the selection.
#include "shell/MorvaneAppDelegate.h"

#include "canvas/GraphTextView.h"
#include "tools/FontHelper.h"
#include "tools/KMFontManager.h"

#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

#include "AppKit/FontPasteboard.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QColor>

namespace MorvaneAppDelegateFontCommandsDetail {

// The first graphic's undo manager stands for the whole list, so one command lands in one manager.
// An empty list gives null.
UndoManager* undoManagerOf(const QList<Graphic*>& graphics)
{
    return graphics.isEmpty() ? nullptr : graphics.first()->undoManager();
}

// Turns the check mark of the sending menu item into the sender state that the underline and
// outline commands receive. A null item counts as Off, the same as an unchecked one.
FontHelper::CommandSender senderFor(QObject* sender)
{
    const MenuItem item = MenuItem::fromSender(sender);
    const bool on = !item.isNull() && item.state() == MenuItem::OnState;
    return FontHelper::CommandSender(on ? FontChangeSender::State::On : FontChangeSender::State::Off);
}

// A font command's trait or step is the item's tag; code that sends one without an item means
// bold and bigger.
int tagOf(QObject* sender, int fallback)
{
    const MenuItem item = MenuItem::fromSender(sender);
    // The fallback applies to a null item alone; a real item whose tag was left at 0 passes 0 on.
    return item.isNull() ? fallback : item.tag();
}

} // namespace MorvaneAppDelegateFontCommandsDetail

using namespace MorvaneAppDelegateFontCommandsDetail;

// The actions named here are the ones performFontAction has a branch for. Keep the two in step: a
// name added here without a branch falls through to the final else there and returns false.
const QStringList& MorvaneAppDelegate::fontActions()
{
    // Built once, on the first call, and kept until the program ends, so the reference handed out
    // stays valid.
    static const QStringList actions{
        QStringLiteral("copyFont:"),        QStringLiteral("pasteFont:"),         QStringLiteral("underline:"),
        QStringLiteral("outline:"),         QStringLiteral("changeAttributes:"),  QStringLiteral("loosenKerning:"),
        QStringLiteral("tightenKerning:"),  QStringLiteral("turnOffKerning:"),    QStringLiteral("useStandardKerning:"),
        QStringLiteral("changeFont:"),      QStringLiteral("changeFontColor:"),   QStringLiteral("addFontTrait:"),
        QStringLiteral("modifyFont:"),
    };
    return actions;
}

// Runs one command on the inspected graphics and tells whether it was carried out. False comes
// back for no graphics, an unknown action, a colour item without a colour, a font step the manager
// refuses, or a paste the helper reports as failed.
bool MorvaneAppDelegate::performFontAction(const QString& action, QObject* sender)
{
    const QList<Graphic*> graphics = inspectableGraphics();
    if (graphics.isEmpty())
        return false;
    FontHelper& helper = FontHelper::fontHelper();
    UndoManager* undo = undoManagerOf(graphics);
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    if (action == QLatin1String("copyFont:")) {
        helper.copyFontFromGraphics(graphics);
    } else if (action == QLatin1String("pasteFont:")) {
        return helper.pasteFontToGraphics(graphics, undo);
    } else if (action == QLatin1String("underline:")) {
        FontHelper::CommandSender command = senderFor(sender);
        helper.underline(command, graphics, undo);
    } else if (action == QLatin1String("outline:")) {
        FontHelper::CommandSender command = senderFor(sender);
        helper.outline(command, graphics, undo);
    } else if (action == QLatin1String("changeAttributes:")) {
        helper.changeAttributes(fonts, graphics, undo);
    } else if (action == QLatin1String("loosenKerning:")) {
        helper.loosenKerning(graphics, undo);
    } else if (action == QLatin1String("tightenKerning:")) {
        helper.tightenKerning(graphics, undo);
    } else if (action == QLatin1String("turnOffKerning:")) {
        helper.turnOffKerning(graphics, undo);
    } else if (action == QLatin1String("useStandardKerning:")) {
        helper.useStandardKerning(graphics, undo);
    } else if (action == QLatin1String("changeFontColor:")) {
        const QVariant colour = MenuItem::fromSender(sender).representedObject();
        // Without a value that converts to QColor the command stops here, before the graphics or
        // the font manager are touched.
        if (!colour.canConvert<QColor>())
            return false;
        helper.changeColor(colour.value<QColor>(), graphics, undo);
    } else if (action == QLatin1String("addFontTrait:")) {
        // The item is checked when the selection's font has the trait: choosing it then takes
        // the trait away.
        const auto trait = FontTraitMask(tagOf(sender, int(NSBoldFontMask)));
        // The state read here is the check mark that validateFontItem set from the manager's
        // selected font. With the bold item checked, the trait is removed; unchecked, or sent
        // without an item, it is added.
        if (senderFor(sender).state() == FontChangeSender::State::On)
            fonts.removeFontTrait(trait);
        else
            fonts.addFontTrait(trait);
        // The manager has to hold the new trait before this call, because the helper is given the
        // manager and not the trait.
        helper.changeFont(fonts, graphics, undo);
    } else if (action == QLatin1String("modifyFont:")) {
        // The manager takes the step first, and the graphics follow only if it accepts; on refusal
        // they keep their fonts.
        if (!fonts.modifyFont(tagOf(sender, NSSizeUpFontAction)))
            return false;
        helper.changeFont(fonts, graphics, undo);
    } else if (action == QLatin1String("changeFont:")) {
        helper.changeFont(fonts, graphics, undo);
    } else {
        return false;
    }
    // Copying only reads the graphics, so the manager's state still fits them. The other commands
    // that get this far may have changed fonts, and the manager is read again from the result.
    if (action != QLatin1String("copyFont:"))
        updateFontManager(graphics);
    return true;
}

// Returns whether the item can be chosen and, for underline, outline and traits, sets its check
// mark on the way. Actions without a branch here are available whenever something is inspected.
// The marks matter beyond display, since performFontAction reads them back to decide between
// turning on and turning off.
bool MorvaneAppDelegate::validateFontItem(MenuItem& item)
{
    const QString action = item.action();
    const QList<Graphic*> graphics = inspectableGraphics();
    if (graphics.isEmpty())
        return false;
    const FontHelper& helper = FontHelper::fontHelper();
    if (action == QLatin1String("underline:"))
        item.setState(helper.isTextUnderlinedForGraphics(graphics) ? MenuItem::OnState : MenuItem::OffState);
    else if (action == QLatin1String("outline:"))
        item.setState(helper.isTextOutlinedForGraphics(graphics) ? MenuItem::OnState : MenuItem::OffState);
    else if (action == QLatin1String("addFontTrait:")) {
        const KMFontManager& fonts = KMFontManager::sharedFontManager();
        const Font selected = fonts.selectedFont();
        // A mark needs one known font: no font, or several at once, leaves the item unchecked. The
        // tag is tested as a bit mask, so traits 3 with tag 2 give 2 and a mark, while traits 1
        // with tag 2 give 0 and none.
        const bool has = !selected.isNull() && !fonts.isMultiple() && (fonts.traitsOfFont(selected) & FontTraitMask(item.tag()));
        item.setState(has ? MenuItem::OnState : MenuItem::OffState);
    } else if (action == QLatin1String("pasteFont:"))
        return !FontPasteboard::readFont(FontPasteboard::fontPasteboard()).isNull();
    return true;
}

// Both performFontAction and the selection observer go through here, so the focus test holds back
// commands and selection changes alike.
void MorvaneAppDelegate::updateFontManager(const QList<Graphic*>& graphics)
{
    // While a text is edited in place the font manager follows the editor instead.
    if (dynamic_cast<GraphTextView*>(QApplication::focusWidget()))
        return;
    FontHelper::fontHelper().updateFontManagerForGraphics(graphics);
}

// Makes the font manager follow the selection. The handler takes the selection from the
// notification instead of one fixed at registration, so it works for whichever selection posted
// the change.
void MorvaneAppDelegate::observeSelectionsForFonts()
{
    NotificationCenter::defaultCenter().addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr,
                                                    [this](const Notification& notification) {
                                                        // The cast makes no check at run time: whatever
                                                        // posts this notification must pass a KMSelection as
                                                        // the sender, or null, which is skipped.
                                                        const auto* selection = static_cast<const KMSelection*>(notification.sender);
                                                        if (selection)
                                                            updateFontManager(selection->selectedGraphics());
                                                    });
}
