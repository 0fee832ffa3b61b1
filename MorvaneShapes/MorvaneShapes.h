#pragma once
// Identity of the document-model library: the bundle identifier its string tables and
// resources are looked up under.
#include <QString>

extern const QString MorvaneShapesBundleIdentifier;

// The name of an undoable action, from the library's "UndoStrings" table (the key itself when
// the table has no entry for it).
QString MorvaneUndoActionName(const QString& key);
