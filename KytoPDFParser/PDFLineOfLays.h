#pragma once
// One line of a page's text: its lays in reading order, with the line's frame on the page for
// cursors, selection drawing and scrolling.
#include "PDFSimpleLay.h"

#include "KytoFoundation/Ref.h"

#include <QList>

class PDFLineOfLays : public KFObject {
public:
    // An empty line whose characters start at the given page character index.
    explicit PDFLineOfLays(qsizetype charactersBeforeLine);

    // Appends a lay; the line's range grows to cover it.
    void addLay(const Ref<PDFSimpleLay>& lay);
    const QList<Ref<PDFSimpleLay>>& lays() const { return m_lays; }
    // Called when the line is complete.
    void finishLine() {}

    const QTransform& lineMatrix() const { return m_lineMatrix; }
    const QTransform& invertedLineMatrix() const { return m_invertedLineMatrix; }
    void setLineMatrix(const QTransform& matrix);
    const QRectF& bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds) { m_bounds = bounds; }
    const QRectF& frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    NSRange characterRange() const { return m_characterRange; }

    // The range under a page point as the nearest of the line's lays gives it; distance receives
    // that lay's squared distance plus the squared vertical distance of the point from the
    // frame. A line without lays answers the empty range at its end.
    NSRange rangeOfMousePoint(const QPointF& point, int selectionMode, double* distance) const;
    // The first lay (in order) whose range holds the index, and the index within it; null and 0
    // when none does.
    PDFSimpleLay* layAndLayIndex(qsizetype* indexInLay, qsizetype pageCharacterIndex) const;
    // The selection background of the range, lay by lay.
    void drawBackgroundRange(NSRange range, QPainter& painter) const;
    // The text of the lays that overlap the range, in order.
    void addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const;

    QVariantMap debugDictionary() const override;

private:
    QList<Ref<PDFSimpleLay>> m_lays;
    QTransform m_lineMatrix;
    QTransform m_invertedLineMatrix;
    QRectF m_bounds;
    QRectF m_frame;
    NSRange m_characterRange;
};
