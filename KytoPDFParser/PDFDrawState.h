#pragma once
// The graphics and text state of a content stream as the interpreter follows it: colours,
// matrices, text spacing and the current point. "q" saves a copy, "Q" returns to it.
#include "PDFColorSpace.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QPointF>
#include <QTransform>

class PDFFont;

class PDFDrawState : public KFObject {
public:
    PDFDrawState() = default;
    // A copy of every field: the matrices are values, the colour spaces and font are shared.
    PDFDrawState(const PDFDrawState& state) = default;
    static Ref<PDFDrawState> drawStateFromState(const PDFDrawState& state) { return makeRef<PDFDrawState>(state); }

    PDFColor strokeColor{PDFDeviceGray, {0, 0, 0, 0}};
    PDFColor fillColor{PDFDeviceGray, {0, 0, 0, 0}};
    float strokeAlpha = 1.0f;
    float fillAlpha = 1.0f;
    QTransform transformationMatrix;
    float characterSpace = 0;
    float horizontalScale = 100; // percent; kept, not applied to advances
    float leading = 0;           // the text leading with its sign inverted
    QTransform textMatrix;
    PDFFont* pdfFont = nullptr; // not owned: the view's resource
    float rise = 0;             // kept, not applied
    float fontSize = 1.0f;
    int32_t renderingMode = 0; // kept, not applied
    float wordSpace = 0;
    QPointF textLineStartPoint;
    int32_t clipping = 0; // 0 none pending, 1 after "W", 2 after "W*"
    QPointF currentPoint;
    bool hasCurrentPoint = false;
    QPointF subpathStartPoint;
};
