#pragma once
// Stand-ins and fixtures shared by the archiving-context tests: image references, a label
// connection that records what the contexts ask of it, custom shape and line-end definitions,
// and a document with two canvases, a master canvas and graphics on their layers.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "images/ImageReference.h"

#include "AppKit/BezierPath.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

namespace ArchivingTestSupport {

// A reference numbered id showing image (references showing one image are equal).
inline Ref<ImageReference> imageReference(qint32 id, const Ref<Image>& image)
{
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setImage(image);
    reference->setUniqueID(id);
    return reference;
}

// A small image of one colour, for references to show.
inline Ref<Image> swatchImage(Qt::GlobalColor color)
{
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(color);
    return Image::imageWithBitmap(pixels);
}

class TestLabelConnection : public KMLabelConnection {
public:
    explicit TestLabelConnection(QList<std::pair<TestLabelConnection*, QPointF>>* log) : m_log(log) {}
    void fixReversedOffset(const QPointF& savedLocation) override { m_log->append({this, savedLocation}); }

private:
    QList<std::pair<TestLabelConnection*, QPointF>>* m_log;
};

// A custom shape entry, exported, whose outline is a polygon through the points.
inline QVariantMap customShapeEntry(const QString& name, const QList<QPointF>& points)
{
    BezierPath path;
    path.appendBezierPathWithPoints(points);
    path.closePath();
    return {{"ShapeName", name}, {"StrokePath", path.propertyListRepresentation()}, {"ShouldExport", "YES"}};
}

inline QVariantMap customLineEndEntry(const QString& name)
{
    BezierPath path;
    path.appendBezierPathWithPoints({{0, 0}, {-4, 2}, {-4, -2}});
    path.closePath();
    return {{"Name", name}, {"Width", 4.0}, {"Path", path.propertyListRepresentation()}, {"ShouldExport", "YES"}};
}

// A document with canvases "first" (two own layers, then the master's shared layer) and
// "second", and one master canvas; a graphic on each own layer of the first canvas and one on
// the master's layer.
struct ArchivingCanvas {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<KMModel> master = KMModel::createMasterModel();
    Ref<KMModel> first = document->models().first();
    Ref<KMModel> second = makeRef<KMModel>();
    Ref<Graphic> onTopLayer = Graphic::create<Graphic>();
    Ref<Graphic> onSecondLayer = Graphic::create<Graphic>();
    Ref<Graphic> onMasterLayer = Graphic::create<Graphic>();

    ArchivingCanvas()
    {
        document->addMasterModel(master);
        document->addModel(second);
        first->addLayerAtIndex(1);
        first->addMasterModel(master.get());
        first->addGraphicToLayerIndex(onTopLayer, 0);
        first->addGraphicToLayerIndex(onSecondLayer, 1);
        master->addGraphicToLayerIndex(onMasterLayer, 0);
    }
    KMLayer* masterLayer() const { return master->layers().first().get(); }
};

// A shaped graphic that counts how often it is archived. A least archiving time keeps a fast
// build from walking thousands of them within a test's time slice.
class CountedShape : public ShapedGraphic {
public:
    QVariantMap propertyListRepresentation(KMExportContext* context) const override
    {
        ++archived;
        QElapsedTimer slow;
        slow.start();
        while (slow.nsecsElapsed() < leastArchivingNanoseconds) {
        }
        return ShapedGraphic::propertyListRepresentation(context);
    }
    mutable int archived = 0;
    qint64 leastArchivingNanoseconds = 0;
};

} // namespace ArchivingTestSupport
