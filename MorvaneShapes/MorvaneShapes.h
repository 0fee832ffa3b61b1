#pragma once
// Identity of the document-model library: the bundle identifier its string tables and
// resources are looked up under.
#include <QString>

extern const QString MorvaneShapesBundleIdentifier;
