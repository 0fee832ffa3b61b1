#pragma once
// The progress panel of long imports: shown only once an import has run for more than 0.75 s,
// and redrawn at most every 0.05 s (and when the work completes) however often progress is
// reported. One per process.
#include <QString>

#include <functional>
#include <memory>

class KMImportStatus {
public:
    static constexpr double kShowDelay = 0.75;      // seconds before the panel appears
    static constexpr double kRedrawInterval = 0.05; // seconds between redraws

    // What shows the panel: a Qt progress dialog unless replaced (tests record instead).
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual void setTitle(const QString& title) = 0;
        // Centred and brought to the front with the message and the bar; total 0 means an
        // indeterminate bar.
        virtual void show(const QString& message, double work, double total) = 0;
        virtual void setMessage(const QString& message) = 0;
        virtual void setProgress(double work, double total) = 0;
        virtual void hide() = 0;
    };
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    static KMImportStatus& sharedStatus();

    void setPresenter(std::unique_ptr<Presenter> presenter);
    void setClock(Clock clock);

    void beginOpeningFilename(const QString& path);
    void setMessage(const QString& message);
    void setTotalWork(double total);
    void setWork(double work);
    void incrementWork();
    void resetWork();
    void done();

    bool displayed() const { return m_displayed; }
    double work() const { return m_work; }

private:
    KMImportStatus();
    void update();

    std::unique_ptr<Presenter> m_presenter;
    Clock m_clock;
    bool m_displayed = false;
    double m_beginTime = 0;
    double m_lastUpdateTime = 0;
    QString m_message;
    double m_work = 0;
    double m_total = 0;
    // What the panel shows now.
    QString m_shownMessage;
    double m_shownWork = 0;
};
