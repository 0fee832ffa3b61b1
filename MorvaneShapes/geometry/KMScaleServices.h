#pragma once
// The application services the drawing scale reaches for (user defaults and preferences, the
// library's strings and resources, notifications and undo), gathered in one place so the unit
// code reads them the same way everywhere.
#include <QString>
#include <QVariant>

#include <functional>

class KMScale;
class UndoManager;

namespace KMScaleServices {

// The English text translated through the library's default string table.
QString localizedString(const QString& english);
bool boolDefault(const QString& key);
QVariant objectDefault(const QString& key);
// The string value of an application preference (empty when unset).
QString preferenceString(const QString& key);
// Dots per inch of the main screen (the smaller of the two directions), 0 when unknown.
qreal mainScreenDPI();
// The property list of the library resource name (type "plist"); null when missing or unreadable.
QVariant aliasResource(const QString& name);
void postNotification(const QString& name, KMScale* scale);
// Registers undo with the manager (none: nothing is recorded); target identifies the object.
void registerUndo(UndoManager* undoManager, KMScale* target, std::function<void()> undo);

} // namespace KMScaleServices
