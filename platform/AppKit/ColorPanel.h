#pragma once
// The one colour panel of the process: a floating panel with the colour chooser's own (not the
// desktop's) widgets, which serves the active colour well. Its frame is kept in the user
// defaults under its autosave name, "KMColorPanel", so that it comes back where it was left.
#include "AppKit/Color.h"
#include "AppKit/ColorWell.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>
#include <QWidget>

#include "AppKit/ColorWell.h"
class QColorDialog;
class QComboBox;
class QStackedWidget;

// A mode of the colour panel supplied by a higher layer: it gives the panel a view of its own,
// is told the panel's colour, and sets the panel's colour with ColorPanel::takeColorFromPicker.
class ColorPicker {
public:
    virtual ~ColorPicker() = default;
    // The picker's view; firstRequest on the first call for this picker.
    virtual QWidget* provideNewView(bool firstRequest) = 0;
    virtual QSize minPickerContentSize() const = 0;
    virtual bool supportsMode(int mode) const = 0;
    virtual int currentMode() const = 0;
    // The panel's colour changed (also when the picker set it itself).
    virtual void setColor(const Color& color) = 0;
    // The name the panel's mode chooser shows.
    virtual QString title() const = 0;
};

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
    // Adds a picker (owned by the panel) whose modes the panel then offers.
    void addPicker(std::unique_ptr<ColorPicker> picker);
    // The picker of the current mode; null for the built-in chooser.
    ColorPicker* currentPicker() const;
    // A picker's colour: shown, given to the active well (which sends its action), announced,
    // and told back to the current picker as every colour of the panel is.
    void takeColorFromPicker(const Color& color);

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
    QComboBox* m_modes = nullptr;      // owned through Qt's parent
    QStackedWidget* m_pages = nullptr; // owned through Qt's parent
    std::vector<std::unique_ptr<ColorPicker>> m_pickers;
    std::vector<bool> m_pickerViewRequested;
    Color m_color; // the panel's colour; a picker's may be a pattern, which the chooser cannot show
    QPointer<ColorWell> m_targetWell;
    bool m_settingColor = false;
    bool m_frameRestored = false;
    int m_mode = 0;
};
