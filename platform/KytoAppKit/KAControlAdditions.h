#pragma once
// Small conveniences on controls: labels drawn as enabled or dimmed whatever their own state, and
// text set only when it changes (so a refresh does not move the caret or repaint for nothing).
#include <QList>
#include <QString>

class QLabel;
class QWidget;

// Draws label's text in the enabled or the dimmed text colour; its enabled state stays.
void changeColorAsIfEnabledStateWas(QLabel* label, bool enabled);

// Sets the text of any control with text() and setText(); true when it differed and was set.
template <typename Control>
bool setStringValueIfDifferent(Control* control, const QString& value)
{
    if (!control || control->text() == value)
        return false;
    control->setText(value);
    return true;
}

// The windows a new window should not be placed over (the inspectors, the browser), given by
// whoever places windows in cascade.
class KAWindowCascadeDataSource {
public:
    virtual ~KAWindowCascadeDataSource() = default;
    virtual QList<QWidget*> windowsThatShouldBeAvoided() const = 0;
};
