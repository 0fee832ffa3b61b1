#pragma once
// The one colour panel of the process: a floating panel with the colour chooser's own (not the
// desktop's) widgets, which serves the active colour well. Its frame is kept in the user
// defaults under its autosave name, "KMColorPanel", so that it comes back where it was left.
#include "AppKit/Color.h"
#include "AppKit/ColorWell.h"

#include <QPointer>

#include <functional>
#include <QWidget>

#include "AppKit/ColorWell.h"
class QColorDialog;

extern const QString KMColorPanelFrameName; // "KMColorPanel"

class ColorPanel : public QWidget {
    Q_OBJECT
public:
    // Made on first use; lives until the process ends.
    static ColorPanel& sharedColorPanel();
    // Whether the panel was made (asking for it makes it).
    static bool sharedColorPanelExists();

    Color color() const;
    // Shows color without sending it to any well.
    void setColor(const Color& color);
    ColorWell* targetWell() const { return m_targetWell; }
    void setTargetWell(ColorWell* well) { m_targetWell = well; }

    // The panel keeps its frame under "KMColorPanel" whatever name is asked for; always true.
    bool setFrameAutosaveName(const QString& name);

    // The chooser mode shown (a colour picker's own code; 0 the built-in chooser). Setting a
    // mode provides that picker's view and announces it (pickerViewProvided).
    int currentMode() const { return m_mode; }
    void setMode(int mode);
    // Whether the opacity control is shown.
    bool showsAlpha() const;
    void setShowsAlpha(bool shows);
    // Adds what each new panel does when it is made (higher layers' additions); runs at once on
    // a panel that exists already.
    static void addSetUp(std::function<void(ColorPanel&)> setUp);

    // Shows the panel at its saved frame the first time, and raises it.
    void orderFront();
    // The frame key in the user defaults.
    static QString frameDefaultsKey();
    // Writes the frame to the user defaults now.
    void saveFrame() const;

signals:
    // A picker's view is now shown in the panel.
    void pickerViewProvided(int mode);
    // A colour the user chose in the panel (also sent to the active well).
    void colorChanged(const Color& color);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ColorPanel();
    void chooserChanged(const QColor& color);

    QColorDialog* m_chooser = nullptr; // owned through Qt's parent
    QPointer<ColorWell> m_targetWell;
    bool m_settingColor = false;
    bool m_frameRestored = false;
    int m_mode = 0;
};
