#pragma once
// The small images the kit supplies by name, drawn rather than read so that they follow the
// screen's scale: "KAAdd" (a plus sign). An unknown name gives a null icon.
#include <QIcon>
#include <QString>

extern const QString KAAddImageName; // "KAAdd"

// Side of the kit's images, in points.
constexpr int KAImageSize = 16;

QIcon KAImageNamed(const QString& name);
