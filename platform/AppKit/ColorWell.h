#pragma once
// A colour well: a small button that shows a colour. Clicking it makes it the active well, which
// the shared colour panel follows: the panel shows the well's colour, and a colour chosen in the
// panel is given to the well, which sends its action (colorChosen). One well is active at a time.
#include "AppKit/Color.h"

#include <QAbstractButton>

// A disabled well stays active (the selection may come back to something it can show) but
// takes no colours from the panel.

class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    const Color& color() const { return m_color; }
    // Shows color; sends no action.
    void setColor(const Color& color);

    bool isActive() const { return m_active; }
    // Makes this the panel's well (the one active before is deactivated) and shows the panel.
    void activate();
    void deactivate();
    // The well the shared colour panel serves now; null when none.
    static ColorWell* activeWell();

    // A colour chosen in the panel while this well is active: shown and sent.
    void takeColorFromPanel(const Color& color);

    QSize sizeHint() const override;

signals:
    // The user chose a colour for this well.
    void colorChosen(const Color& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color m_color = Color::whiteColor();
    bool m_active = false;
};
