/*
 * Copies, pastes and deletes connection magnets, and copies and pastes graphic styles, through the
 * clipboard. The commands act on the list from inspectableGraphics, which takes the window's
 * selection first and an inspecting tool's graphics second. Copying writes an OpenStep property
 * list under a type of its own; pasting reads it back through pastedDictionary, where an empty map
 * stands for every kind of failure. Pasting and deleting return whether any graphic was acted on,
 * and only then name the undo step.
 */
#include "shell/MorvaneAppDelegate.h"

#include "canvas/GraphicView.h"
#include "shell/KMDocumentController.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "tools/KMTool.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/Graphic.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListOpenStepWriter.h"
#include "Foundation/UndoManager.h"

#include <QDebug>

// Copy and paste find each other through these strings alone, so both sides must use the same
// constant.
const QString MorvaneAppDelegate::StylePasteboardType = QStringLiteral("KytoMorvane Style Format");
const QString MorvaneAppDelegate::MagnetPasteboardType = QStringLiteral("KytoMorvane Magnet Format");

namespace MorvaneAppDelegateGraphicCommandsDetail {

// The low 24 bits are set, which asks for every style aspect whose bit lies in that range.
constexpr quint32 kAllStyleAspects = 0xFFFFFF;
constexpr qsizetype kMaxPastedMagnets = 4096; // more points than any graphic's outline needs
// 16 << 20 is 16777216 bytes, or 16 MiB.
constexpr qsizetype kMaxPastedTextBytes = 16 << 20;

// The clipboard text of a format, read as a property list; a null value when the clipboard does
// not offer the format or its text is not a property list of the expected kind.
QVariantMap pastedDictionary(const QString& type)
{
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    if (pasteboard.availableTypeFromArray({type}) != type)
        return {};
    const QByteArray data = pasteboard.dataForType(type);
    // The size is tested before parsing, so oversized text costs no parse; exactly
    // kMaxPastedTextBytes still passes.
    if (data.isEmpty() || data.size() > kMaxPastedTextBytes)
        return {};
    KMError error;
    const QVariant parsed = PropertyList::read(data, &error);
    // Text that parses but has an array or a plain string at its top level is refused too, since
    // the callers look values up by key.
    if (!error.isNull() || parsed.typeId() != QMetaType::QVariantMap) {
        qWarning().noquote() << QStringLiteral("The clipboard's %1 could not be read: %2").arg(type, error.displayString());
        return {};
    }
    return parsed.toMap();
}

// Accepts null and then does nothing, as it does for a graphic without an undo manager.
void nameUndo(Graphic* first, const QString& name)
{
    if (UndoManager* undo = first ? first->undoManager() : nullptr)
        undo->setActionName(MorvaneUndoActionName(name));
}

} // namespace MorvaneAppDelegateGraphicCommandsDetail

// Each missing link, be it window, selection, mode controller or tool, leads to the next source or
// to an empty list, so callers need to test only for emptiness.
QList<Graphic*> MorvaneAppDelegate::inspectableGraphics()
{
    // The cast gives null both when there is no main window and when its controller is of another
    // class.
    auto* controller = qobject_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    if (!controller)
        return {};
    if (KMSelection* selection = controller->selection()) {
        const QList<Graphic*> selected = selection->selectedGraphics();
        if (!selected.isEmpty())
            return selected;
    }
    KMModeController* modes = KMToolPalette::servingModeController(controller->modeController());
    KMTool* tool = modes ? modes->currentTool() : nullptr;
    if (tool && tool->isInspecting())
        return tool->inspectableGraphics();
    return {};
}

// Copies the magnets of the first magnetic graphic in the list and stops there. The clipboard is
// declared only after such a graphic is found, so without one its former contents stay.
void MorvaneAppDelegate::copyMagnets()
{
    for (Graphic* graphic : inspectableGraphics()) {
        auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic);
        if (!magnetic)
            continue;
        QVariantList points;
        for (const Ref<ConnectionMagnet>& magnet : magnetic->magnets())
            points.append(stringFromPoint(magnet->magnetLocation()));
        Pasteboard pasteboard = Pasteboard::generalPasteboard();
        pasteboard.declareTypes({MagnetPasteboardType});
        pasteboard.setString(PropertyList::openStepText(QVariantMap{{QStringLiteral("magnets"), points}}), MagnetPasteboardType);
        return;
    }
}

bool MorvaneAppDelegate::pasteMagnets()
{
    using namespace MorvaneAppDelegateGraphicCommandsDetail;
    const QVariantMap pasted = pastedDictionary(MagnetPasteboardType);
    const QVariant points = pasted.value(QStringLiteral("magnets"));
    // A missing key gives an invalid value, which fails the type test. An empty list passes and
    // leaves the targets without magnets; 4096 points are accepted and 4097 are refused as a
    // whole, not cut short.
    if (points.typeId() != QMetaType::QVariantList || points.toList().size() > kMaxPastedMagnets)
        return false;
    QList<Ref<ConnectionMagnet>> magnets;
    // Reads back the text form that copyMagnets wrote with stringFromPoint, one point per entry.
    for (const QVariant& point : points.toList())
        magnets.append(Ref<ConnectionMagnet>(new ConnectionMagnet(pointFromString(point.toString()))));
    const QList<Graphic*> graphics = inspectableGraphics();
    bool changed = false;
    for (Graphic* graphic : graphics) {
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic)) {
            magnetic->setMagnets(magnets);
            changed = true;
        }
    }
    // The name goes through the first inspected graphic even if that one is not magnetic and a
    // later one took the magnets.
    if (changed)
        nameUndo(graphics.value(0), QStringLiteral("Paste Magnets"));
    return changed;
}

// Returns true as soon as one magnetic graphic is present, even if it had no magnets to lose.
bool MorvaneAppDelegate::deleteMagnets()
{
    const QList<Graphic*> graphics = inspectableGraphics();
    bool changed = false;
    for (Graphic* graphic : graphics) {
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic)) {
            magnetic->setMagnets({});
            changed = true;
        }
    }
    if (changed)
        MorvaneAppDelegateGraphicCommandsDetail::nameUndo(graphics.value(0), QStringLiteral("Delete Magnets"));
    return changed;
}

// Only the first graphic's style is taken, whatever its kind. With nothing inspected the clipboard
// keeps what it held.
void MorvaneAppDelegate::copyGraphicStyle()
{
    const QList<Graphic*> graphics = inspectableGraphics();
    if (graphics.isEmpty())
        return;
    QVariantMap style;
    graphics.first()->addStyleToDictionary(MorvaneAppDelegateGraphicCommandsDetail::kAllStyleAspects, style);
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({StylePasteboardType});
    pasteboard.setData(PropertyList::openStepText(style).toUtf8(), StylePasteboardType);
}

bool MorvaneAppDelegate::pasteGraphicStyle()
{
    const QVariantMap style = MorvaneAppDelegateGraphicCommandsDetail::pastedDictionary(StylePasteboardType);
    if (style.isEmpty())
        return false;
    const QList<Graphic*> graphics = inspectableGraphics();
    bool changed = false;
    for (Graphic* graphic : graphics) {
        // Each graphic is asked on its own, so a mixed selection is styled in part: if one of
        // three refuses, the other two still change and the result is true.
        if (graphic->canApplyStyle(style)) {
            graphic->applyStyle(style);
            changed = true;
        }
    }
    if (changed)
        MorvaneAppDelegateGraphicCommandsDetail::nameUndo(graphics.value(0), QStringLiteral("Paste Style"));
    return changed;
}
