#pragma once
// LoadableLineEnd: a line end defined by data: an outline, its length along the line, the gaps
// before its tip, and whether it is filled. Read from the "arrowheads" of shape-definition files
// and from the custom ends that documents carry; the definition never changes after reading.
#include "shapes/LineEnd.h"

#include <QVariantMap>

class LoadableLineEnd : public LineEnd {
public:
    // The largest "Gap" and "Width" (points) and "LineGap" (stroke shares) a definition may give
    // in either direction; a value beyond, or not finite, is refused when read.
    static constexpr float kMaxLength = 1000;
    static constexpr float kMaxLineGap = 100;

    LoadableLineEnd() = default;

    // A fresh, unplaced end sharing this definition (and its path).
    Ref<LineEnd> copy() const override;
    void copyLineEnd(const LoadableLineEnd& other);

    QString lineEndName() const override { return m_lineEndName; }
    qint32 oldIndex() const override { return m_oldIndex; }
    bool shouldExport() const override { return m_shouldExport; }
    bool isFilled() const override { return m_isFilled; }
    float gap() const override { return m_gap; }
    float lineGap() const override { return m_lineGap; }
    float unscaledWidth() const override { return m_unscaledWidth; }
    std::shared_ptr<const BezierPath> lineEndPath() const override { return m_bezierPath; }

    // The definition as a dictionary: "Name", "Gap", "LineGap", "Width", "Path", and
    // "ShouldExport"/"Filled" as "YES" when set. "OldIndex" is not written.
    QVariantMap propertyListRepresentation() const;
    // Fills a fresh end from a definition; absent keys, and lengths that are not finite or
    // beyond the limits above, keep the defaults. A "Path" that is not a well-formed path archive
    // raises (the reader of the definition logs and skips it).
    void loadPropertyListRepresentation(const QVariantMap& dict);

private:
    float m_gap = 0;
    float m_lineGap = 0;
    float m_unscaledWidth = 0;
    qint32 m_oldIndex = 0;
    std::shared_ptr<const BezierPath> m_bezierPath;
    QString m_lineEndName;
    bool m_shouldExport = false;
    bool m_isFilled = false;
};
