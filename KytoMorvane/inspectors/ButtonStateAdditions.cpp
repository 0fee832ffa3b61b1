/*
 * Maps a negative, zero or positive state to mixed, off or on, and drops tristate again once a
 * definite state is set; a null button is ignored.
 */
#include "inspectors/ButtonStateAdditions.h"

#include <QCheckBox>

namespace {

Qt::CheckState checkStateForButtonState(int state)
{
    return state < 0 ? Qt::PartiallyChecked : state == 0 ? Qt::Unchecked : Qt::Checked;
}

} // namespace

void morvaneSetState(QCheckBox* button, int state)
{
    if (!button)
        return;
    const Qt::CheckState wanted = checkStateForButtonState(state);
    if (wanted == Qt::PartiallyChecked && !button->isTristate())
        button->setTristate(true);
    button->setCheckState(wanted);
    if (wanted != Qt::PartiallyChecked && button->isTristate())
        button->setTristate(false);
}
