#pragma once
// The conversions that bring documents of earlier format versions up to date while they load:
// label offsets that version 5 may have stored reversed, the empty master canvas version 5 wrote
// into every file, the print settings of old files ("PageSetup", "CanvasScale"), and master
// canvases that no canvas uses.
#include "KytoFoundation/Ref.h"

#include <QVariantList>
#include <QVariantMap>

class GraphDocument;
class PrintInfo;

namespace GraphDocumentUpgrades {

// Whether the lines of the file must check their label offsets: version 5 files written before
// the application recorded its version.
bool labelOffsetsMayBeReversed(const QVariantMap& document, qint32 version);

// The master canvas entries to load: before version 6 a lone master canvas without graphics was
// written into every file and is not one the user made.
QVariantList masterSheetEntries(const QVariantMap& document, qint32 version);

// The print settings of the file, read only from the property-list archive "PrintInfo" (the
// defaults when it is absent). An old file's "PageSetup" holds objects of the platform's binary
// archive, which are never unarchived from a file: it is ignored.
Ref<PrintInfo> printInfoFromDocument(const QVariantMap& document);

// Old one-canvas files kept the printing scale on the canvas as "CanvasScale": the settings
// with that scale folded into their scaling factor, or null when there is nothing to fold in.
Ref<PrintInfo> printInfoWithCanvasScale(const PrintInfo& current, const QVariantList& canvasEntries);

// Master canvases with graphics that no canvas shows would vanish at the next save: each is
// shown on the first canvas as a hidden, non-printing layer, its title marked with "**".
void attachOrphanedMasterModels(GraphDocument& document);

} // namespace GraphDocumentUpgrades
