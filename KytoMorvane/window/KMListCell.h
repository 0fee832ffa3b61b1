#pragma once
// One row of the graphics list. A layer row shows its name (a shared layer its master canvas's
// title, in the shared-layer colour) in bold with a white shadow; a graphic row shows, when the
// user asks for identifiers ("ShowGraphicIDs"), the graphic's identifier at the left edge, then
// the graphic's outline picture and a title saying what it is: "Label: …", "Text: …", "Group…"
// or the graphic's short description.
#include "KytoFoundation/KFObject.h"

#include <QFont>
#include <QRectF>
#include <QStyledItemDelegate>

class Graphic;
class KMListView;

class KMListCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KMListCell(KMListView* view);

    static constexpr int kRowHeight = 20;
    static constexpr qreal kLayerTitleIndent = 12;  // points a layer title sits right of the cell
    static constexpr qreal kGraphicTitleIndent = 20; // points a graphic title sits right of its frame
    static constexpr qreal kIdentifierTitleShift = 10;
    static constexpr qreal kMinimumContentStart = 25; // view x where content starts after identifiers

    // The row's title ("" for no item).
    static QString titleForItem(KFObject* item);
    static bool showsGraphicIDs();
    // The frame a graphic row's picture and title start from: the cell frame, moved right of the
    // identifier when identifiers show.
    static QRectF contentFrame(const QRectF& cellFrame, const Graphic* graphic);
    // Where the title of the item is drawn within the cell frame.
    static QRectF titleRect(const QRectF& cellFrame, KFObject* item);
    static QFont identifierFont();
    static QFont graphicTitleFont();
    static QFont layerTitleFont();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    KMListView* m_view;
};
