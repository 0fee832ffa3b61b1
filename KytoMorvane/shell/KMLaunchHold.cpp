#include "shell/KMLaunchHold.h"

#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

KMLaunchHold::KMLaunchHold(UserDefaults* defaults)
{
    if (!QCoreApplication::instance())
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    m_usualThreadCount = pool->maxThreadCount();
    if (m_usualThreadCount > 1) {
        pool->setMaxThreadCount(1);
        m_limitingPool = true;
    }
    if (defaults) {
        defaults->holdAutomaticWrites();
        m_defaults = defaults;
    }
    if (!m_limitingPool && !m_defaults)
        return;
    m_holding = true;
    QCoreApplication::instance()->installEventFilter(this);
    // A launch that shows no window (scripted work, a display that never exposes one) still gets
    // the whole pool and its defaults' writes back soon.
    QTimer::singleShot(kLongestHold, this, &KMLaunchHold::release);
}

KMLaunchHold::~KMLaunchHold()
{
    release();
}

bool KMLaunchHold::eventFilter(QObject* watched, QEvent* event)
{
    // UpdateRequest is the event in which a top-level window paints its backing store; all is
    // given back once that event has been handled, whichever window it was (a document window,
    // the template picker or an alert).
    if (event->type() == QEvent::UpdateRequest) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && widget->isVisible()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &KMLaunchHold::release, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KMLaunchHold::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_limitingPool)
        QThreadPool::globalInstance()->setMaxThreadCount(m_usualThreadCount);
    if (m_defaults)
        m_defaults->releaseAutomaticWrites();
}
