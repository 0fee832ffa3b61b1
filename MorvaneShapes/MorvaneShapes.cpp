#include "MorvaneShapes.h"

const QString MorvaneShapesBundleIdentifier = QStringLiteral("com.morvane.MorvaneShapes");
