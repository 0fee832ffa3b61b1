#include "window/KMZoomControl.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/ZoomScrollView.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {
// The factors always offered, as ratios (1.0 = 100 %).
constexpr double kZoomFactors[] = {0.25, 0.5, 1, 2, 4, 8};
// Two zooms this close are one item.
constexpr double kSameZoom = 1e-6;
// A percentage this close to a whole number shows without decimals.
constexpr double kWholePercentTolerance = 1.0 / 64;
// The item data of "Fit in Window": no zoom factor.
constexpr double kFitItem = -1;
} // namespace

KMZoomControl::KMZoomControl(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ZoomControl"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QComboBox::activated, this, [this](int index) { itemChosen(index); });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { typedZoomEntered(); });
    buildItemsWithExtraZoom(1.0);
}

QString KMZoomControl::stringForZoom(double zoom)
{
    const double percent = zoom * 100;
    if (std::abs(percent - std::round(percent)) < kWholePercentTolerance)
        return KMLocalizedString(QStringLiteral("%1%")).arg(std::round(percent), 0, 'f', 0);
    return KMLocalizedString(QStringLiteral("%1%")).arg(percent, 0, 'f', 1);
}

std::optional<double> KMZoomControl::zoomForString(const QString& text)
{
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || !(percent > 0))
        return std::nullopt;
    return percent / 100;
}

void KMZoomControl::setDelegate(ZoomScrollView* scrollView)
{
    m_delegate = scrollView;
    updateZoomValue();
}

void KMZoomControl::updateZoomValue()
{
    const double zoom = m_delegate ? m_delegate->currentZoom() : 1.0;
    m_updating = true;
    const int index = buildItemsWithExtraZoom(zoom);
    setCurrentIndex(index);
    // Kept items keep the index, so a title typed over it is put back here.
    if (index >= 0 && currentText() != itemText(index))
        setEditText(itemText(index));
    m_updating = false;
}

int KMZoomControl::buildItemsWithExtraZoom(double zoom)
{
    QList<double> zooms(std::begin(kZoomFactors), std::end(kZoomFactors));
    if (zoom > 0)
        zooms.append(zoom);
    std::sort(zooms.begin(), zooms.end());
    zooms.erase(std::unique(zooms.begin(), zooms.end(), [](double a, double b) { return std::abs(a - b) < kSameZoom; }),
                zooms.end());
    int found = -1;
    for (qsizetype i = 0; i < zooms.size() && found < 0; ++i)
        if (std::abs(zooms[i] - zoom) < kSameZoom)
            found = int(i);
    const bool fitting = m_delegate && m_delegate->fitInWindow();
    // The same items again are left as they are: refilling a list sized to its contents measures
    // every item anew.
    if (m_builtItems && m_builtItems->zooms == zooms && m_builtItems->fitting == fitting)
        return found;
    m_builtItems = BuiltItems{zooms, fitting};
    const QSignalBlocker quiet(this);
    clear();
    for (double value : zooms)
        addItem(stringForZoom(value), value);
    insertSeparator(count());
    addItem(fitting ? QStringLiteral("\u2713 ") + KMLocalizedString(QStringLiteral("Fit in Window"))
                    : KMLocalizedString(QStringLiteral("Fit in Window")),
            kFitItem);
    return found;
}

void KMZoomControl::itemChosen(int index)
{
    if (m_updating || !m_delegate || index < 0)
        return;
    const double value = itemData(index).toDouble();
    if (value == kFitItem) {
        m_delegate->toggleFitInWindow();
    } else {
        m_delegate->setFitInWindow(false);
        m_delegate->setZoom(value);
    }
    updateZoomValue();
}

void KMZoomControl::typedZoomEntered()
{
    if (!m_delegate)
        return;
    // A title that is no zoom puts the current zoom back.
    if (const std::optional<double> zoom = zoomForString(currentText()))
        m_delegate->setZoom(*zoom);
    updateZoomValue();
    if (GraphicView* view = m_delegate->graphicView())
        view->setFocus();
}
