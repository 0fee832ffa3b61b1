#include "text/PageTextTags.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <algorithm>
#include <cmath>

namespace PageTextTagsDetail {

const bool kRegistered = BuiltInTextTag::didLoad<PageNumberTextTag>() && BuiltInTextTag::didLoad<TotalPagesTextTag>()
    && BuiltInTextTag::didLoad<CanvasNumberTag>() && BuiltInTextTag::didLoad<CanvasTotalTag>();

// Column and row indexes beyond this are taken as this (a graphic far off a canvas with tiny
// pages would otherwise overflow the page arithmetic).
constexpr qreal kMaximumPageIndex = 1e6;

// The canvases a page count runs over: the master canvases for a master canvas.
const QList<Ref<KMModel>>& pageSequence(const GraphDocument* document, const KMModel* model)
{
    return model->isMasterModel() ? document->masterModels() : document->models();
}

// Pages have no extent when the paper is no larger than its margins: the canvas is then one page.
bool hasPageExtent(const KMModel* model)
{
    const QSizeF page = model->pageSize();
    return page.width() > 0 && page.height() > 0 && std::isfinite(page.width()) && std::isfinite(page.height());
}

// The pages a canvas takes in the count: one when its pages have no extent, whatever pages
// across and down it keeps; else, for the pages before a canvas, its printing pages (one when
// printed on one page), and for the total its full pages across times down. Page numbers and the
// total use this one rule, so no page number exceeds the total.
enum class PageCount { Printed, Full };
qint64 pagesOf(const KMModel* canvas, PageCount count)
{
    if (!hasPageExtent(canvas) || (count == PageCount::Printed && canvas->printCanvasOnOnePage()))
        return 1;
    return qint64(canvas->horizontalPages()) * qint64(canvas->verticalPages());
}

// 1-based column (row) of position on pages of extent, 1 for positions before the first.
qint64 pageIndex(qreal position, qreal extent)
{
    const qreal index = std::floor(position / extent);
    if (!(index >= 0))
        return 1;
    return qint64(std::min(index, kMaximumPageIndex)) + 1;
}

} // namespace PageTextTagsDetail

TextTag::Replacement PageNumberTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    using namespace PageTextTagsDetail;
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document || !graphic)
        return std::nullopt;
    qint64 before = 0;
    for (const Ref<KMModel>& canvas : pageSequence(document, model)) {
        if (canvas.get() == model)
            break;
        before += pagesOf(canvas.get(), PageCount::Printed);
    }
    if (model->printCanvasOnOnePage() || !hasPageExtent(model))
        return QString::number(before + 1);
    const QPointF centre = graphic->center();
    const QSizeF page = model->pageSize();
    const qint64 column = pageIndex(centre.x(), page.width());
    const qint64 row = pageIndex(centre.y(), page.height());
    return QString::number(qint64(model->horizontalPages()) * (row - 1) + column + before);
}

TextTag::Replacement TotalPagesTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    using namespace PageTextTagsDetail;
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return std::nullopt;
    qint64 total = 0;
    for (const Ref<KMModel>& canvas : pageSequence(document, model))
        total += pagesOf(canvas.get(), PageCount::Full);
    return QString::number(total);
}

TextTag::Replacement CanvasNumberTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return std::nullopt;
    const QList<Ref<KMModel>>& canvases = document->models();
    for (qsizetype i = 0; i < canvases.size(); ++i)
        if (canvases[i].get() == model)
            return QString::number(i + 1);
    return std::nullopt;
}

TextTag::Replacement CanvasTotalTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return std::nullopt;
    return QString::number(document->models().size());
}
