#pragma once
// The band above the graphics list: the title of the canvas the window shows, with a pop-up of
// the document's canvases (filled afresh each time it opens) that switches the window to the
// canvas chosen.
#include "window/KMCanvasHeader.h"

#include <QPointer>

class GraphDocument;
class QToolButton;
struct Notification;

class KMListHeader : public KMCanvasHeader {
    Q_OBJECT
public:
    explicit KMListHeader(MorvaneWindowController* controller, QWidget* parent = nullptr);
    ~KMListHeader() override;

    QString headerTitle() const override { return m_lastString; }
    bool hasFocus() const override { return false; }
    QToolButton* popUp() const;
    // Refills the pop-up with the document's canvases, the shown one checked.
    void willPopUp();
    // Shows the canvas at index of the document's canvases.
    void popUpAction(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawTitle(QPainter& painter, const QString& title, const QRectF& rect) const override;

private:
    QString currentTitle() const;
    void redisplayIfTitleChanged();

    QToolButton* m_popUp = nullptr; // a child
    QString m_lastString;
    GraphDocument* m_document = nullptr; // compared with notice senders, never followed
};
