#include "window/KMZoomControl.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/ZoomScrollView.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
// The factors always offered, as ratios (1.0 = 100 %).
constexpr double kZoomFactors[] = {0.25, 0.5, 1, 2, 4, 8};
// Two zooms this close are one item.
constexpr double kSameZoom = 1e-6;
// A percentage this close to a whole number shows without decimals.
constexpr double kWholePercentTolerance = 1.0 / 64;
// The item data of "Fit in Window" and of the custom-zoom item: no zoom factor.
constexpr double kFitItem = -1;
constexpr double kCustomItem = -2;
const QString kCustomZoomsKey = QStringLiteral("CustomZooms");
constexpr qsizetype kMaxRecentZooms = 3;

bool sameZoom(double a, double b) { return std::abs(a - b) < kSameZoom; }
} // namespace

KMZoomControl::KMZoomControl(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ZoomControl"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::ClickFocus);
    lineEdit()->installEventFilter(this);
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

QList<double> KMZoomControl::recentZooms()
{
    QList<double> zooms;
    for (const QVariant& value : KFPreferenceWrapper::sharedPreferenceWrapper().arrayForKey(kCustomZoomsKey)) {
        bool ok = false;
        const double zoom = value.toDouble(&ok);
        // Hand-edited defaults may hold anything: only zooms the canvas can show are offered.
        if (ok && std::isfinite(zoom) && zoom > 0)
            zooms.append(std::clamp(zoom, GraphicView::KMMinZoom, GraphicView::KMMaxZoom));
    }
    return zooms;
}

void KMZoomControl::recentZoom(double zoom, bool add)
{
    if (!std::isfinite(zoom) || !(zoom > 0))
        return;
    QList<double> zooms = recentZooms();
    const auto found = std::find_if(zooms.begin(), zooms.end(), [zoom](double z) { return sameZoom(z, zoom); });
    if ((found == zooms.end() && !add) || (!zooms.isEmpty() && sameZoom(zooms.last(), zoom)))
        return;
    if (found != zooms.end())
        zooms.erase(found);
    zooms.append(zoom);
    while (zooms.size() > kMaxRecentZooms)
        zooms.removeFirst();
    QVariantList stored;
    for (double z : zooms)
        stored.append(z);
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    preferences.setObject(stored, kCustomZoomsKey);
    preferences.autoSynchronize();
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

QStringList KMZoomControl::itemTitles() const
{
    QStringList titles;
    for (int i = 0; i < count(); ++i)
        titles.append(itemText(i));
    return titles;
}

int KMZoomControl::buildItemsWithExtraZoom(double zoom)
{
    QList<double> zooms(std::begin(kZoomFactors), std::end(kZoomFactors));
    if (zoom > 0)
        zooms.append(zoom);
    zooms.append(recentZooms());
    std::sort(zooms.begin(), zooms.end());
    zooms.erase(std::unique(zooms.begin(), zooms.end(), sameZoom), zooms.end());
    int found = -1;
    for (qsizetype i = 0; i < zooms.size() && found < 0; ++i)
        if (sameZoom(zooms[i], zoom))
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
    addItem(KMLocalizedString(QStringLiteral("Custom\u2026")), kCustomItem);
    insertSeparator(count());
    addItem(fitting ? QStringLiteral("\u2713 ") + KMLocalizedString(QStringLiteral("Fit in Window"))
                    : KMLocalizedString(QStringLiteral("Fit in Window")),
            kFitItem);
    return found;
}

void KMZoomControl::showPopup()
{
    // The list opens around the zoom shown now, with the fit item's mark as the mode is.
    updateZoomValue();
    QComboBox::showPopup();
}

void KMZoomControl::itemChosen(int index)
{
    if (m_updating || !m_delegate || index < 0)
        return;
    const double value = itemData(index).toDouble();
    if (value == kCustomItem) {
        updateZoomValue();
        beginTypedZoom();
        return;
    }
    if (value == kFitItem) {
        m_delegate->toggleFitInWindow();
    } else if (value > 0) {
        m_delegate->setFitInWindow(false);
        m_delegate->setZoom(value);
        recentZoom(value, false);
    }
    updateZoomValue();
}

void KMZoomControl::beginTypedZoom()
{
    QLineEdit* field = lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    const QString text = field->text();
    // Everything but the percent sign, so that typing replaces the number.
    if (text.endsWith(QLatin1Char('%')))
        field->setSelection(0, int(text.size()) - 1);
    else
        field->selectAll();
}

void KMZoomControl::cancelEditing()
{
    updateZoomValue();
    if (m_delegate)
        if (GraphicView* view = m_delegate->graphicView())
            view->setFocus();
}

void KMZoomControl::typedZoomEntered()
{
    if (!m_delegate)
        return;
    // A title that is no zoom puts the current zoom back and is not remembered; a zoom beyond the
    // limits is remembered as the zoom it gave.
    if (const std::optional<double> zoom = zoomForString(currentText())) {
        const double clamped = std::clamp(*zoom, GraphicView::KMMinZoom, GraphicView::KMMaxZoom);
        m_delegate->setZoom(clamped);
        recentZoom(clamped, true);
    }
    m_builtItems.reset(); // the recent zooms may have changed
    updateZoomValue();
    if (GraphicView* view = m_delegate->graphicView())
        view->setFocus();
}

bool KMZoomControl::modifiedClick(Qt::KeyboardModifiers modifiers)
{
    // Option is the Alt key and Command the Ctrl key here.
    if (modifiers & Qt::AltModifier) {
        beginTypedZoom();
        return true;
    }
    if (modifiers & Qt::ControlModifier) {
        if (m_previousZoom)
            m_previousZoom();
        return true;
    }
    return false;
}

void KMZoomControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && modifiedClick(event->modifiers())) {
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

bool KMZoomControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton && press->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return modifiedClick(press->modifiers());
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelEditing();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
