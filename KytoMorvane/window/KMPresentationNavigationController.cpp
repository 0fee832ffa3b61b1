/*
 * Builds the thumbnail strip's window and keeps its row of cells in step with the document's
 * canvases. Clicks on a cell or a button go out through the delegate; the selection comes back
 * through updateMatrixSelection, which asks the delegate for the current index. Thumbnails arrive
 * either all together in displayModels or one at a time through updateCell. tile places everything
 * from the window's size and the number of cells, so it has to run again after either changes.
 */
#include "window/KMPresentationNavigationController.h"

#include "window/KMPresentationCanvasCell.h"
#include "window/KMPresentationNavigationWindow.h"

#include "document/KMModel.h"

#include "shell/KytoMorvaneBundle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

// The row of thumbnails: one cell per column, one of them selected (the canvas shown).
class KMPresentationCanvasMatrix : public QWidget {
public:
    explicit KMPresentationCanvasMatrix(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

    QList<KMPresentationCanvasCell> cells;
    qsizetype selected = -1;
    std::function<void(qsizetype)> action;

    QSize cellsSize() const
    {
        return QSize(int(cells.size() * KMPresentationCanvasCell::kCellSide), int(KMPresentationCanvasCell::kCellSide));
    }
    // The frame of a column's cell, vertically centred in the row's height.
    QRectF cellFrame(qsizetype column) const
    {
        // When tile centres the row, it is 6 pixels taller than a cell, which puts top at 3; in a
        // scrolling row the heights match and top is 0.
        const qreal top = (height() - KMPresentationCanvasCell::kCellSide) / 2;
        return QRectF(column * KMPresentationCanvasCell::kCellSide, top, KMPresentationCanvasCell::kCellSide,
                      KMPresentationCanvasCell::kCellSide);
    }
    void selectColumn(qsizetype column)
    {
        // Saves a repaint when the delegate reports the column that a click has already marked.
        if (column == selected)
            return;
        selected = column;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const QRectF frame = cellFrame(column);
            // Cells outside the exposed area are skipped, so refreshing a single thumbnail does
            // not redraw the whole row.
            if (frame.intersects(QRectF(event->rect())))
                cells.at(column).drawInteriorWithFrame(painter, frame, column == selected,
                                                       KMPresentationNavigationWindow::backgroundColor());
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const qsizetype column = qsizetype(event->position().x() / KMPresentationCanvasCell::kCellSide);
        if (column < 0 || column >= cells.size())
            return;
        // Marked before the action runs, so the click shows at once; the delegate's answer may
        // still move the selection afterwards.
        selectColumn(column);
        if (action)
            action(column);
    }
};

KMPresentationNavigationController::KMPresentationNavigationController()
    : m_window(std::make_unique<KMPresentationNavigationWindow>(QRect(0, 0, 800, kWindowHeight)))
{
    QWidget* content = m_window.get();
    m_prevButton = new QPushButton(KMLocalizedString(QStringLiteral("Previous")), content);
    m_nextButton = new QPushButton(KMLocalizedString(QStringLiteral("Next")), content);
    m_exitButton = new QPushButton(KMLocalizedString(QStringLiteral("End Presentation")), content);
    for (QPushButton* button : {m_prevButton, m_nextButton, m_exitButton}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->resize(kButtonWidth, kButtonHeight);
        button->move(button->x(), kButtonTop);
    }
    m_exitButton->resize(m_exitButton->sizeHint().width(), kButtonHeight);
    // The window serves as the connections' context because this class is not a QObject. It is
    // owned here, so the captured this is not used after the controller has gone.
    QObject::connect(m_prevButton, &QPushButton::clicked, m_window.get(), [this] { prevCanvas(); });
    QObject::connect(m_nextButton, &QPushButton::clicked, m_window.get(), [this] { nextCanvas(); });
    QObject::connect(m_exitButton, &QPushButton::clicked, m_window.get(), [this] { exitPresentation(); });

    m_scrollView = new QScrollArea(content);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // tile sizes the scrolled widget itself; a resizable one would be stretched to the viewport
    // and undo that.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scrollView->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_documentView = new QWidget;
    m_documentView->setAttribute(Qt::WA_TranslucentBackground);
    m_canvasList = new KMPresentationCanvasMatrix(m_documentView);
    m_canvasList->action = [this](qsizetype column) { presentationCellSelection(column); };
    // The scroll area takes ownership of the widget, and the row goes with it as its child.
    m_scrollView->setWidget(m_documentView);
    tile();
}

// Defined here because deleting the window through unique_ptr needs the complete type, which the
// header only declares.
KMPresentationNavigationController::~KMPresentationNavigationController() = default;

int KMPresentationNavigationController::windowHeight() const { return m_window->height(); }

qsizetype KMPresentationNavigationController::numberOfColumns() const { return m_canvasList->cells.size(); }

const KMPresentationCanvasCell& KMPresentationNavigationController::cellAt(qsizetype column) const
{
    return m_canvasList->cells.at(column);
}

qsizetype KMPresentationNavigationController::selectedColumn() const { return m_canvasList->selected; }

QRect KMPresentationNavigationController::matrixFrame() const { return m_canvasList->geometry(); }

QWidget* KMPresentationNavigationController::canvasList() const { return m_canvasList; }

void KMPresentationNavigationController::displayModels(const QList<KMModel*>& canvases)
{
    QList<KMPresentationCanvasCell>& cells = m_canvasList->cells;
    while (cells.size() < canvases.size())
        cells.append(KMPresentationCanvasCell());
    while (cells.size() > canvases.size()) {
        // Dropping from the front shifts the remaining columns, so the old selection index no
        // longer means the same cell. The loop below relabels them all, and updateMatrixSelection
        // sets the index again if there is a delegate.
        cells.removeFirst();
        m_canvasList->selected = -1;
    }
    for (qsizetype i = 0; i < canvases.size(); ++i) {
        cells[i].setStringValue(canvases.at(i)->sheetTitle());
        // A thumbnail not drawn yet comes later through updateCell.
        cells[i].setRepresentedObject(canvases.at(i)->variableIconImage(int(KMPresentationCanvasCell::kIconSide)));
    }
    m_canvasList->update();
    tile();
    updateMatrixSelection();
}

void KMPresentationNavigationController::updateMatrixSelection()
{
    if (m_delegate)
        m_canvasList->selectColumn(m_delegate->currentModelIndex());
}

void KMPresentationNavigationController::updateCell(qsizetype index, const QImage& icon)
{
    // An index with no column is dropped; displayModels asks for the icons of all columns whenever
    // it runs.
    if (index < 0 || index >= m_canvasList->cells.size())
        return;
    m_canvasList->cells[index].setRepresentedObject(icon);
    m_canvasList->update(m_canvasList->cellFrame(index).toAlignedRect());
}

void KMPresentationNavigationController::presentationCellSelection(qsizetype column)
{
    if (m_delegate)
        m_delegate->moveToCanvas(column);
}

void KMPresentationNavigationController::exitPresentation()
{
    if (m_delegate)
        m_delegate->hidePresentation();
}

void KMPresentationNavigationController::nextCanvas()
{
    if (m_delegate)
        m_delegate->nextCanvas();
}

void KMPresentationNavigationController::prevCanvas()
{
    if (m_delegate)
        m_delegate->prevCanvas();
}

void KMPresentationNavigationController::tile()
{
    const QRect content = m_window->rect();
    m_scrollView->setGeometry(0, kScrollTop, content.width(), content.height() - kScrollTop);
    const QSize cells = m_canvasList->cellsSize();
    // The viewport's size as it would be without scroll bars, so a bar that happens to be showing
    // cannot sway the choice below.
    const QSize visible = m_scrollView->maximumViewportSize();
    const int grow = int(kCentredGrowth);
    if (visible.width() > cells.width()) {
        // Fits: centred in the visible width, a little taller, nothing to scroll.
        m_documentView->resize(visible.width(), cells.height() + 2 * grow);
        // In a viewport 800 pixels wide, a row 300 wide starts at 400 - 150 = 250.
        m_canvasList->setGeometry(visible.width() / 2 - cells.width() / 2, 0, cells.width(), cells.height() + 2 * grow);
    } else {
        m_documentView->resize(cells);
        m_canvasList->setGeometry(QRect(QPoint(0, 0), cells));
    }
    const int middle = content.x() + content.width() / 2;
    // The paging buttons meet at the centre: in a window 800 wide, Previous runs from 310 to 400
    // and Next starts at 400.
    m_prevButton->move(middle - m_prevButton->width(), m_prevButton->y());
    m_nextButton->move(middle, m_nextButton->y());
    m_exitButton->move(content.right() - m_exitButton->width() - kButtonTop, m_exitButton->y());
}
