#pragma once
// The borderless window of a presentation: it covers one screen and takes the keyboard, so that
// keys page through the canvases.
#include "AppKit/Window.h"

class KMPresentationWindow : public Window {
    Q_OBJECT
public:
    explicit KMPresentationWindow(WindowController* controller);
};
