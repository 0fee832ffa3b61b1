#pragma once
// One place where a line's base display path crosses another line, as the hop builder needs it:
// where along this line (segment and parameter) and how wide the crossed line is.
#include <QtGlobal>

class LineCrossing {
public:
    // elementCount is the element count of this line's base display path; segment is an element
    // index (1 = the first segment after the move-to).
    LineCrossing(float lineWidth, int segment, double parameter, int elementCount)
        : m_lineWidth(lineWidth), m_segment(segment), m_parameter(parameter),
          m_effectiveSegmentCount(elementCount - 1)
    {
    }

    // Stroke width of the crossed line.
    float lineWidth() const { return m_lineWidth; }
    int segment() const { return m_segment; }
    double parameter() const { return m_parameter; }
    int effectiveSegmentCount() const { return m_effectiveSegmentCount; }
    // The crossing's place along the path measured in segments (the old position form).
    float oldPosition() const;

    friend bool operator==(const LineCrossing&, const LineCrossing&) = default;
    // By segment, then by parameter: -1, 0 or 1.
    int compare(const LineCrossing& other) const;
    bool operator<(const LineCrossing& other) const { return compare(other) < 0; }

private:
    float m_lineWidth;
    int m_segment;
    double m_parameter;
    int m_effectiveSegmentCount;
};
