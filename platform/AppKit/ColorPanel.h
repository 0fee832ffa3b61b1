#pragma once
// The one colour panel of the process: a floating panel with the colour chooser's own (not the
// desktop's) widgets, which serves the active colour well. Its frame is kept in the user
// defaults under its autosave name, "KMColorPanel", so that it comes back where it was left.
#include "AppKit/Color.h"
#include "AppKit/ColorWell.h"

#include <QPointer>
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

    // Shows the panel at its saved frame the first time, and raises it.
    void orderFront();
    // The frame key in the user defaults.
    static QString frameDefaultsKey();
    // Writes the frame to the user defaults now.
    void saveFrame() const;

signals:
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
};
