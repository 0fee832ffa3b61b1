#pragma once
// A canvas of many selected shapes, and (when asked for) a pane inspecting all of them in a
// widget of its own: the set-up of the panes' benchmarks, which time the pane's write-back and
// refresh beside the bare model loop that makes the same change.
#include "BenchDocuments.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include "KytoInspector/KIInspector.h"

#include <QCoreApplication>
#include <QWidget>

template <typename Pane>
struct ShapesUnderPane {
    ShapesUnderPane(int shapeCount, bool withPane, const QString& identifier)
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first().get();
        shapes = BenchDocuments::insertConnectedShapes(canvas, shapeCount);
        if (!withPane)
            return;
        pane = makeRef<Pane>();
        pane->initWithDictionary({{QStringLiteral("identifier"), identifier}}, QString());
        pane->inspectionView()->setParent(&host);
        KIInspectedObjects objects;
        for (ShapedGraphic* shape : shapes)
            objects.append(KIInspectedObject{Ref<KFObject>(shape), {}});
        pane->inspectObjects(objects);
        QCoreApplication::processEvents();
    }
    ~ShapesUnderPane()
    {
        if (pane)
            pane->inspectionView()->setParent(nullptr);
    }
    ShapesUnderPane(const ShapesUnderPane&) = delete;
    ShapesUnderPane& operator=(const ShapesUnderPane&) = delete;

    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
    QList<ShapedGraphic*> shapes;
    QWidget host;
    Ref<Pane> pane;
};
