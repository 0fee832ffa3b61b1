#pragma once
// A button cell that paints the selection colour behind itself while it is highlighted; no bezel
// or border. Used by pane layouts that want a flat, highlighted choice.
#include <QIcon>
#include <QString>

class QPainter;
class QPalette;
class QRect;

class SelectionCell {
public:
    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }
    void setImage(const QIcon& image) { m_image = image; }
    void setHighlighted(bool flag) { m_highlighted = flag; }
    bool isHighlighted() const { return m_highlighted; }
    void drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette) const;

private:
    QString m_title;
    QIcon m_image;
    bool m_highlighted = false;
};
