/*
 * Turns a stream of progress reports into few screen updates. The progress setters store their
 * value and call update(), which alone decides when to show the panel and whether a redraw is due,
 * by comparing the current state with what was last shown. beginOpeningFilename must precede an
 * import's reports, because the show delay is measured from it, and done() takes the panel down.
 */
#include "document/KMImportStatus.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>

#include <algorithm>

namespace KMImportStatusDetail {

// The bar's resolution: work is shown in thousandths of the total.
constexpr int kBarSteps = 1000;

// Builds the dialog on the first show, so a short import never creates a widget; until then only
// the title is kept.
class ProgressDialogPresenter : public KMImportStatus::Presenter {
public:
    void setTitle(const QString& title) override { m_title = title; }
    void show(const QString& message, double work, double total) override
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>();
            m_dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
            m_dialog->setCancelButton(nullptr);
            // With both off, the dialog stays up at a full bar until hide() is called.
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            // update() has already waited, so Qt's own delay before showing is turned off.
            m_dialog->setMinimumDuration(0);
        }
        m_dialog->setWindowTitle(m_title);
        setMessage(message);
        setProgress(work, total);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_dialog->move(screen->availableGeometry().center() - m_dialog->rect().center());
        m_dialog->show();
        m_dialog->raise();
    }
    void setMessage(const QString& message) override
    {
        if (m_dialog)
            m_dialog->setLabelText(message);
    }
    void setProgress(double work, double total) override
    {
        if (!m_dialog)
            return;
        if (total <= 0) {
            m_dialog->setRange(0, 0);
            return;
        }
        m_dialog->setRange(0, kBarSteps);
        // Work 30 of 120 gives step 250; work beyond the total stays at 1000.
        m_dialog->setValue(int(std::clamp(work / total, 0.0, 1.0) * kBarSteps));
    }
    void hide() override
    {
        if (m_dialog)
            m_dialog->hide();
    }

private:
    QString m_title;
    std::unique_ptr<QProgressDialog> m_dialog;
};

KMImportStatus::Clock monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return double(timer->nsecsElapsed()) / 1e9; };
}

} // namespace KMImportStatusDetail

KMImportStatus::KMImportStatus()
    : m_presenter(std::make_unique<KMImportStatusDetail::ProgressDialogPresenter>()), m_clock(KMImportStatusDetail::monotonicClock())
{
}

KMImportStatus& KMImportStatus::sharedStatus()
{
    static KMImportStatus status;
    return status;
}

// Clearing m_displayed makes the next due update() run a full show() on the new presenter. The
// title is only sent by beginOpeningFilename, so install a presenter before that.
void KMImportStatus::setPresenter(std::unique_ptr<Presenter> presenter)
{
    if (m_presenter && m_displayed)
        m_presenter->hide();
    m_displayed = false;
    m_presenter = presenter ? std::move(presenter) : std::make_unique<KMImportStatusDetail::ProgressDialogPresenter>();
}

void KMImportStatus::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : KMImportStatusDetail::monotonicClock();
}

void KMImportStatus::beginOpeningFilename(const QString& path)
{
    m_beginTime = m_clock();
    m_presenter->setTitle(QFileInfo(path).fileName());
}

void KMImportStatus::setMessage(const QString& message)
{
    m_message = message;
    update();
}

void KMImportStatus::setTotalWork(double total)
{
    m_total = std::max(total, 0.0);
    m_work = 0;
    // Sent directly because update() compares only the work: a new total with unchanged work would
    // not be drawn.
    if (m_displayed)
        m_presenter->setProgress(m_work, m_total);
    m_shownWork = m_work;
    update();
}

void KMImportStatus::setWork(double work)
{
    m_work = work;
    update();
}

void KMImportStatus::incrementWork()
{
    m_work += 1;
    update();
}

void KMImportStatus::resetWork()
{
    m_work = 0;
    update();
}

void KMImportStatus::done()
{
    m_presenter->hide();
    m_displayed = false;
}

void KMImportStatus::update()
{
    const double now = m_clock();
    if (!m_displayed) {
        // Begun at 10.0, a report at 10.75 is still held back and one at 10.8 shows the panel with
        // the latest stored values.
        if (now - m_beginTime <= kShowDelay)
            return;
        m_presenter->show(m_message, m_work, m_total);
        m_shownMessage = m_message;
        m_shownWork = m_work;
        m_displayed = true;
        m_lastUpdateTime = now;
        return;
    }
    // An indeterminate bar has no maximum to reach.
    const bool complete = m_total > 0 && m_work >= m_total;
    // Completion skips the interval, as no later report may come to draw the full bar.
    if (!complete && now - m_lastUpdateTime <= kRedrawInterval)
        return;
    if (m_message != m_shownMessage) {
        m_presenter->setMessage(m_message);
        m_shownMessage = m_message;
    }
    if (m_work != m_shownWork) {
        m_presenter->setProgress(m_work, m_total);
        m_shownWork = m_work;
    }
    m_lastUpdateTime = now;
}
