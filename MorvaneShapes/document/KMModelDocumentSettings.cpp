// How a canvas follows the document's colour profile.
#include "document/KMModel.h"

#include "graphics/Graphic.h"

void KMModel::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    for (qsizetype i = m_graphics.count() - 1; i >= 0; --i)
        m_graphics.at(i)->convertFromColorProfile(from, to);
    if (m_backgroundGraphic)
        m_backgroundGraphic->convertFromColorProfile(from, to);
}
