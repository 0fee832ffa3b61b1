#pragma once
// What the panes ask of the application: the modifier keys held now and the help at an anchor.
#include <QString>
#include <QUrl>

#include <functional>

// The modifier keys held at this moment (not those of the event being handled).
Qt::KeyboardModifiers currentModifierFlags();

// The help page for anchor: the application's help book with the anchor as fragment.
QUrl helpURLForAnchor(const QString& anchor);
// Opens the help at anchor through the desktop; false when nothing could open it.
bool showHelpURL(const QString& anchor);
// Where help opens: the desktop's browser in the program, tests choose.
using KAHelpOpener = std::function<bool(const QUrl& url)>;
void setHelpOpener(KAHelpOpener opener);
