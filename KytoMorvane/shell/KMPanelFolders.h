#pragma once
// The folder a file panel (Open, Save, Save As, Export, Place Image) opens in: the folder of the
// document it is for, else the folder last used for that kind of panel, else the user's
// documents folder (as the desktop names it), else the home folder. A folder that no longer
// exists is passed over, so that a panel never falls back to wherever the program was started.
#include <QString>
#include <QUrl>

namespace KMPanelFolders {

QString startFolder(const QUrl& documentURL, const QString& lastUsedFolder);

} // namespace KMPanelFolders
