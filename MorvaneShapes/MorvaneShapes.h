#pragma once
// Identity of the document-model library: the bundle identifier its string tables and
// resources are looked up under.
#include <QString>

extern const QString MorvaneShapesBundleIdentifier;

// The name of an undoable action, from the library's "UndoStrings" table (the key itself when
// the table has no entry for it).
QString MorvaneUndoActionName(const QString& key);

// A text shown to the user, from the library's default string table (the key itself when the
// table has no entry for it).
QString MorvaneLocalizedString(const QString& key);

// The application's bundle identifier, under which documents record who wrote them.
extern const QString KMApplicationIdentifier;
// The running application's bundle version: the version the application object was given at
// start-up (empty in a program that gave none).
QString KMApplicationVersion();
