/*
 * Adds a centred invitation on top of the text that the base view paints. Whether it is due
 * depends on editability, focus and text length, and paintEvent decides it afresh each time.
 * Changes of state therefore only ask for a repaint.
 */
#include "inspectors/KMNotesTextView.h"

#include "shell/KytoMorvaneBundle.h"

#include "AppKit/TextStorage.h"

#include <QFont>
#include <QPainter>

namespace {

// Built on first use, as a QFont should not be made before the application object exists.
const QFont& placeholderFont()
{
    static const QFont font = [] {
        QFont made;
        made.setPointSizeF(KMNotesTextView::kPlaceholderFontSize);
        return made;
    }();
    return font;
}

} // namespace

KMNotesTextView::KMNotesTextView(QWidget* box) : PaneTextView(box) {}

QString KMNotesTextView::clickString()
{
    return KMLocalizedString(QStringLiteral("Click to add a note"));
}

bool KMNotesTextView::shouldShowClickString() const
{
    // A view that is not editable shows the invitation even when it holds text.
    return !isEditable() || (!hasFocus() && textStorage()->length() == 0);
}

void KMNotesTextView::setEditable(bool editable)
{
    PaneTextView::setEditable(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void KMNotesTextView::paintEvent(QPaintEvent* event)
{
    PaneTextView::paintEvent(event);
    // Stored here, so isShowingClickString() reports what the last paint drew.
    m_isShowingClickString = shouldShowClickString();
    if (!m_isShowingClickString)
        return;
    QPainter painter(this);
    painter.setFont(placeholderFont());
    painter.setPen(Qt::darkGray);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, clickString());
}

void KMNotesTextView::mousePressEvent(QMouseEvent* event)
{
    PaneTextView::mousePressEvent(event);
    // The press can bring the focus, which ends the invitation in an empty view.
    update();
}
