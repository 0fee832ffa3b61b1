#pragma once
// Where the application keeps the user's own files: $XDG_DATA_HOME/Morvane (or
// ~/.local/share/Morvane) with the folders "Stencils", "Templates", "Scripts" and
// "Diagram Styles".
#include <QString>

namespace KMSupportFolders {

// The application's folder under the user's data folder (not created here).
QString supportFolder();
// A folder inside it by name: "Stencils", "Templates", "Scripts", "Diagram Styles".
QString supportFolder(const QString& name);

} // namespace KMSupportFolders
