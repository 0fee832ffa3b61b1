#pragma once
// Draws one row of the stencil browser's source list: an icon (or the place of a progress
// indicator) and the row's title, in the font and colour its kind of row, its highlight and the
// list's focus call for. Type 0 rows show an item; type 1 rows are text alone, oblique.
#include "stencils/KMResourceItem.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

class KMResourceReferenceCell {
public:
    static constexpr qreal kFontSize = 11;         // points
    static constexpr qreal kProgressSide = 16;     // points
    static constexpr qreal kIconLeft = 2;          // points before the icon
    static constexpr qreal kIconGap = 4;           // points between the icon and the text
    static constexpr qreal kSourceListShift = 2;   // points the text moves up in a source list
    static constexpr qreal kTextInset = 4;         // points the title moves right (and down in tall rows)
    static constexpr qreal kTallRow = 18;          // points: a taller text rectangle moves the title down
    static constexpr qreal kMaxTextHeight = 16;    // points

    // How the row is shown: in a source list, highlighted, in the focused list.
    struct RowState {
        bool sourceList = false;
        bool highlighted = false;
        bool active = false;
    };

    explicit KMResourceReferenceCell(int type = 0) : m_type(type) {}

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // A row shows an item (by its display title, the item kept) or a plain string.
    void setItem(const Ref<KMResourceItem>& item);
    void setString(const QString& string);
    KMResourceItem* representedObject() const { return m_item.get(); }
    QString title() const { return m_title; }

    // The icon of a type-0 row's item; none for type 1.
    QImage iconWithFrame(const QRectF& frame) const;
    // The icon and text rectangles of a cell frame.
    void calculateImageRect(QRectF* image, QRectF* text, const QRectF& frame, bool sourceList) const;
    QRectF textRectForFrame(const QRectF& frame, bool sourceList) const;
    // Where a renaming editor goes: the text part, 3 points less high.
    QRectF editorRectForFrame(const QRectF& frame, bool sourceList) const;

    void drawInterior(QPainter& painter, const QRectF& frame, const RowState& state) const;
    void drawText(QPainter& painter, const QRectF& rect, const RowState& state) const;
    // The title's font and colour for a row state.
    QFont titleFont(const RowState& state) const;
    QColor titleColor(const RowState& state) const;

    // Where the browser hears of an icon's place (its spinner goes there).
    using IconFrameListener = std::function<void(const QRectF& frame, KMResourceItem* item)>;
    static void setIconFrameListener(IconFrameListener listener);

private:
    int m_type = 0;
    QString m_title;
    Ref<KMResourceItem> m_item;
};
