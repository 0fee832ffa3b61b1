#pragma once
// The cursor images of the tools by name, made once each and kept for the whole run. An image
// comes from the program's resources ("cursors/<name>.png"); the standard resize and rotate
// cursors are drawn when the resources lack them. None for an unknown name.
#include "AppKit/Cursor.h"

#include <QString>
#include <optional>

std::optional<Cursor> toolCursorNamed(const QString& name);
