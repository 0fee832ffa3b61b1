#pragma once
// The small pictures of the canvas sidebar, drawn once rather than read from files: the layer
// toggles ("TinyVisible", "VisibleDisabled", "TinyPrint", "PrintDisabled", "TinyLock",
// "LockDisabled"), the margin markers ("Layers-Pen", "Layers-Pen-Lock", "SharedLayerBadge",
// "Layers-Selection") and the disclosure triangles ("Expanded", "Collapsed"). Rows lay out by
// the pictures' sizes; an unknown name gives a null image.
#include <QImage>
#include <QString>

const QImage& canvasSidebarImage(const QString& name);
