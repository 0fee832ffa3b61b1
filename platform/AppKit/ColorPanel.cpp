/*
 * Keeps one colour, m_color, in step between the built-in chooser, the added pickers and the
 * active well. A colour chosen by the user comes in through chooserChanged() or
 * takeColorFromPicker(), goes to the target well and is announced; one set by code comes in
 * through setColor() and goes no further than the panel. Both ways in that write to the chooser
 * raise m_settingColor meanwhile, so that its change signal is not taken for a choice. The
 * window's frame is read from the user defaults at the first orderFront() and written back on
 * visible moves and resizes.
 */
#include "AppKit/ColorPanel.h"

#include "AppKit/ColorWell.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"

#include <QColorDialog>
#include <QComboBox>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

const QString KMColorPanelFrameName = QStringLiteral("KMColorPanel");

namespace {

// Holds the pointer apart from sharedColorPanel(), so that addSetUp() and sharedColorPanelExists()
// can look at it without making the panel.
ColorPanel*& sharedSlot()
{
    static ColorPanel* panel = nullptr;
    return panel;
}

// A saved frame is used only when some of it lies on a screen: a frame from another display
// setup would leave the panel out of reach.
bool isOnSomeScreen(const QRect& frame)
{
    // Any overlap with a screen's usable area is enough. With one screen 1920 wide at 0, a frame
    // starting at x 1900 passes and one starting at 2000 does not.
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](const QScreen* screen) { return screen->availableGeometry().intersects(frame); });
}

std::vector<std::function<void(ColorPanel&)>>& setUps()
{
    static std::vector<std::function<void(ColorPanel&)>> list;
    return list;
}

} // namespace

ColorPanel& ColorPanel::sharedColorPanel()
{
    ColorPanel*& panel = sharedSlot();
    if (!panel) {
        // The slot is filled before the set-ups run, so one that asks for the shared panel gets
        // this one and does not make a second.
        panel = new ColorPanel; // lives as long as the process
        for (const auto& setUp : setUps())
            setUp(*panel);
    }
    return *panel;
}

void ColorPanel::addSetUp(std::function<void(ColorPanel&)> setUp)
{
    // Run before the move below, which gives the function away to the list.
    if (ColorPanel* panel = sharedSlot())
        setUp(*panel);
    setUps().push_back(std::move(setUp));
}

bool ColorPanel::setFrameAutosaveName(const QString&)
{
    return true; // the frame always goes under KMColorPanelFrameName
}

void ColorPanel::addPicker(std::unique_ptr<ColorPicker> picker)
{
    // Read before the picker is moved into m_pickers. The mode is stored as the item's data, by
    // which setMode() finds the item again; m_pickers and m_pickerViewRequested grow together and
    // share their indexes.
    const int mode = picker->currentMode();
    m_modes->addItem(picker->title(), mode);
    m_pickers.push_back(std::move(picker));
    m_pickerViewRequested.push_back(false);
}

// Where several pickers support the mode, the one added first wins, as in setMode().
ColorPicker* ColorPanel::currentPicker() const
{
    for (const auto& picker : m_pickers)
        if (m_mode != 0 && picker->supportsMode(m_mode))
            return picker.get();
    return nullptr;
}

void ColorPanel::setMode(int mode)
{
    m_mode = mode;
    // The chooser's page stays selected for mode 0 and for a mode no picker supports.
    QWidget* page = m_chooser;
    for (std::size_t i = 0; i < m_pickers.size(); ++i) {
        if (mode == 0 || !m_pickers[i]->supportsMode(mode))
            continue;
        const bool firstRequest = !m_pickerViewRequested[i];
        m_pickerViewRequested[i] = true;
        page = m_pickers[i]->provideNewView(firstRequest);
        // A picker may return the same view again; it joins the stack only once.
        if (m_pages->indexOf(page) < 0)
            m_pages->addWidget(page);
        page->setMinimumSize(m_pickers[i]->minPickerContentSize());
        // Only the current picker hears of colour changes, so one that was out of use may hold an
        // old colour and is told the present one.
        m_pickers[i]->setColor(m_color);
        break;
    }
    m_pages->setCurrentWidget(page);
    {
        const QSignalBlocker quiet(m_modes);
        // An unknown mode gives -1, which is raised to 0, the entry of the built-in chooser.
        m_modes->setCurrentIndex(std::max(0, m_modes->findData(mode)));
    }
    emit pickerViewProvided(mode);
}

// The colour is stored as given, since the chooser may be able to show only an approximation of
// it. The picker is told last, and its setColor() must not call back here: m_settingColor does not
// stop that, and the two would call each other without end.
void ColorPanel::takeColorFromPicker(const Color& color)
{
    m_color = color;
    m_settingColor = true;
    m_chooser->setCurrentColor(color.toQColor());
    m_settingColor = false;
    if (m_targetWell)
        m_targetWell->takeColorFromPanel(color);
    emit colorChanged(color);
    if (ColorPicker* picker = currentPicker())
        picker->setColor(color);
}

bool ColorPanel::showsAlpha() const
{
    return m_chooser->testOption(QColorDialog::ShowAlphaChannel);
}

void ColorPanel::setShowsAlpha(bool shows)
{
    m_chooser->setOption(QColorDialog::ShowAlphaChannel, shows);
}

bool ColorPanel::sharedColorPanelExists()
{
    return sharedSlot() != nullptr;
}

ColorPanel::ColorPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(KMColorPanelFrameName);
    setWindowTitle(tr("Colors"));
    m_chooser = new QColorDialog(this);
    m_chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    // A dialog is a window of its own by default; as a plain widget it can be a page of the stack.
    m_chooser->setWindowFlags(Qt::Widget);
    m_modes = new QComboBox(this);
    m_modes->addItem(tr("Colours"), 0);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_chooser);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_modes);
    layout->addWidget(m_pages);
    // activated comes only from the user's choice, so the index set in setMode() does not lead
    // back here.
    connect(m_modes, &QComboBox::activated, this, [this](int index) { setMode(m_modes->itemData(index).toInt()); });
    connect(m_chooser, &QColorDialog::currentColorChanged, this, &ColorPanel::chooserChanged);
    m_color = Color::fromQColor(m_chooser->currentColor());
}

Color ColorPanel::color() const
{
    return m_color;
}

// Neither the well nor colorChanged is involved, so a well can pass its own colour in without
// getting it back.
void ColorPanel::setColor(const Color& color)
{
    m_color = color;
    m_settingColor = true;
    m_chooser->setCurrentColor(color.toQColor());
    m_settingColor = false;
    if (ColorPicker* picker = currentPicker())
        picker->setColor(color);
}

void ColorPanel::chooserChanged(const QColor& qcolor)
{
    if (m_settingColor)
        return;
    const Color chosen = Color::fromQColor(qcolor);
    m_color = chosen;
    if (m_targetWell)
        m_targetWell->takeColorFromPanel(chosen);
    emit colorChanged(chosen);
}

QString ColorPanel::frameDefaultsKey()
{
    return QStringLiteral("NSWindow Frame ") + KMColorPanelFrameName;
}

void ColorPanel::orderFront()
{
    if (!m_frameRestored) {
        // Set whatever the defaults hold, so later calls leave the panel where the user has put
        // it.
        m_frameRestored = true;
        const QString saved = UserDefaults::standardUserDefaults().objectForKey(frameDefaultsKey()).toString();
        const QRect frame = rectFromString(saved).toAlignedRect();
        if (!saved.isEmpty() && frame.width() > 0 && frame.height() > 0 && isOnSomeScreen(frame))
            setGeometry(frame);
    }
    show();
    raise();
}

void ColorPanel::saveFrame() const
{
    // geometry() leaves out the window's border, as setGeometry() in orderFront() does, so the
    // panel does not creep between runs.
    UserDefaults::standardUserDefaults().setObject(stringFromRect(QRectF(geometry())), frameDefaultsKey());
}

void ColorPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Changes made while the panel is hidden, such as restoring the frame before the first show,
    // are not written.
    if (isVisible())
        saveFrame();
}

void ColorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        saveFrame();
}

// deactivate() clears m_targetWell through setTargetWell(), so a later hide finds no well to end.
void ColorPanel::hideEvent(QHideEvent* event)
{
    // Closing the panel ends its service to the active well.
    if (ColorWell* well = m_targetWell)
        well->deactivate();
    QWidget::hideEvent(event);
}
