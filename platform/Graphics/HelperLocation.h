#pragma once
// Where the platform layer's helpers (the page renderer program, the library modules loaded on
// first use) are: installed, at a path relative to this library's own folder; before
// installation (tests, runs from the build tree), where the build put them.
#include <QString>
#include <QtGlobal>

namespace HelperLocation {

// The canonical path of the first of the two that is a file (and executable when asked); empty
// when neither is.
QString find(const QString& relativeToLibrary, const QString& buildPath, bool executable);

// Loads the module found as find() does (it stays loaded for the rest of the run) and returns
// its entry point named symbol; null with *failure saying why when the module is missing or
// does not load.
QFunctionPointer moduleEntry(const QString& relativeToLibrary, const QString& buildPath, const char* symbol, QString* failure);

// A module whose entry point returns its table of functions.
template <typename Functions>
struct LoadedModule {
    const Functions* functions = nullptr;
    QString failure; // why the module could not be used
};

// Loads the module as moduleEntry() does and asks its entry point for the table.
template <typename Functions>
LoadedModule<Functions> loadModule(const QString& relativeToLibrary, const QString& buildPath, const char* symbol)
{
    LoadedModule<Functions> result;
    using Entry = const Functions* (*)();
    if (const auto entry = reinterpret_cast<Entry>(moduleEntry(relativeToLibrary, buildPath, symbol, &result.failure)))
        result.functions = entry();
    return result;
}

} // namespace HelperLocation
