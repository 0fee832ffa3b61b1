#pragma once
// Identity of the application program: its bundle (resources, string tables, shape files) and
// the lookup of the texts it shows.
#include <QString>

class Bundle;

extern const QString KytoMorvaneBundleIdentifier;

// The application's bundle, registered when the program's library loads.
const Bundle& kytoMorvaneBundle();

// A text shown to the user, from the application's default string table (the key itself when
// the table has no entry for it).
QString KMLocalizedString(const QString& key);
