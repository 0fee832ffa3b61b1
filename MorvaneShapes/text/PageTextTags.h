#pragma once
// Variables that number printed pages and canvases. Pages run across each row of a canvas, row
// by row, and continue from the canvases before it; master canvases are numbered among
// themselves.
#include "text/BuiltInTextTag.h"

// The page the graphic's centre prints on.
class PageNumberTextTag : public BuiltInTextTag {
public:
    PageNumberTextTag() : BuiltInTextTag(QStringLiteral("#"), QStringLiteral("Page Number"), 8) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// Pages across x down of every canvas, also of one printed on one page.
class TotalPagesTextTag : public BuiltInTextTag {
public:
    TotalPagesTextTag() : BuiltInTextTag(QStringLiteral("TotalPages"), QStringLiteral("Total Pages"), 9) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// 1 + the canvas's place among the document's canvases; kept on a master canvas.
class CanvasNumberTag : public BuiltInTextTag {
public:
    CanvasNumberTag() : BuiltInTextTag(QStringLiteral("CanvasNumber"), QStringLiteral("Canvas Number"), 9.4f) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// The document's canvases, master canvases not counted.
class CanvasTotalTag : public BuiltInTextTag {
public:
    CanvasTotalTag() : BuiltInTextTag(QStringLiteral("TotalCanvases"), QStringLiteral("Total Canvases"), 9.5f) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};
