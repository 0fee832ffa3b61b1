#pragma once
// A row of segments of which one is selected: each segment a button with an image (or a label)
// of a fixed width. A click selects the segment and reports it; setting the selection in code
// reports nothing.
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QImage;

class SegmentedControl : public QWidget {
public:
    explicit SegmentedControl(int segmentCount, QWidget* parent = nullptr);

    int segmentCount() const;
    void setImageForSegment(const QImage& image, int segment);
    void setLabelForSegment(const QString& label, int segment);
    // Width in points; the height is the buttons' own.
    void setWidthForSegment(qreal width, int segment);
    // -1 for none.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    QAbstractButton* segmentButton(int segment) const;
    // Called with the segment the user clicked, after it became selected.
    void setAction(std::function<void(int segment)> action) { m_action = std::move(action); }

private:
    QButtonGroup* m_group;
    std::function<void(int)> m_action;
};
