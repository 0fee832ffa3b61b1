#pragma once
// The region text is laid out in: a size in points (y down from the top-left corner) and the
// padding kept at each end of every line fragment.
#include "KytoFoundation/KFObject.h"

#include <QSizeF>

class TextLayoutManager;
class QObject;

// A width or height that never constrains layout.
constexpr qreal kTextContainerUnlimitedSize = 1e7; // points
constexpr qreal kDefaultLineFragmentPadding = 5.0; // points

class TextContainer : public KFObject {
public:
    explicit TextContainer(QSizeF size = {kTextContainerUnlimitedSize, kTextContainerUnlimitedSize});

    QSizeF containerSize() const { return m_size; }
    void setContainerSize(QSizeF size);
    qreal lineFragmentPadding() const { return m_padding; }
    void setLineFragmentPadding(qreal padding);
    bool widthTracksTextView() const { return m_widthTracks; }
    void setWidthTracksTextView(bool tracks) { m_widthTracks = tracks; }
    bool heightTracksTextView() const { return m_heightTracks; }
    void setHeightTracksTextView(bool tracks) { m_heightTracks = tracks; }

    // The layout manager that holds the container (not retained; it clears this on removal).
    TextLayoutManager* layoutManager() const { return m_layoutManager; }
    void setLayoutManager(TextLayoutManager* manager) { m_layoutManager = manager; }
    // The view that shows the container, if any (not retained).
    QObject* textView() const { return m_textView; }
    void setTextView(QObject* view) { m_textView = view; }

private:
    QSizeF m_size;
    qreal m_padding = kDefaultLineFragmentPadding;
    bool m_widthTracks = false;
    bool m_heightTracks = false;
    TextLayoutManager* m_layoutManager = nullptr;
    QObject* m_textView = nullptr;
};
