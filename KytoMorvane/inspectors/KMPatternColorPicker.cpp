/*
 * Lets the user compose a two-colour pattern and hands it to the colour panel, and turns a colour
 * from the panel back into the same controls. The wheels, their sliders and the selected row hold
 * the state; a change there builds the tile for that row and sends it. In the other direction
 * setColor finds row and colours by rebuilding candidate patterns and comparing them. Two flags
 * keep the directions apart: m_showing silences the controls while code sets them, and
 * m_currentlyTellingColorPanelToSetColor drops the panel's echo of a colour just sent.
 */
#include "inspectors/KMPatternColorPicker.h"

#include "inspectors/KMColorPickerWheelView.h"

#include "shell/KytoMorvaneBundle.h"

#include "Foundation/Bundle.h"
#include "KytoAppKit/KAColor.h"
#include "KytoBase/KBDidLoad.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

constexpr int kFirstPatternResourceNumber = 2; // pattern index 1 is the resource "Pattern2"
constexpr int kRowSide = 28;                   // points: rows are as tall as the column is wide
constexpr int kWheelSide = 72;                 // points

const bool kPatternPickerInstalledAtLaunch = KBRegisterDidLoad("KMPatternColorPicker", [] { KMPatternColorPicker::install(); });

QString patternLocalized(const char* text) { return QCoreApplication::translate("KMPatternColorPicker", text); }

QImage canvasOfSize(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void fillWith(QImage& image, const Color& colour, QPainter::CompositionMode mode)
{
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.fillRect(image.rect(), colour.toQColor());
}

void drawOnto(QImage& image, const QImage& source, QPainter::CompositionMode mode)
{
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.drawImage(QPoint(0, 0), source);
}

// Draws each row: a rounded rectangle painted with the row's pattern in the current colours.
class PatternRowDelegate : public QStyledItemDelegate {
public:
    explicit PatternRowDelegate(const KMPatternColorPicker* picker, QObject* parent) : QStyledItemDelegate(parent), m_picker(picker) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const std::optional<Color> colour = m_picker->resultingPatternColorAtIndex(index.row());
        if (!colour)
            return;
        const QRectF area = QRectF(option.rect).adjusted(KMPatternColorPicker::kRowInsetX, KMPatternColorPicker::kRowInsetY,
                                                         -KMPatternColorPicker::kRowInsetX, -KMPatternColorPicker::kRowInsetY);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Tiles start at the swatch's own corner; with the default origin the pattern would shift
        // from row to row and while scrolling.
        painter->setBrushOrigin(area.topLeft());
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour->brush());
        painter->drawRoundedRect(area, KMPatternColorPicker::kRowCornerRadius, KMPatternColorPicker::kRowCornerRadius);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(kRowSide, kRowSide); }

private:
    // Not owned. The picker outlives the delegate, because its destructor deletes the view that
    // holds the table and with it the delegate.
    const KMPatternColorPicker* m_picker;
};

} // namespace

KMPatternColorPicker::KMPatternColorPicker() = default;

// The view is deleted here even when the panel has placed it in a window; if Qt destroyed it
// earlier, the QPointer is null and the delete does nothing.
KMPatternColorPicker::~KMPatternColorPicker()
{
    delete m_patternPickingView.data();
}

void KMPatternColorPicker::install()
{
    (void)kPatternPickerInstalledAtLaunch;
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    ColorPanel::addSetUp([](ColorPanel& panel) { panel.addPicker(std::make_unique<KMPatternColorPicker>()); });
}

QString KMPatternColorPicker::title() const { return patternLocalized("Patterns"); }

// ---- Building and recognising ---------------------------------------------------------------

const QList<QImage>& KMPatternColorPicker::patternImages()
{
    static const QList<QImage> images = [] {
        QList<QImage> list;
        // The resource number is the index plus 1: list position 0 is Pattern2 and position 22 is
        // Pattern24. A missing file still takes its place as a null image, since leaving it out
        // would shift each later pattern by one index.
        for (int number = kFirstPatternResourceNumber; number < kFirstPatternResourceNumber + kPatternCount; ++number) {
            const QString path = kytoMorvaneBundle().pathForResource(QStringLiteral("Pattern%1").arg(number), QStringLiteral("png"),
                                                                     QStringLiteral("Patterns"));
            QImage image(path);
            list.append(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        return list;
    }();
    return images;
}

// Uses the pattern's alpha as a mask; its own colours do not matter. With a green foreground and a
// blue background, a fully clear pixel comes out green, from A alone, and a fully opaque one blue,
// from B alone.
std::optional<Color> KMPatternColorPicker::patternColorAtIndex(int index, const Color& foreground, const Color& background)
{
    if (index == KMSolidColorPatternIndex)
        return foreground;
    if (index < 1 || index > kPatternCount)
        return std::nullopt;
    const QImage& pattern = patternImages()[index - 1];
    if (pattern.isNull())
        return std::nullopt;
    // A: the foreground where the pattern is clear (red survives the exclusive-or only there).
    QImage a = canvasOfSize(pattern.size());
    fillWith(a, Color::redColor(), QPainter::CompositionMode_Source);
    // On the opaque red ground, exclusive-or leaves alpha 1 − p for a pattern alpha p; the next
    // step replaces the red by the foreground within that alpha.
    drawOnto(a, pattern, QPainter::CompositionMode_Xor);
    fillWith(a, foreground, QPainter::CompositionMode_SourceIn);
    // B: the background where the pattern is opaque.
    QImage b = canvasOfSize(pattern.size());
    drawOnto(b, pattern, QPainter::CompositionMode_Source);
    fillWith(b, background, QPainter::CompositionMode_SourceIn);
    QImage c = canvasOfSize(pattern.size());
    drawOnto(c, a, QPainter::CompositionMode_Source);
    drawOnto(c, b, QPainter::CompositionMode_SourceOver);
    return Color::colorWithPatternImage(c);
}

// The index is found by trial: the first pixel gives one colour, the first pixel that differs
// gives the other, and the patterns are built with these until one resembles the given colour.
// That is at most 46 builds, and the lowest matching index wins.
int KMPatternColorPicker::indexOfPattern(const Color& color, std::optional<Color>* foreground, std::optional<Color>* background)
{
    // Writes both outputs on each return, so a caller never keeps values from before the call;
    // either pointer may be null.
    const auto answer = [&](int index, std::optional<Color> fg, std::optional<Color> bg) {
        if (foreground)
            *foreground = std::move(fg);
        if (background)
            *background = std::move(bg);
        return index;
    };
    if (color.colorSpace() != Color::ColorSpace::Pattern)
        return answer(KMSolidColorPatternIndex, color, std::nullopt);
    // This format fixes the byte order as red, green, blue, alpha on every platform, which
    // pixelColor relies on.
    const QImage bitmap = color.patternImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return answer(kNoPattern, std::nullopt, std::nullopt);
    // Pixel colours from the premultiplied bytes, in memory order.
    const auto pixelColor = [&bitmap](int x, int y) {
        const uchar* p = bitmap.constScanLine(y) + 4 * x;
        const qreal alpha = p[3] / 255.0;
        qreal rgb[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
        // Undoes the premultiplication: bytes 64, 0, 0, 128 give red 0.251 / 0.502 = 0.5 at alpha
        // 0.502. At alpha 0 there is nothing to divide by and the components stay as they are.
        if (alpha > 0)
            for (qreal& component : rgb)
                component /= alpha;
        return Color::colorWithCalibratedRed(rgb[0], rgb[1], rgb[2], alpha);
    };
    const Color t = pixelColor(0, 0);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const Color u = pixelColor(x, y);
            if (KAColor::isSimilarToColor(u, t))
                continue;
            // The first pixel can lie in a clear or an opaque part of the pattern, so both orders
            // are tried. With t white and u black, the first build takes white as foreground, the
            // second black.
            for (int i = 1; i <= kPatternCount; ++i) {
                if (const std::optional<Color> built = patternColorAtIndex(i, t, u); built && KAColor::isSimilarToColor(*built, color))
                    return answer(i, t, u);
                if (const std::optional<Color> built = patternColorAtIndex(i, u, t); built && KAColor::isSimilarToColor(*built, color))
                    return answer(i, u, t);
            }
            return answer(kNoPattern, std::nullopt, std::nullopt);
        }
    }
    // A uniform pattern is a plain colour.
    return answer(KMSolidColorPatternIndex, t, std::nullopt);
}

// ---- The view -------------------------------------------------------------------------------

void KMPatternColorPicker::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KMPatternColorPicker"));
    m_patternTableView = new QListWidget(view);
    m_patternTableView->setItemDelegate(new PatternRowDelegate(this, m_patternTableView));
    m_patternTableView->setFixedWidth(kRowSide + 2 * m_patternTableView->frameWidth() + 16);
    m_patternTableView->setSpacing(0);
    m_patternTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The items are empty: the delegate draws a row from its number alone, and row n stands for
    // pattern index n.
    for (int row = 0; row < kRowCount; ++row)
        m_patternTableView->addItem(new QListWidgetItem);
    const auto slider = [view] {
        auto* s = new QSlider(Qt::Horizontal, view);
        s->setRange(0, kSliderSteps);
        return s;
    };
    m_colorPickerWheel1 = new KMColorPickerWheelView(view);
    m_colorPickerWheel2 = new KMColorPickerWheelView(view);
    for (KMColorPickerWheelView* wheel : {m_colorPickerWheel1.data(), m_colorPickerWheel2.data()}) {
        wheel->setFixedSize(kWheelSide, kWheelSide);
        wheel->setControllingPicker(this);
    }
    m_colorPickerWheel1->setToolTip(patternLocalized("Foreground"));
    m_colorPickerWheel2->setToolTip(patternLocalized("Background"));
    m_colorScaleSlider1 = slider();
    m_colorScaleSlider2 = slider();
    m_alphaSlider1 = slider();
    m_alphaSlider2 = slider();
    m_swapColorsButton = new QPushButton(QStringLiteral("⇅"), view);
    m_swapColorsButton->setToolTip(patternLocalized("Swap Colors"));

    auto* layout = new QGridLayout(view);
    layout->addWidget(m_patternTableView, 0, 0, 7, 1);
    layout->addWidget(m_colorPickerWheel1, 0, 1, Qt::AlignHCenter);
    layout->addWidget(m_colorScaleSlider1, 1, 1);
    layout->addWidget(m_alphaSlider1, 2, 1);
    layout->addWidget(m_swapColorsButton, 3, 1, Qt::AlignHCenter);
    layout->addWidget(m_colorPickerWheel2, 4, 1, Qt::AlignHCenter);
    layout->addWidget(m_colorScaleSlider2, 5, 1);
    layout->addWidget(m_alphaSlider2, 6, 1);
    m_patternPickingView = view;

    // Wraps an action so that it does not run for changes made while m_showing is set. The swap
    // button needs no wrapper, since showing a colour never clicks it.
    const auto unlessShowing = [this](auto action) {
        return [this, action] {
            if (!m_showing)
                (this->*action)();
        };
    };
    connect(m_colorScaleSlider1, &QSlider::valueChanged, this, unlessShowing(&KMPatternColorPicker::brightnessSlider1));
    connect(m_colorScaleSlider2, &QSlider::valueChanged, this, unlessShowing(&KMPatternColorPicker::brightnessSlider2));
    connect(m_alphaSlider1, &QSlider::valueChanged, this, unlessShowing(&KMPatternColorPicker::alphaSlider1));
    connect(m_alphaSlider2, &QSlider::valueChanged, this, unlessShowing(&KMPatternColorPicker::alphaSlider2));
    connect(m_swapColorsButton, &QPushButton::clicked, this, [this] { swapColorsButtonAction(); });
    connect(m_patternTableView, &QListWidget::itemSelectionChanged, this, unlessShowing(&KMPatternColorPicker::tableViewSelectionDidChange));

    m_selectedPatternIndex = KMSolidColorPatternIndex;
    showForegroundColor(Color::whiteColor());
    showBackgroundColor(Color::blackColor());
}

// The view is built on the first request, and again if it was destroyed meanwhile, since the
// QPointer is then null. Selecting the row each time brings the table in line with the index.
QWidget* KMPatternColorPicker::provideNewView(bool)
{
    if (!m_patternPickingView)
        loadView();
    selectPatternIndexRow();
    return m_patternPickingView;
}

// ---- Colours --------------------------------------------------------------------------------

Color KMPatternColorPicker::foregroundColor() const
{
    const Color colour = m_colorPickerWheel1 ? m_colorPickerWheel1->color() : Color::whiteColor();
    // A slider at 500 of 1000 gives alpha 0.5; at its upper end the wheel's colour is returned
    // unchanged. Without a view the alpha counts as 1.
    const qreal alpha = m_alphaSlider1 ? qreal(m_alphaSlider1->value()) / kSliderSteps : 1;
    return alpha < 1 ? colour.colorWithAlphaComponent(alpha) : colour;
}

Color KMPatternColorPicker::backgroundColor() const
{
    const Color colour = m_colorPickerWheel2 ? m_colorPickerWheel2->color() : Color::blackColor();
    const qreal alpha = m_alphaSlider2 ? qreal(m_alphaSlider2->value()) / kSliderSteps : 1;
    return alpha < 1 ? colour.colorWithAlphaComponent(alpha) : colour;
}

std::optional<Color> KMPatternColorPicker::resultingPatternColorAtIndex(int index) const
{
    return patternColorAtIndex(index, foregroundColor(), backgroundColor());
}

void KMPatternColorPicker::showColor(const std::optional<Color>& color, KMColorPickerWheelView* wheel, QSlider* brightness, QSlider* alpha)
{
    if (!color || !wheel)
        return;
    const Color::ColorSpace space = color->colorSpace();
    const std::optional<Color> rgb = space == Color::ColorSpace::CalibratedRGB || space == Color::ColorSpace::DeviceRGB
        ? color
        : color->colorUsingColorSpace(Color::ColorSpace::DeviceRGB);
    if (!rgb)
        return;
    // Setting a slider emits valueChanged at once, and without the flag that would send a
    // half-shown colour to the panel. The rollback restores the earlier value on leaving.
    const QScopedValueRollback<bool> showing(m_showing, true);
    // Rounded to the nearest step: 128 / 255 is 501.96 steps and gives 502, where cutting off
    // would give 501.
    brightness->setValue(int(std::lround(rgb->toQColor().valueF() * kSliderSteps)));
    alpha->setValue(int(std::lround(rgb->alphaComponent() * kSliderSteps)));
    wheel->setColor(*rgb);
}

void KMPatternColorPicker::showForegroundColor(const std::optional<Color>& color)
{
    showColor(color, m_colorPickerWheel1, m_colorScaleSlider1, m_alphaSlider1);
}

void KMPatternColorPicker::showBackgroundColor(const std::optional<Color>& color)
{
    showColor(color, m_colorPickerWheel2, m_colorScaleSlider2, m_alphaSlider2);
}

void KMPatternColorPicker::setColor(const Color& color)
{
    // The panel tells every colour back, also the one this picker just gave it.
    if (m_currentlyTellingColorPanelToSetColor)
        return;
    std::optional<Color> foreground, background;
    // An unrecognised pattern gives −1 and no colours, so the wheels keep theirs and the row
    // selection is cleared. A plain colour says nothing about the background, so the second wheel
    // keeps its colour for the next pattern.
    m_selectedPatternIndex = indexOfPattern(color, &foreground, &background);
    showForegroundColor(foreground);
    if (m_selectedPatternIndex != KMSolidColorPatternIndex)
        showBackgroundColor(background);
    selectPatternIndexRow();
    redisplayTable();
}

void KMPatternColorPicker::selectPatternIndexRow()
{
    if (!m_patternTableView)
        return;
    // Keeps the selection change made here from coming back through tableViewSelectionDidChange as
    // if the user had chosen the row.
    const QScopedValueRollback<bool> showing(m_showing, true);
    if (m_selectedPatternIndex < 0 || m_selectedPatternIndex >= kRowCount) {
        m_patternTableView->clearSelection();
        m_patternTableView->scrollToItem(m_patternTableView->item(0));
        return;
    }
    QListWidgetItem* row = m_patternTableView->item(m_selectedPatternIndex);
    m_patternTableView->setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
    m_patternTableView->scrollToItem(row);
}

void KMPatternColorPicker::redisplayTable()
{
    // An item view paints its rows on the viewport, so that widget is the one to update.
    if (m_patternTableView)
        m_patternTableView->viewport()->update();
}

void KMPatternColorPicker::sendPatternColorToColorPanel()
{
    const std::optional<Color> colour = resultingPatternColorAtIndex(m_selectedPatternIndex);
    if (!colour)
        return;
    // Reading the sent colour back through setColor could lose the row: with white on both wheels,
    // row 5 makes a uniform tile, which indexOfPattern would call index 0.
    const QScopedValueRollback<bool> telling(m_currentlyTellingColorPanelToSetColor, true);
    ++m_colorsSent;
    ColorPanel::sharedColorPanel().takeColorFromPicker(*colour);
}

// ---- Actions --------------------------------------------------------------------------------

void KMPatternColorPicker::brightnessSlider1()
{
    // The wheel gets its new brightness before the colour is sent, because foregroundColor reads
    // the colour from the wheel.
    m_colorPickerWheel1->setBrightness(float(m_colorScaleSlider1->value()) / kSliderSteps);
    takeColorFromColorPickerWheelView(m_colorPickerWheel1);
}

void KMPatternColorPicker::brightnessSlider2()
{
    m_colorPickerWheel2->setBrightness(float(m_colorScaleSlider2->value()) / kSliderSteps);
    takeColorFromColorPickerWheelView(m_colorPickerWheel2);
}

void KMPatternColorPicker::alphaSlider1()
{
    // Nothing has to be set on the wheel: foregroundColor takes the alpha straight from the
    // slider.
    takeColorFromColorPickerWheelView(m_colorPickerWheel1);
}

void KMPatternColorPicker::alphaSlider2()
{
    takeColorFromColorPickerWheelView(m_colorPickerWheel2);
}

// The wheel passed in is ignored; both colours are read afresh, as a pattern mixes the two.
void KMPatternColorPicker::takeColorFromColorPickerWheelView(KMColorPickerWheelView*)
{
    if (!isViewLoaded())
        return;
    redisplayTable();
    sendPatternColorToColorPanel();
}

void KMPatternColorPicker::swapColorsButtonAction()
{
    // Both are read before either is shown, since showing the first overwrites the controls the
    // other is read from. The controls are silent meanwhile, so the swap reaches the panel as one
    // colour.
    const Color foreground = foregroundColor();
    const Color background = backgroundColor();
    showForegroundColor(background);
    showBackgroundColor(foreground);
    redisplayTable();
    sendPatternColorToColorPanel();
}

void KMPatternColorPicker::tableViewSelectionDidChange()
{
    const QList<QListWidgetItem*> selected = m_patternTableView->selectedItems();
    m_selectedPatternIndex = selected.isEmpty() ? kNoPattern : m_patternTableView->row(selected.first());
    sendPatternColorToColorPanel();
}
