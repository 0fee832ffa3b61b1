#pragma once
// The pattern mode of the colour panel: two-colour pattern colours, each one of 23 small
// monochrome pattern images painted with a foreground colour (where the pattern is clear) and a
// background colour (where it is opaque), or a plain colour. It shows the 24 choices drawn in the
// current colours and the two colours on two wheels with brightness and alpha sliders. Its class
// operations build such a colour and recognise index and colours in one, for any caller.
#include "inspectors/ColorPanelAdditions.h"

#include "AppKit/Color.h"
#include "AppKit/ColorPanel.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "inspectors/KMColorPickerWheelView.h"

#include <QListWidget>
#include <QPushButton>
#include <QSlider>

// The plain colour; 1 to 23 are the pattern images.
constexpr int KMSolidColorPatternIndex = 0;
// The export's fill pattern number of pattern index i ≥ 1 is i + KMFirstVisioPatternIndex − 1.
constexpr int KMFirstVisioPatternIndex = 2;

class KMPatternColorPicker : public QObject, public ColorPicker {
    Q_OBJECT
public:
    static constexpr int kPatternCount = 23;
    static constexpr int kRowCount = kPatternCount + 1;
    static constexpr int kNoPattern = -1;
    static constexpr int kSliderSteps = 1000; // brightness and alpha sliders: 0..1 in these steps
    static constexpr qreal kRowInsetX = 3;     // points
    static constexpr qreal kRowInsetY = 2;     // points
    static constexpr qreal kRowCornerRadius = 3;

    KMPatternColorPicker();
    ~KMPatternColorPicker() override;

    // Adds the picker to every colour panel (once; called at start-up).
    static void install();

    // ---- Class operations ----
    // The 23 pattern images, read once from the resources "Pattern2" to "Pattern24"; a missing
    // one is a null image.
    static const QList<QImage>& patternImages();
    // The plain foreground for 0, the pattern colour for 1..23, none for any other index.
    static std::optional<Color> patternColorAtIndex(int index, const Color& foreground, const Color& background);
    // The index of color (0 for a plain or uniform colour, −1 when it is no pattern this picker
    // makes), with its colours: the foreground for 0, both for a pattern, none for −1.
    static int indexOfPattern(const Color& color, std::optional<Color>* foreground, std::optional<Color>* background);

    // ---- The colour panel's side ----
    QWidget* provideNewView(bool firstRequest) override;
    QSize minPickerContentSize() const override { return QSize(160, 230); }
    bool supportsMode(int mode) const override { return mode == KMPatternModeColorPanel; }
    int currentMode() const override { return KMPatternModeColorPanel; }
    void setColor(const Color& color) override;
    QString title() const override;

    // ---- Actions ----
    void brightnessSlider1();
    void brightnessSlider2();
    void alphaSlider1();
    void alphaSlider2();
    void swapColorsButtonAction();
    void takeColorFromColorPickerWheelView(KMColorPickerWheelView* wheel);
    void tableViewSelectionDidChange();

    // ---- State and controls ----
    int selectedPatternIndex() const { return m_selectedPatternIndex; }
    Color foregroundColor() const;
    Color backgroundColor() const;
    std::optional<Color> resultingPatternColorAtIndex(int index) const;
    bool isViewLoaded() const { return m_patternPickingView != nullptr; }
    QListWidget* patternTableView() const { return m_patternTableView; }
    KMColorPickerWheelView* colorPickerWheel1() const { return m_colorPickerWheel1; }
    KMColorPickerWheelView* colorPickerWheel2() const { return m_colorPickerWheel2; }
    QSlider* colorScaleSlider1() const { return m_colorScaleSlider1; }
    QSlider* colorScaleSlider2() const { return m_colorScaleSlider2; }
    QSlider* alphaSlider1Control() const { return m_alphaSlider1; }
    QSlider* alphaSlider2Control() const { return m_alphaSlider2; }
    QPushButton* swapColorsButton() const { return m_swapColorsButton; }
    // How many colours the picker sent to the panel.
    int colorsSent() const { return m_colorsSent; }

private:
    void loadView();
    void showForegroundColor(const std::optional<Color>& color);
    void showBackgroundColor(const std::optional<Color>& color);
    void showColor(const std::optional<Color>& color, KMColorPickerWheelView* wheel, QSlider* brightness, QSlider* alpha);
    void selectPatternIndexRow();
    void sendPatternColorToColorPanel();
    void redisplayTable();

    QPointer<QWidget> m_patternPickingView; // owned
    QPointer<QListWidget> m_patternTableView;
    QPointer<KMColorPickerWheelView> m_colorPickerWheel1;
    QPointer<QSlider> m_colorScaleSlider1;
    QPointer<QSlider> m_alphaSlider1;
    QPointer<QPushButton> m_swapColorsButton;
    QPointer<KMColorPickerWheelView> m_colorPickerWheel2;
    QPointer<QSlider> m_colorScaleSlider2;
    QPointer<QSlider> m_alphaSlider2;
    int m_selectedPatternIndex = KMSolidColorPatternIndex;
    bool m_currentlyTellingColorPanelToSetColor = false;
    bool m_showing = false; // sliders set while showing a colour send no actions
    int m_colorsSent = 0;
};
