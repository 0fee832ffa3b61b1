#pragma once
// The keys of the native document dictionary, shared by the code that writes it and the code
// that reads and upgrades it, so that the two cannot drift apart.
#include <QString>

namespace GraphDocumentKeys {
extern const QString Version;            // "GraphDocumentVersion"
extern const QString ApplicationVersion; // "ApplicationVersion"
extern const QString Sheets;             // "Sheets"
extern const QString MasterSheets;       // "MasterSheets"
extern const QString Images;             // "Images"
extern const QString ImageID;            // "ID"
extern const QString ImageCounter;       // "ImageCounter"
extern const QString ImageList;          // "ImageList"
extern const QString ImageLinkBack;      // "ImageLinkBack"
extern const QString UseEntirePage;      // "UseEntirePage"
extern const QString PageBreaks;         // "PageBreaks"
extern const QString PrintInfo;          // "PrintInfo"
extern const QString Creator;            // "Creator"
extern const QString Modifier;           // "Modifier"
extern const QString UserInfo;           // "UserInfo"
extern const QString CreationDate;       // "CreationDate"
extern const QString ModificationDate;   // "ModificationDate"
extern const QString FileType;           // "FileType"
extern const QString SaveQuickLookFiles; // "saveQuickLookFiles"
extern const QString WindowInfo;         // "WindowInfo"
extern const QString InterfaceInfo;      // "InterfaceInfo"
extern const QString IsPalette;          // "IsPalette"
extern const QString ColorProfile;       // "ColorProfile"
extern const QString AutosavedUrl;       // "AutosavedUrl"
} // namespace GraphDocumentKeys
