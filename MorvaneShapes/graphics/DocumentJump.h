#pragma once
// Where a click action jumps inside its document: to a graphic (selected), a point (centred), a
// rectangle (zoomed to), the canvas before or after the current one, or a given canvas. Archived
// jumps keep the canvas and graphic as indexes until the whole document is read.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

class Graphic;
class KMExportContext;
class KMModel;

class DocumentJump : public KFObject {
public:
    enum Type : qint32 {
        SelectGraphic = 1,
        ViewPoint = 2,
        ZoomRect = 3,
        PreviousModel = 4,
        NextModel = 5,
        ArbitraryModel = 6,
    };

    // The graphic on its canvas, selected; null without a graphic on a canvas.
    static Ref<DocumentJump> createWithSelectedGraphic(Graphic* graphic);
    static Ref<DocumentJump> createWithViewPoint(QPointF point, KMModel* model);
    static Ref<DocumentJump> createWithZoomRect(const QRectF& rect, KMModel* model);
    static Ref<DocumentJump> createWithModel(KMModel* model);
    // The two relative jumps, one each per process.
    static DocumentJump* previousModelJump();
    static DocumentJump* nextModelJump();

    // Types 4 and 5 give the shared jumps. Without "Type" (older files) "Rect" decides between a
    // zoom (non-zero width) and a view point (its origin).
    static Ref<DocumentJump> createWithPropertyList(const QVariantMap& dictionary);
    QVariantMap propertyListRepresentation(KMExportContext* context) const;
    // Resolves the archived canvas and graphic indexes against the document's canvases; an
    // index out of range leaves the target unset.
    void restoreArchivedJump(const QList<Ref<KMModel>>& models);

    qint32 type() const { return m_type; }
    Graphic* graphic() const;     // type 1 only
    QPointF centerPoint() const;  // type 2, else the zero point
    QRectF zoomRect() const;      // type 3, else the zero rectangle
    KMModel* model() const;
    // Relative jumps always are; others while their canvas is among its document's canvases and
    // a graphic jump's graphic is still on it. A jump whose canvas was never set (archived, not
    // yet resolved) counts as valid.
    bool isValid() const;

private:
    explicit DocumentJump(qint32 type) : m_type(type) {}
    static Ref<DocumentJump> makeWithModel(qint32 type, KMModel* model);

    qint32 m_type;
    QRectF m_rect; // the zoom rectangle, or the view point as its origin
    // Not owned: a jump to its own canvas would otherwise keep that canvas alive for ever.
    KFWeakRef<Graphic> m_graphic;
    KFWeakRef<KMModel> m_model;
    bool m_hasTarget = false; // a canvas (and graphic) was given or resolved
    qint64 m_archivedGraphicIndex = -1;
    qint64 m_archivedModelIndex = -1;
};
