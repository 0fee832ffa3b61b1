// How a canvas follows the document's colour profile and print settings.
#include "document/KMModel.h"

#include "graphics/Graphic.h"

void KMModel::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    for (qsizetype i = m_graphics.count() - 1; i >= 0; --i)
        m_graphics.at(i)->convertFromColorProfile(from, to);
    if (m_backgroundGraphic)
        m_backgroundGraphic->convertFromColorProfile(from, to);
}

// The page breaks move with the page size even when the number of pages stays, so the canvas is
// announced as changed every time.
void KMModel::printInfoChanged()
{
    if (m_canvasSizeIsMeasuredInPages)
        updateCanvasSizePointsForNewPageSizeOrPageCount();
    else
        updateCanvasSizePagesForNewPageSize();
    postModelChangeNotification();
}
