/*
 * Gives the entries of the saved document dictionary their names, so that code handling the
 * dictionary shares one constant for each. The strings are part of the file format: changing one
 * means that entries already saved under the old text are no longer found by it.
 */
#include "document/GraphDocumentKeys.h"

namespace GraphDocumentKeys {
const QString Version = QStringLiteral("GraphDocumentVersion");
const QString ApplicationVersion = QStringLiteral("ApplicationVersion");
const QString Sheets = QStringLiteral("Sheets");
const QString MasterSheets = QStringLiteral("MasterSheets");
const QString Images = QStringLiteral("Images");
const QString ImageID = QStringLiteral("ID");
const QString ImageCounter = QStringLiteral("ImageCounter");
const QString ImageList = QStringLiteral("ImageList");
const QString ImageLinkBack = QStringLiteral("ImageLinkBack");
const QString UseEntirePage = QStringLiteral("UseEntirePage");
const QString PageBreaks = QStringLiteral("PageBreaks");
const QString PrintInfo = QStringLiteral("PrintInfo");
const QString Creator = QStringLiteral("Creator");
const QString Modifier = QStringLiteral("Modifier");
const QString UserInfo = QStringLiteral("UserInfo");
const QString CreationDate = QStringLiteral("CreationDate");
const QString ModificationDate = QStringLiteral("ModificationDate");
const QString FileType = QStringLiteral("FileType");
// Starts in lower case, unlike the other keys here. Map lookups are case-sensitive, so this
// spelling has to stay as it is.
const QString SaveQuickLookFiles = QStringLiteral("saveQuickLookFiles");
const QString WindowInfo = QStringLiteral("WindowInfo");
const QString InterfaceInfo = QStringLiteral("InterfaceInfo");
const QString IsPalette = QStringLiteral("IsPalette");
const QString ColorProfile = QStringLiteral("ColorProfile");
const QString AutosavedUrl = QStringLiteral("AutosavedUrl");
} // namespace GraphDocumentKeys
