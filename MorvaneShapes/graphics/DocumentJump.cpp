/*
 * Builds the jumps a click action can make, tests whether their targets still exist, and moves
 * them to and from property lists. A jump made in this process gets its canvas at once through
 * makeWithModel. One read by createWithPropertyList holds indexes until restoreArchivedJump looks
 * them up, which has to wait until the canvases and their graphics are loaded. m_hasTarget tells
 * the two states apart, and both isValid and the restoring step depend on it.
 */
#include "graphics/DocumentJump.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/KMExportContext.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"

namespace DocumentJumpDetail {

const QString JumpTypeKey = QStringLiteral("Type");
const QString JumpWorksheetKey = QStringLiteral("Worksheet");
const QString JumpPointKey = QStringLiteral("Point");
const QString JumpRectKey = QStringLiteral("Rect");
const QString JumpGraphicKey = QStringLiteral("Graphic");

// A value that does not read as an integer gives -1, which restoreArchivedJump treats as out of
// range.
qint64 archivedIndex(const QVariantMap& dictionary, const QString& key)
{
    const std::optional<qint64> index = ContextIdentifiers::integerValue(dictionary.value(key));
    return index.value_or(-1);
}

} // namespace DocumentJumpDetail

using namespace DocumentJumpDetail;

Ref<DocumentJump> DocumentJump::makeWithModel(qint32 type, KMModel* model)
{
    // m_hasTarget is set even when model is null, so such a jump fails isValid instead of passing
    // as one still to be resolved.
    Ref<DocumentJump> jump(new DocumentJump(type));
    jump->m_model = model;
    jump->m_hasTarget = true;
    return jump;
}

Ref<DocumentJump> DocumentJump::createWithSelectedGraphic(Graphic* graphic)
{
    if (!graphic || !graphic->model())
        return {};
    Ref<DocumentJump> jump = makeWithModel(SelectGraphic, graphic->model());
    jump->m_graphic = graphic;
    return jump;
}

Ref<DocumentJump> DocumentJump::createWithViewPoint(QPointF point, KMModel* model)
{
    Ref<DocumentJump> jump = makeWithModel(ViewPoint, model);
    // A default QSizeF is -1 by -1, so for a view point just the origin of m_rect has meaning;
    // centerPoint reads that alone.
    jump->m_rect = QRectF(point, QSizeF());
    return jump;
}

Ref<DocumentJump> DocumentJump::createWithZoomRect(const QRectF& rect, KMModel* model)
{
    Ref<DocumentJump> jump = makeWithModel(ZoomRect, model);
    jump->m_rect = rect;
    return jump;
}

Ref<DocumentJump> DocumentJump::createWithModel(KMModel* model)
{
    return makeWithModel(ArbitraryModel, model);
}

DocumentJump* DocumentJump::previousModelJump()
{
    // The static reference keeps the shared jump alive for the rest of the process, so the raw
    // pointer returned stays good.
    static const Ref<DocumentJump> shared(new DocumentJump(PreviousModel));
    return shared.get();
}

DocumentJump* DocumentJump::nextModelJump()
{
    static const Ref<DocumentJump> shared(new DocumentJump(NextModel));
    return shared.get();
}

KMModel* DocumentJump::model() const
{
    return m_model.get();
}

Graphic* DocumentJump::graphic() const
{
    return m_type == SelectGraphic ? m_graphic.get() : nullptr;
}

QPointF DocumentJump::centerPoint() const
{
    return m_type == ViewPoint ? m_rect.topLeft() : QPointF();
}

QRectF DocumentJump::zoomRect() const
{
    return m_type == ZoomRect ? m_rect : QRectF();
}

bool DocumentJump::isValid() const
{
    if (m_type == PreviousModel || m_type == NextModel)
        return true;
    if (!m_hasTarget)
        return true;
    // The canvas may have been deleted or taken out of its document since the jump was made;
    // either makes the jump invalid.
    KMModel* model = m_model.get();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document || !document->models().contains(Ref<KMModel>(model)))
        return false;
    // A graphic that was deleted or moved to another canvas also invalidates the jump, though the
    // canvas itself is still there.
    if (m_type == SelectGraphic) {
        Graphic* target = m_graphic.get();
        return target && target->model() == model;
    }
    return true;
}

// ---- Archive ----------------------------------------------------------------------------------

Ref<DocumentJump> DocumentJump::createWithPropertyList(const QVariantMap& dictionary)
{
    if (!dictionary.contains(JumpTypeKey)) {
        // Older files knew only view points and zooms, told apart by the rectangle's width.
        const QRectF rect = finiteRectForKey(dictionary, JumpRectKey).value_or(QRectF());
        // Width alone decides: a rectangle at (10, 20) sized 0 by 50 becomes the view point (10,
        // 20), and a missing one becomes the view point (0, 0).
        Ref<DocumentJump> jump(new DocumentJump(rect.width() != 0 ? ZoomRect : ViewPoint));
        jump->m_rect = rect.width() != 0 ? rect : QRectF(rect.topLeft(), QSizeF());
        jump->m_archivedModelIndex = archivedIndex(dictionary, JumpWorksheetKey);
        return jump;
    }
    const qint32 type = clampedIntForKey(dictionary, JumpTypeKey).value_or(0);
    // The relative jumps return before anything is allocated, so reading keeps to the one shared
    // object of each kind.
    if (type == PreviousModel)
        return Ref<DocumentJump>(previousModelJump());
    if (type == NextModel)
        return Ref<DocumentJump>(nextModelJump());
    Ref<DocumentJump> jump(new DocumentJump(type));
    switch (type) {
    case SelectGraphic:
        jump->m_archivedGraphicIndex = archivedIndex(dictionary, JumpGraphicKey);
        break;
    case ViewPoint:
        jump->m_rect = QRectF(finitePointForKey(dictionary, JumpPointKey).value_or(QPointF()), QSizeF());
        break;
    case ZoomRect:
        jump->m_rect = finiteRectForKey(dictionary, JumpRectKey).value_or(QRectF());
        break;
    case ArbitraryModel:
        break;
    default:
        // An unknown type, or 0 for an unreadable one, is kept without indexes. It counts as valid
        // until restoreArchivedJump runs, then as invalid, since no canvas is found for it.
        return jump;
    }
    jump->m_archivedModelIndex = archivedIndex(dictionary, JumpWorksheetKey);
    return jump;
}

QVariantMap DocumentJump::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary{{JumpTypeKey, qint64(m_type)}};
    if (KMModel* model = m_model.get(); model && context)
        dictionary.insert(JumpWorksheetKey, context->identifierForModel(model));
    // A graphic nested in a group is written as the index of its outermost ancestor, because
    // restoreArchivedJump looks indexes up in the canvas's own list of graphics. After reading,
    // the jump selects that ancestor.
    if (m_type == ViewPoint)
        dictionary.insert(JumpPointKey, stringFromPoint(centerPoint()));
    else if (m_type == ZoomRect)
        dictionary.insert(JumpRectKey, stringFromRect(m_rect));
    else if (KMModel* model = m_model.get(); m_type == SelectGraphic && m_graphic && model)
        // Counted on the jump's own canvas, not the one being written: the jump may lead to
        // another canvas, and reading resolves the index there.
        dictionary.insert(JumpGraphicKey, ContextIdentifiers::indexIdentifier(model->indexOfGraphic(m_graphic->greatestAncestor())));
    return dictionary;
}

void DocumentJump::restoreArchivedJump(const QList<Ref<KMModel>>& models)
{
    // Only archived jumps wait for their targets; a jump made in this process has them.
    if (m_type == PreviousModel || m_type == NextModel || m_hasTarget)
        return;
    // Set before the range checks, so a jump whose index leads nowhere ends up invalid rather than
    // pending, and a second call changes nothing. With three canvases, indexes 0 to 2 resolve,
    // while -1 and 3 leave the canvas null.
    m_hasTarget = true;
    if (m_archivedModelIndex < 0 || m_archivedModelIndex >= models.size())
        return;
    KMModel* model = models.at(m_archivedModelIndex).get();
    m_model = model;
    if (m_type != SelectGraphic)
        return;
    // If the graphic index is out of range, the canvas stays set but the graphic is null, which
    // isValid rejects for this type.
    const QList<Ref<Graphic>> graphics = model->graphics();
    if (m_archivedGraphicIndex >= 0 && m_archivedGraphicIndex < graphics.size())
        m_graphic = graphics.at(m_archivedGraphicIndex).get();
}
