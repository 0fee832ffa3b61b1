/*
 * Builds a row of checkable buttons and registers each in a button group under its segment number,
 * so the group both holds the selection and finds the button for a number. The setters go through
 * that lookup and do nothing when no button has the number.
 */
#include "AppKit/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

SegmentedControl::SegmentedControl(int segmentCount, QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < segmentCount; ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    // The group emits idClicked for clicks, not for setChecked, so setSelectedSegment does not
    // call the action. Clicking the segment already selected calls it again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int segment) {
        if (m_action)
            m_action(segment);
    });
}

int SegmentedControl::segmentCount() const
{
    return int(m_group->buttons().size());
}

QAbstractButton* SegmentedControl::segmentButton(int segment) const
{
    return m_group->button(segment);
}

void SegmentedControl::setImageForSegment(const QImage& image, int segment)
{
    if (QAbstractButton* button = segmentButton(segment)) {
        button->setIcon(QIcon(QPixmap::fromImage(image)));
        button->setIconSize(image.size());
    }
}

void SegmentedControl::setLabelForSegment(const QString& label, int segment)
{
    if (QAbstractButton* button = segmentButton(segment))
        button->setText(label);
}

void SegmentedControl::setWidthForSegment(qreal width, int segment)
{
    // The fraction is cut off, not rounded: 27.8 becomes 27.
    if (QAbstractButton* button = segmentButton(segment))
        button->setFixedWidth(int(width));
}

int SegmentedControl::selectedSegment() const
{
    return m_group->checkedId();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    // The exclusive group unchecks the previous segment. Passing -1 finds no button, so it does
    // not clear the selection.
    if (QAbstractButton* button = segmentButton(segment))
        button->setChecked(true);
}
