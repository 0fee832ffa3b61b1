// The stroke pane's page for shapes: the button with the selection's shape, the palette of every
// listed shape and of the unlisted and Bézier shapes the inspected documents use, and giving the
// selected shapes the chosen outline.
#include "inspectors/StrokeLineInspector.h"

#include "inspectors/FillPreviewShape.h"
#include "inspectors/KMShapeMatrix.h"
#include "inspectors/KMShapeWindowButton.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/BezierShape.h"
#include "shapes/KMAdjustableArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"
#include "shapes/KMAdjustableWedgeShape.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kShapePictureSide = 24;  // points
constexpr int kShapePictureScale = 2;  // pixels per point
constexpr qreal kShapePictureShift = -0.5; // points: one-point outlines fall on whole pixels
constexpr double kArrowHeadShareOfWidth = 0.3333;
const QString kUnlistedShapeTip = QStringLiteral("Sets the shape");
const QString kMixedShapeTip = QStringLiteral("Mixed selection");

QString shapeLocalized(const char* text) { return QCoreApplication::translate("StrokeLineInspector", text); }

// Pictures of the listed shapes by "icon" and name, drawn once per process.
QHash<QString, QImage>& namedPictures()
{
    // Entries are not removed or redrawn, so only shapes whose picture depends on nothing but
    // their name may go in.
    static QHash<QString, QImage> pictures; // lives as long as the process
    return pictures;
}

// The graphic every picture is drawn with: outside any canvas, announcing nothing, filled,
// without a shadow.
ShapedGraphic* scratchGraphic()
{
    // One graphic serves every picture and keeps what the last drawing left in it, so each use has
    // to set shape, bounds and stroke anew.
    static Ref<ShapedGraphic> graphic = makeFillPreviewShape(ShapedGraphic::kDefaultShapeName, true); // lives as long as the process
    return graphic.get();
}

QString shapeDisplayName(const Shape* shape)
{
    return shape ? Shape::shortHumanReadableDescriptionForShapeName(shape->shapeName()) : QString();
}

// Adds shape unless a similar one is there already.
void addOnce(QList<Ref<Shape>>& shapes, Shape* shape)
{
    // Compares with each shape already taken and keeps the first of similar ones, in the order
    // they were found. The list refers to the shape itself, not to a copy.
    for (const Ref<Shape>& taken : shapes)
        if (taken->isSimilarToShape(*shape))
            return;
    shapes.append(Ref<Shape>(shape));
}

} // namespace

// Builds the row with the title and the shape button. The button gets both this inspector and the
// palette.
void StrokeLineInspector::buildShapeTab(QWidget* page)
{
    m_shapeTitle = new QLabel(shapeLocalized("Shape"), page);
    m_shapeButton = new KMShapeWindowButton(page);
    m_shapeButton->setIconSize(QSize(kShapePictureSide, kShapePictureSide));
    m_shapeButton->setMinimumSize(kShapePictureSide + 28, kShapePictureSide + 12);
    m_shapeButton->setToolTip(kUnlistedShapeTip);
    // The palette is the pane's; it waits hidden in the page until the button first opens it.
    m_shapeMatrix = new KMShapeMatrix(page);
    m_shapeMatrix->hide();
    m_shapeButton->setStrokeInspector(this);
    m_shapeButton->setShapeMatrix(m_shapeMatrix);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_shapeTitle);
    layout->addWidget(m_shapeButton);
    layout->addStretch();
}

// Returns the picture for the button or a palette cell, and a null image for a missing or nameless
// shape. Pictures of listed shapes come from the cache after the first call; Bézier and unlisted
// ones are drawn every time, since their name does not settle how they look.
QImage StrokeLineInspector::_imageForShape(const Shape* shape)
{
    if (!shape || shape->shapeName().isEmpty())
        return {};
    const bool isBezier = dynamic_cast<const BezierShape*>(shape) != nullptr;
    QString name;
    // For Bézier and unlisted shapes the name stays empty, which further down also keeps the
    // picture out of the cache.
    if (!isBezier && shape->inspectorPosition() != -1) {
        name = QStringLiteral("icon") + shape->shapeName();
        if (const auto found = namedPictures().constFind(name); found != namedPictures().cend())
            return *found;
    }
    QImage picture(kShapePictureSide * kShapePictureScale, kShapePictureSide * kShapePictureScale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(kShapePictureScale);
    picture.fill(Qt::transparent);
    ShapedGraphic* graphic = scratchGraphic();
    // The scratch graphic gets a copy, so the shape handed in, which may belong to a graphic in a
    // document, is not drawn with directly.
    graphic->setShape(shape->copy());
    graphic->setBounds(shape->imageShapeRect());
    // All three values are set on each call because the graphic is shared: after a Bézier shape
    // the stroke would otherwise still be blue.
    if (StrokeStyleElement* stroke = graphic->style()->strokeStyle()) {
        stroke->setDraws(true);
        stroke->setLineWidth(1);
        stroke->setColor(isBezier ? Color::colorWithCalibratedRed(0, 0, 1) : Color::blackColor());
    }
    {
        // The enclosing block ends the painter before the picture is cached or returned.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(kShapePictureShift, kShapePictureShift);
        RenderingView view;
        view.drawSingleGraphic(painter, graphic, false, true);
    }
    if (!name.isEmpty())
        namedPictures().insert(name, picture);
    return picture;
}

// Returns the graphics of every canvas in the documents the selection belongs to, one list per
// canvas, leaving out empty ones. Each document is taken once, however many of its graphics are
// selected.
QList<QList<Ref<Graphic>>> StrokeLineInspector::documentGraphicsLists() const
{
    QList<GraphDocument*> documents;
    for (Graphic* graphic : selectedGraphics())
        if (GraphDocument* document = graphic->graphDocument(); document && !documents.contains(document))
            documents.append(document);
    QList<QList<Ref<Graphic>>> lists;
    for (GraphDocument* document : documents)
        for (const Ref<KMModel>& model : document->models())
            if (QList<Ref<Graphic>> graphics = model->allGraphics(); !graphics.isEmpty())
                lists.append(std::move(graphics));
    return lists;
}

// Brings m_documentShapes and m_documentBeziers up to date in two steps: first which documents are
// inspected, then the walk through their graphics. Each step has its own stale flag. Edits inside
// the same documents are not detected here; for those m_documentShapesStale has to be set already.
void StrokeLineInspector::scanDocumentShapes()
{
    // The selection's documents are found again only when the selection changed or one of them
    // went away; other documents than those the shapes were found in mean a new walk.
    const bool allAlive = std::all_of(m_scannedDocuments.cbegin(), m_scannedDocuments.cend(),
                                      [](const KFWeakRef<GraphDocument>& document) { return document.get() != nullptr; });
    if (m_inspectedDocumentsStale || !allAlive) {
        m_inspectedDocumentsStale = false;
        QList<GraphDocument*> documents;
        // A selection of thousands has few documents: most graphics share the last one seen.
        GraphDocument* last = nullptr;
        for (Graphic* graphic : selectedGraphics()) {
            GraphDocument* document = graphic->graphDocument();
            // Only a run of graphics from the same document is skipped here; the contains() test
            // below catches a document that comes back after another one.
            if (!document || document == last)
                continue;
            last = document;
            if (!documents.contains(document))
                documents.append(document);
        }
        // The comparison goes by position, so the same documents met in another order also cause a
        // new walk. A document that has gone away reads as null and matches none.
        bool same = documents.size() == m_scannedDocuments.size();
        for (qsizetype i = 0; same && i < documents.size(); ++i)
            same = m_scannedDocuments[i].get() == documents[i];
        if (!same) {
            m_scannedDocuments.clear();
            for (GraphDocument* document : documents)
                m_scannedDocuments.append(KFWeakRef<GraphDocument>(document));
            m_documentShapesStale = true;
        }
    }
    if (!m_documentShapesStale)
        return;
    // Counts the real walks; calls answered from the kept lists return before this.
    ++m_documentScans;
    m_documentShapes.clear();
    m_documentBeziers.clear();
    for (const QList<Ref<Graphic>>& graphics : documentGraphicsLists())
        for (const Ref<Graphic>& graphic : graphics) {
            auto* shaped = dynamic_cast<ShapedGraphic*>(graphic.get());
            Shape* shape = shaped ? shaped->shape() : nullptr;
            if (!shape)
                continue;
            if (shape->inspectorPosition() == -1)
                addOnce(m_documentShapes, shape);
            if (dynamic_cast<BezierShape*>(shape))
                addOnce(m_documentBeziers, shape);
        }
    // Cleared after the walk, so that documentShapes() followed by documentBeziers() walks the
    // documents once.
    m_documentShapesStale = false;
}

QList<Ref<Shape>> StrokeLineInspector::documentShapes()
{
    scanDocumentShapes();
    return m_documentShapes;
}

QList<Ref<Shape>> StrokeLineInspector::documentBeziers()
{
    scanDocumentShapes();
    return m_documentBeziers;
}

// Fills the palette row by row: the listed shapes first, then the documents' unlisted shapes, then
// their Bézier shapes. Does nothing while there is no palette.
void StrokeLineInspector::reloadShapeMatrix()
{
    if (!m_shapeMatrix)
        return;
    QList<Ref<Shape>> shapes;
    const qsizetype listed = Shape::allShapeNames().size();
    // An index without a prototype is skipped, so the later shapes move up and leave no gap.
    for (qsizetype i = 0; i < listed; ++i)
        if (Ref<Shape> prototype = Shape::shapeAtIndex(i))
            shapes.append(prototype);
    shapes += documentShapes();
    shapes += documentBeziers();
    m_totalShapes = unsigned(shapes.size());
    // Rounds up so that a partly filled last row counts: with 4 columns, 10 shapes would need 10 /
    // 4 = 2 full rows and one more for the remaining 2.
    const int rows = int(m_totalShapes / kPaletteColumns + (m_totalShapes % kPaletteColumns ? 1 : 0));
    m_shapeMatrix->renewShapeRows(rows, kPaletteColumns);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < kPaletteColumns; ++column) {
            const qsizetype index = qsizetype(row) * kPaletteColumns + column;
            // Past the last shape: the rest of the last row stays as renewShapeRows() left it.
            if (index >= shapes.size())
                continue;
            KMShapeCell* cell = m_shapeMatrix->cellAtRow(row, column);
            Shape* shape = shapes[index].get();
            cell->setRepresentedObject(shape);
            cell->setImage(_imageForShape(shape));
            cell->setToolTip(shapeDisplayName(shape));
        }
}

// Shows the selection's shape on the button and in the palette. The first unlocked graphic with a
// shape is the reference, and one dissimilar shape makes the selection mixed. Graphics without a
// shape have no say.
void StrokeLineInspector::shapeUpdate()
{
    Shape* reference = nullptr;
    bool mixed = false;
    for (Graphic* graphic : selectedGraphics()) {
        if (graphic->isLocked())
            continue;
        auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
        if (!shaped || !shaped->shape())
            continue;
        if (!reference) {
            reference = shaped->shape();
            continue;
        }
        // Once a difference is known, the remaining shapes are not compared any more.
        if (!mixed && !shaped->shape()->isSimilarToShape(*reference))
            mixed = true;
    }
    m_shapeButton->setEnabled(reference != nullptr);
    // A mixed selection hands the button no shape, though its icon below still shows the reference
    // as a picture.
    m_shapeButton->setRepresentedShape(mixed ? nullptr : reference);
    changeColorAsIfEnabledStateWas(m_shapeTitle, reference != nullptr);
    m_shapeButton->setIcon(reference ? QIcon(QPixmap::fromImage(_imageForShape(reference))) : QIcon());
    m_shapeButton->setToolTip(!reference ? kUnlistedShapeTip : mixed ? kMixedShapeTip : shapeDisplayName(reference));
    // The reload has to come before the selection, because it renews the rows and refills the
    // cells that are searched.
    reloadShapeMatrix();
    if (reference)
        m_shapeMatrix->selectCellWithShapeSimilarTo(reference);
}

// Gives each unlocked shaped graphic of the selection its own copy of the shape in the selected
// palette cell.
void StrokeLineInspector::setShape()
{
    const QList<Graphic*> graphics = selectedGraphics();
    if (graphics.isEmpty())
        return;
    const KMShapeCell* cell = m_shapeMatrix ? m_shapeMatrix->selectedCell() : nullptr;
    Shape* chosen = cell ? cell->representedObject() : nullptr;
    // Without a chosen shape nothing is changed; only the display is refreshed.
    if (!chosen) {
        update();
        return;
    }
    // Gathered by the same tests as in the loop below, so a canvas where nothing can change is not
    // included.
    QList<KMModel*> models;
    for (Graphic* graphic : graphics)
        if (auto* shaped = dynamic_cast<ShapedGraphic*>(graphic); shaped && !shaped->isLocked() && !models.contains(shaped->model()))
            models.append(shaped->model());
    changeInBatches(models, QStringLiteral("Set Shape"), false, [&] {
        int handled = 0;
        for (Graphic* graphic : graphics) {
            auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
            if (!shaped || shaped->isLocked())
                continue;
            // One copy per graphic, so that adjusting one of them later does not reshape the
            // others.
            const Ref<Shape> copy = chosen->copy();
            const Shape* current = shaped->shape();
            if (auto* arrow = dynamic_cast<KMAdjustableArrowShape*>(copy.get())) {
                const QRectF bounds = shaped->bounds();
                // The head is a third of the width but no longer than the height: bounds of 90 x
                // 20 give min(20, 29.997) = 20, bounds of 30 x 40 give 9.999, rounded up to 10.
                const double head = std::ceil(std::min(bounds.height(), bounds.width() * kArrowHeadShareOfWidth));
                arrow->setArrowWidth(float(head), arrow->shaftHeightRatio());
            } else if (current && ((dynamic_cast<KMAdjustableWedgeShape*>(copy.get()) && dynamic_cast<const KMAdjustableWedgeShape*>(current)) ||
                                   (dynamic_cast<KMAdjustableStarShape*>(copy.get()) && dynamic_cast<const KMAdjustableStarShape*>(current)))) {
                // Angles, point count and inner radius stay as the user set them.
                copy->loadShapeData(current->shapeData());
            }
            // Placed after the adjustments, so the graphic receives the finished shape in one
            // change.
            shaped->setShape(copy);
            ++handled;
        }
        return handled;
    });
}
