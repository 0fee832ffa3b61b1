#include "shell/KMLaunchThreadLimit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

KMLaunchThreadLimit::KMLaunchThreadLimit()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    m_usualThreadCount = pool->maxThreadCount();
    if (m_usualThreadCount <= 1 || !QCoreApplication::instance())
        return;
    pool->setMaxThreadCount(1);
    m_limiting = true;
    QCoreApplication::instance()->installEventFilter(this);
    // A launch that shows no window (scripted work, a display that never exposes one) still gets
    // the whole pool back soon.
    QTimer::singleShot(kLongestLimit, this, &KMLaunchThreadLimit::restore);
}

KMLaunchThreadLimit::~KMLaunchThreadLimit()
{
    restore();
}

bool KMLaunchThreadLimit::eventFilter(QObject* watched, QEvent* event)
{
    // UpdateRequest is the event in which a top-level window paints its backing store; the pool
    // is given back once that event has been handled, whichever window it was (a document window,
    // the template picker or an alert).
    if (event->type() == QEvent::UpdateRequest) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && widget->isVisible()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &KMLaunchThreadLimit::restore, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KMLaunchThreadLimit::restore()
{
    if (!m_limiting)
        return;
    m_limiting = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    QThreadPool::globalInstance()->setMaxThreadCount(m_usualThreadCount);
}
