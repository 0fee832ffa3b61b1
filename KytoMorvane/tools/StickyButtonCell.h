#pragma once
// One tool button of a StickyMatrix: the tool it stands for (not owned; tools live for the
// whole process), whether it is on, and whether it stays on after one use (sticky).
#include <QImage>
#include <QRectF>
#include <QString>

class KMTool;

class StickyButtonCell {
public:
    StickyButtonCell() = default;

    // Takes the tool's image and pop-up flag.
    void setTool(KMTool* tool);
    KMTool* tool() const { return m_tool; }
    // Never set while "Sticky Behavior" is 2.
    void setIsSticky(bool sticky);
    // The stored mark, or the tool's alwaysSticky.
    bool isSticky() const;
    bool storedSticky() const { return m_isSticky; }
    void setHasPopup(bool popup) { m_hasPopup = popup; }
    bool hasPopup() const { return m_hasPopup; }

    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // A transparent cell is not drawn (the divider in last place, tools folded away).
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }
    const QImage& image() const { return m_image; }

    // The area of the pop-up arrow and of the one-shot mark inside a cell frame.
    static QRectF popupRectForCellFrame(const QRectF& frame);
    static QRectF nonStickyRectForCellFrame(const QRectF& frame);

private:
    KMTool* m_tool = nullptr;
    QImage m_image;
    QString m_toolTip;
    int m_tag = 0;
    bool m_isSticky = false;
    bool m_hasPopup = false;
    bool m_on = false;
    bool m_highlighted = false;
    bool m_enabled = true;
    bool m_transparent = false;
};
