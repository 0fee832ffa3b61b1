/*
 * Keeps the title band in step with the canvas the window shows. Painting stores the title in
 * m_lastString, and selection and document notices compare a fresh title with it, asking for a
 * repaint only when the two differ. The document is learnt at the first paint that finds one;
 * until then selection notices are passed over. Menu items carry a canvas's position in the
 * document, which is looked up again when one is chosen.
 */
#include "window/KMListHeader.h"

#include "shell/KMAbstractDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/KMSelection.h"

#include "Foundation/NotificationCenter.h"

#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace {
constexpr int kPopUpWidth = 18;
constexpr qreal kArrowRoom = 10; // points of the title band the pop-up's arrow needs
} // namespace

KMListHeader::KMListHeader(MorvaneWindowController* controller, QWidget* parent) : KMCanvasHeader(controller, parent)
{
    m_popUp = new QToolButton(this);
    m_popUp->setObjectName(QStringLiteral("ListHeaderPopUp"));
    m_popUp->setAutoRaise(true);
    m_popUp->setFocusPolicy(Qt::NoFocus);
    m_popUp->setPopupMode(QToolButton::InstantPopup);
    // The text stays empty because the band itself draws the canvas title; the button only adds
    // the arrow beside it.
    m_popUp->setText(QString());
    auto* menu = new QMenu(m_popUp);
    m_popUp->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { willPopUp(); });
    // The observer names no sender, so the handler itself drops notices about canvases of other
    // documents.
    NotificationCenter::defaultCenter().addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) {
        auto* selection = n.senderAs<KMSelection>();
        KMModel* canvas = selection ? selection->graphModel() : nullptr;
        if (m_document && canvas && canvas->document() == m_document && window())
            redisplayIfTitleChanged();
    });
}

// The registered handlers capture this, so they must be gone before the object is.
KMListHeader::~KMListHeader() { NotificationCenter::defaultCenter().removeObserver(this); }

QToolButton* KMListHeader::popUp() const { return m_popUp; }

QString KMListHeader::currentTitle() const
{
    MorvaneWindowController* controller = morvaneWindowController();
    KMModel* canvas = controller ? controller->currentModel() : nullptr;
    return canvas ? canvas->sheetTitle() : QString();
}

void KMListHeader::redisplayIfTitleChanged()
{
    if (m_lastString != currentTitle())
        update();
}

void KMListHeader::willPopUp()
{
    QMenu* menu = m_popUp->menu();
    // Clearing comes before the document is looked up, so a header without a document opens an
    // empty menu and not the items of last time.
    menu->clear();
    MorvaneWindowController* controller = morvaneWindowController();
    KMAbstractDocument* document = controller ? controller->document() : nullptr;
    if (!document)
        return;
    const QString current = currentTitle();
    int index = 0;
    for (const Ref<KMModel>& canvas : document->models()) {
        QAction* item = menu->addAction(canvas->sheetTitle());
        item->setCheckable(true);
        item->setChecked(canvas->sheetTitle() == current);
        // The index is captured by value, so each item keeps its own position while the loop
        // counts on.
        connect(item, &QAction::triggered, this, [this, index] { popUpAction(index); });
        ++index;
    }
    m_popUp->setText(QString());
}

void KMListHeader::popUpAction(int index)
{
    MorvaneWindowController* controller = morvaneWindowController();
    KMAbstractDocument* document = controller ? controller->document() : nullptr;
    // The position was fixed when the menu was filled, so it is checked against the canvases the
    // document has now.
    if (document && index >= 0 && index < document->models().size())
        controller->displayModel(document->models().at(index).get());
    m_popUp->setText(QString());
    update();
}

void KMListHeader::resizeEvent(QResizeEvent* event)
{
    KMCanvasHeader::resizeEvent(event);
    // The button sits 2 points in from the right edge: in a band 200 wide it runs from 180 to 198.
    // It is one point shorter than the band.
    m_popUp->setGeometry(width() - kPopUpWidth - 2, 0, kPopUpWidth, height() - 1);
}

void KMListHeader::paintEvent(QPaintEvent* event)
{
    MorvaneWindowController* controller = morvaneWindowController();
    // m_document is still null only until a document is found, so the observer is added once and
    // not at each repaint.
    if (!m_document && controller && controller->document()) {
        // The document's own changes (a canvas renamed) reach the header from now on.
        m_document = controller->document();
        NotificationCenter::defaultCenter().addObserver(this, DocumentDidChangeNotification, m_document, [this](const Notification&) {
            if (window())
                redisplayIfTitleChanged();
        });
    }
    const QString title = currentTitle();
    // headerTitle() answers with m_lastString, so it is brought up to date before the base class
    // paints.
    if (m_lastString != title)
        m_lastString = title;
    KMCanvasHeader::paintEvent(event);
}

// Narrows the title's rectangle on the right, so a rectangle 120 wide leaves 110 for the text and
// the title stays clear of the arrow.
void KMListHeader::drawTitle(QPainter& painter, const QString& title, const QRectF& rect) const
{
    KMCanvasHeader::drawTitle(painter, title, rect.adjusted(0, 0, -kArrowRoom, 0));
}
