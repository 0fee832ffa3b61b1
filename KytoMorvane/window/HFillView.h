#pragma once
// A row of subviews laid out from the left: fixed subviews keep their width, flexible ones share
// what is left (at least a point each), and listed optional subviews are given up, in order, when
// the row runs short and come back when it has room again. Requests to lay the row out (resizes,
// subviews coming, going or moving, explicit asks) are gathered into one pass per turn of the
// event loop; a resize lays it out at once.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class HFillView : public QWidget {
public:
    // How a subview takes part in the row.
    enum class Sizing {
        Fixed,    // keeps its width
        Flexible, // shares the spare width
        Untiled,  // left where it is
    };

    explicit HFillView(QWidget* parent = nullptr);
    ~HFillView() override;

    // New subviews are fixed.
    void setSizing(QWidget* subview, Sizing sizing);
    Sizing sizing(const QWidget* subview) const;

    // The subviews that may be hidden when space is short, in the order in which they are given
    // up. An empty list drops the list without laying out (views it hid stay hidden).
    void setOptionalSubviews(const QList<QWidget*>& views);
    QList<QWidget*> optionalSubviews() const;

    // Lays the row out once, after the current event.
    void setNeedsTile();
    // Puts the subviews in the order of their horizontal centres, then asks for a layout.
    void sortSubviewsByCentre();
    // The subviews in row order.
    QList<QWidget*> rowSubviews() const;
    // Lays the row out now.
    void tile();
    // How many passes have laid the row out (for tests of the gathering of requests).
    int tileCount() const { return m_tileCount; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesPart(const QWidget* subview) const;

    QList<QPointer<QWidget>> m_optionalViews;
    QHash<const QObject*, Sizing> m_sizing; // by address: a removed child may be half destroyed
    bool m_deallocating = false;
    bool m_tileRequested = false;
    bool m_tileQueued = false;
    int m_tileCount = 0;
};
