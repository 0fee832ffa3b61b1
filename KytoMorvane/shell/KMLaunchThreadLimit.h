#pragma once
// Keeps Qt's shared thread pool to one thread from the launch until a first window has painted.
// The raster engine hands each large translucent fill of that paint (the paper's shadow, the
// style's scroll bars and frames) to the pool in pieces and waits for them: starting a thread for
// every processor and waking them piece by piece took about a third of the processor time before
// the first window appeared, far more than the filling. The pool gets its usual size back once
// that paint is done, for the caches' work and later paints.
#include <QObject>

#include <chrono>

class KMLaunchThreadLimit : public QObject {
    Q_OBJECT
public:
    KMLaunchThreadLimit();
    ~KMLaunchThreadLimit() override;

    // True until the pool has its usual size again.
    bool isLimiting() const { return m_limiting; }

    // However long the first paint takes to come, the pool is whole again after this.
    static constexpr std::chrono::milliseconds kLongestLimit{3000};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();

    int m_usualThreadCount = 0;
    bool m_limiting = false;
};
