#pragma once
// The size rule for a member turned relative to a group that is stretched: the unrotated size
// whose box, turned by angle (degrees), fits the target box. aspect is the member's width ÷
// height and current its present box; the caller takes absolute values of the result.
#include <QSizeF>

QSizeF sizeWithGroupRotation(QSizeF target, float angle, qreal aspect, QSizeF current);
