#include "KytoAppKit/KAControlAdditions.h"

#include <QLabel>
#include <QPalette>

void changeColorAsIfEnabledStateWas(QLabel* label, bool enabled)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    const QPalette standard = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
    const QColor text = standard.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // Every group gets the chosen colour: the label's own enabled state must not pick another.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, text);
    label->setPalette(palette);
}
