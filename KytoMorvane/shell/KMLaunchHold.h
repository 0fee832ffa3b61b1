#pragma once
// Holds back, from the launch until a first window has painted, work that would slow that paint
// and that the first frame does not need:
// - Qt's shared thread pool keeps one thread. The raster engine hands each large translucent
//   fill of that paint (the paper's shadow, the style's scroll bars and frames) to the pool in
//   pieces and waits for them: starting a thread for every processor and waking them piece by
//   piece took about a third of the processor time before the first window appeared, far more
//   than the filling.
// - The user's defaults are written after it: a write (the launch's migration of the defaults
//   among others) flushes the file and its folder to disk, which on a busy disk took longer than
//   the whole launch.
// Both are given back once that paint is done, or after kLongestHold when no window paints.
#include <QObject>

#include <chrono>

class UserDefaults;

class KMLaunchHold : public QObject {
    Q_OBJECT
public:
    // defaults may be null: only the thread pool is held then.
    explicit KMLaunchHold(UserDefaults* defaults);
    ~KMLaunchHold() override;

    // True until the pool and the defaults are given back.
    bool isHolding() const { return m_holding; }

    // However long the first paint takes to come, everything is given back after this.
    static constexpr std::chrono::milliseconds kLongestHold{3000};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    UserDefaults* m_defaults = nullptr;
    int m_usualThreadCount = 0;
    bool m_limitingPool = false;
    bool m_holding = false;
};
