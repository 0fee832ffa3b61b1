#pragma once

// A window controller that can refuse the floating tool palette (the full-screen presentation
// does): the palette leaves itself alone while such a window is main.
class KMToolPaletteWindowDelegate {
public:
    virtual ~KMToolPaletteWindowDelegate() = default;
    virtual bool shouldHaveToolPalette() const = 0;
};
