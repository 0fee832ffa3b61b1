/*
 * Builds a self-contained text stack and keeps its view as large as the box widget around it.
 * Resizes of the box arrive through an event filter, while focus events are turned into one begin
 * and one end callback per editing session. Text edits reach the owner through the relay that
 * becomes the view's delegate.
 */
#include "inspectors/PaneTextView.h"

#include "AppKit/TextContainer.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextStorage.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>

namespace {

// Points between the box's edge and the text.
constexpr qreal kTextInset = 3;

} // namespace

PaneTextSystem::PaneTextSystem() : storage(makeRef<TextStorage>()), manager(makeRef<TextLayoutManager>())
{
    Ref<TextContainer> own = makeRef<TextContainer>();
    own->setWidthTracksTextView(true);
    manager->addTextContainer(own);
    container = own.get();
    storage->addLayoutManager(manager.get());
}

PaneTextSystem::~PaneTextSystem() = default;

PaneTextView::~PaneTextView() = default;

// PaneTextSystem is the first base, so the container exists before TextView's constructor receives
// it, and it outlives the view on destruction. The frame is set once here because the filter
// reacts only to later resizes.
PaneTextView::PaneTextView(QWidget* box) : PaneTextSystem(), TextView(container, box)
{
    setTextContainerInset(QPointF(kTextInset, kTextInset));
    box->installEventFilter(this);
    box->setFocusProxy(this);
    setFrame(QRectF(QPointF(0, 0), box->size()));
}

void PaneTextView::setText(const AttributedString& text)
{
    textStorage()->setAttributedString(text);
    setSelectedRange({text.length(), 0});
    update();
}

bool PaneTextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box() && event->type() == QEvent::Resize)
        setFrame(QRectF(QPointF(0, 0), box()->size()));
    return TextView::eventFilter(watched, event);
}

void PaneTextView::mousePressEvent(QMouseEvent* event)
{
    // A click in an inspector window that is not active goes straight into the text.
    window()->raise();
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    TextView::mousePressEvent(event);
}

void PaneTextView::setEditingCallbacks(std::function<void()> didBegin, std::function<void()> didEnd)
{
    m_didBeginEditing = std::move(didBegin);
    m_didEndEditing = std::move(didEnd);
}

void PaneTextView::focusInEvent(QFocusEvent* event)
{
    TextView::focusInEvent(event);
    // m_editing stays true after a popup or window switch took the focus, so coming back does not
    // report a second beginning.
    if (!std::exchange(m_editing, true) && m_didBeginEditing)
        m_didBeginEditing();
}

void PaneTextView::focusOutEvent(QFocusEvent* event)
{
    TextView::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (std::exchange(m_editing, false) && m_didEndEditing)
        m_didEndEditing();
}

void PaneTextView::setTextDidChange(std::function<void()> didChange)
{
    m_changeRelay.didChange = std::move(didChange);
    // Installing the relay replaces whatever delegate the view had.
    setDelegate(&m_changeRelay);
}
