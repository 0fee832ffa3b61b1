/*
 * Stacks the views of several inspectors in one tool window, each under a checkable header that
 * folds it away. setInspectors builds the sections; header clicks and outside callers both go
 * through setExpanded, which has placeView fetch a pane's view the first time it opens. m_shown
 * records what was asked for and m_steppedAside a hide caused by the application going inactive,
 * so that activation restores only the latter. While mouse movements are accepted, trackMouse puts
 * an event filter on the widgets, and eventFilter passes button-free movements to mouseMoved.
 */
#include "KytoInspector/KIInspectorWindow.h"

#include "KytoInspector/KIInspector.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kSectionSpacing = 2;  // pixels between sections
constexpr int kMinimumWidth = 240;  // pixels: the narrowest pane layouts fit

} // namespace

KIInspectorWindow::KIInspectorWindow(const QString& title) : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(title);
    setObjectName(title);
    setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(kSectionSpacing);
    // The sections have a layout of their own, so rebuilt ones stay above the empty label and the
    // stretch that takes up spare height.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(kSectionSpacing);
    layout->addLayout(m_sections);
    m_emptyLabel = new QLabel(tr("No Inspector"), this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setEnabled(false);
    layout->addWidget(m_emptyLabel);
    layout->addStretch(1);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, &KIInspectorWindow::applicationStateChanged);
}

KIInspectorWindow::~KIInspectorWindow()
{
    // The panes' views belong to their panes, which outlive the window's use of them.
    for (PaneSection& pane : m_panes) {
        // Qt deletes child widgets with their parent, so the view is detached first, but only if
        // it still sits in this window: it may have moved elsewhere.
        auto* concrete = dynamic_cast<KIConcreteInspector*>(pane.inspector);
        if (pane.viewPlaced && concrete)
            if (QWidget* view = concrete->inspectorView(); view && view->parentWidget() == pane.content)
                view->setParent(nullptr);
    }
}

KBReplaceableMethod<void(KIInspectorWindow*, const QMouseEvent&)>& KIInspectorWindow::mouseMoved()
{
    static KBReplaceableMethod<void(KIInspectorWindow*, const QMouseEvent&)> method(
        [](KIInspectorWindow*, const QMouseEvent&) {});
    return method;
}

void KIInspectorWindow::setInspectors(const QList<KIInspector*>& inspectors)
{
    // Remembered by identifier because the sections are destroyed below; a pane found in both
    // lists comes back open.
    const QStringList expanded = expandedIdentifiers();
    for (PaneSection& pane : m_panes) {
        auto* concrete = dynamic_cast<KIConcreteInspector*>(pane.inspector);
        if (pane.viewPlaced && concrete)
            if (QWidget* view = concrete->inspectorView(); view && view->parentWidget() == pane.content)
                view->setParent(nullptr);
        delete pane.header;
        delete pane.content;
    }
    m_panes.clear();
    for (KIInspector* inspector : inspectors) {
        PaneSection pane;
        pane.inspector = inspector;
        pane.identifier = inspector->identifier();
        pane.header = new QToolButton(this);
        pane.header->setText(inspector->displayName());
        pane.header->setCheckable(true);
        pane.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        pane.header->setArrowType(Qt::RightArrow);
        pane.header->setAutoRaise(true);
        pane.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pane.content = new QWidget(this);
        auto* contentLayout = new QVBoxLayout(pane.content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        pane.content->hide();
        m_sections->addWidget(pane.header);
        m_sections->addWidget(pane.content);
        // The lambda keeps the identifier, not a pointer: pane is a local copy, and m_panes may
        // move its elements as it grows.
        const QString identifier = pane.identifier;
        connect(pane.header, &QToolButton::toggled, this, [this, identifier](bool on) {
            setExpanded(identifier, on);
            emit expansionChanged(identifier, on);
        });
        m_panes.append(pane);
        trackMouse(pane.header);
    }
    m_emptyLabel->setVisible(m_panes.isEmpty());
    for (const QString& identifier : expanded)
        setExpanded(identifier, true);
}

// The pointer reaches into m_panes, so it holds only until that list changes. Of equal identifiers
// the first is found.
KIInspectorWindow::PaneSection* KIInspectorWindow::section(const QString& identifier)
{
    for (PaneSection& pane : m_panes)
        if (pane.identifier == identifier)
            return &pane;
    return nullptr;
}

const KIInspectorWindow::PaneSection* KIInspectorWindow::section(const QString& identifier) const
{
    return const_cast<KIInspectorWindow*>(this)->section(identifier);
}

// Puts the pane's view into its container once. A pane that is no KIConcreteInspector, or has no
// view yet, stays unplaced and is asked again at the next opening.
void KIInspectorWindow::placeView(PaneSection& pane)
{
    if (pane.viewPlaced)
        return;
    auto* concrete = dynamic_cast<KIConcreteInspector*>(pane.inspector);
    QWidget* view = concrete ? concrete->inspectorView() : nullptr;
    if (!view)
        return;
    pane.viewPlaced = true;
    pane.content->layout()->addWidget(view);
    view->show();
    trackMouse(view);
}

void KIInspectorWindow::setExpanded(const QString& identifier, bool expanded)
{
    PaneSection* pane = section(identifier);
    if (!pane)
        return;
    // The guard puts back the previous value rather than false, so a nested call does not clear
    // the flag while the outer one is still running.
    const bool outer = std::exchange(m_settingExpansion, true);
    const auto restore = qScopeGuard([this, outer] { m_settingExpansion = outer; });
    if (expanded)
        placeView(*pane);
    pane->content->setVisible(expanded);
    pane->header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // After a click the header already agrees. For a call from code it is brought in line with its
    // signals blocked; otherwise toggled would run this again and emit expansionChanged as if the
    // user had clicked.
    if (pane->header->isChecked() != expanded) {
        const QSignalBlocker quiet(pane->header);
        pane->header->setChecked(expanded);
    }
    // A shown window fits itself to its open panes; a hidden one keeps the frame it is given.
    if (isVisible())
        adjustSize();
}

bool KIInspectorWindow::isExpanded(const QString& identifier) const
{
    // The header's check state is the record, so an open section counts as expanded even if its
    // pane gave no view.
    const PaneSection* pane = section(identifier);
    return pane && pane->header->isChecked();
}

QStringList KIInspectorWindow::expandedIdentifiers() const
{
    QStringList identifiers;
    for (const PaneSection& pane : m_panes)
        if (pane.header->isChecked())
            identifiers.append(pane.identifier);
    return identifiers;
}

void KIInspectorWindow::setDimmed(const QString& identifier, bool dimmed)
{
    // Only the container is disabled; the header keeps working, so a dimmed pane can still be
    // folded.
    if (PaneSection* pane = section(identifier))
        pane->content->setEnabled(!dimmed);
}

bool KIInspectorWindow::isDimmed(const QString& identifier) const
{
    const PaneSection* pane = section(identifier);
    return pane && !pane->content->isEnabled();
}

QWidget* KIInspectorWindow::sectionContent(const QString& identifier) const
{
    const PaneSection* pane = section(identifier);
    return pane ? pane->content : nullptr;
}

void KIInspectorWindow::orderFront()
{
    m_shown = true;
    m_steppedAside = false;
    show();
    raise();
}

KBReplaceableMethod<void(KIInspectorWindow*)>& KIInspectorWindow::orderOutMethod()
{
    static KBReplaceableMethod<void(KIInspectorWindow*)> method([](KIInspectorWindow* window) {
        window->m_shown = false;
        window->m_steppedAside = false;
        window->hide();
    });
    return method;
}

void KIInspectorWindow::orderOut() { orderOutMethod()(this); }

void KIInspectorWindow::closeEvent(QCloseEvent* event)
{
    // The close button hides the panel; the registry keeps it for the next showing.
    m_shown = false;
    event->accept();
}

void KIInspectorWindow::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        if (m_steppedAside && m_shown)
            show();
        m_steppedAside = false;
    } else if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden) {
        // When Hidden follows Inactive the window is already invisible, so the flag from the first
        // step stays set. hide() sends no close event, which leaves m_shown true for the return.
        if (m_shown && isVisible()) {
            m_steppedAside = true;
            hide();
        }
    }
}

void KIInspectorWindow::setAcceptsMouseMovedEvents(bool accepts)
{
    if (m_acceptsMouseMoved == accepts)
        return;
    // Set before the calls below, as trackMouse does nothing while it is off. Switching it off
    // leaves the filters in place, and eventFilter then ignores what they bring.
    m_acceptsMouseMoved = accepts;
    trackMouse(this);
    const auto descendants = findChildren<QWidget*>();
    for (QWidget* widget : descendants)
        trackMouse(widget);
}

void KIInspectorWindow::trackMouse(QWidget* widget)
{
    if (!m_acceptsMouseMoved)
        return;
    // Without tracking a widget sees the pointer only while a button is down.
    widget->setMouseTracking(true);
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    const auto descendants = widget->findChildren<QWidget*>();
    for (QWidget* child : descendants) {
        child->setMouseTracking(true);
        child->removeEventFilter(this);
        child->installEventFilter(this);
    }
}

void KIInspectorWindow::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added())
        if (auto* widget = qobject_cast<QWidget*>(event->child()))
            trackMouse(widget);
}

bool KIInspectorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_acceptsMouseMoved && event->type() == QEvent::MouseMove) {
        const auto& move = static_cast<const QMouseEvent&>(*event);
        // A movement a child leaves unhandled travels up to its parents: it is announced once.
        const MoveKey key{&move, move.timestamp(), move.globalPosition()};
        // A later event may reuse the address, so time and position are compared too; the global
        // position is the same for child and parent. Movements with a button held are passed over.
        if (move.buttons() == Qt::NoButton && !(key == m_lastMove)) {
            m_lastMove = key;
            mouseMoved()(this, move);
        }
    }
    // Only observed: the base returns false, so the widget still gets the event.
    return QWidget::eventFilter(watched, event);
}
