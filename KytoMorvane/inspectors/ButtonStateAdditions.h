#pragma once
// Shows on, off or mixed in a check box for the panes: the mixed state is allowed only while a
// pane asks for it, so a user's click never leads back to mixed.
class QCheckBox;

// state: -1 mixed, 0 off, 1 on.
void morvaneSetState(QCheckBox* button, int state);
