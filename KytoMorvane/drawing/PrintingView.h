#pragma once
// Lays the printed canvases of a document one after another into pages: a canvas prints on
// exactly one page (shrunk to fit, never enlarged) or as a grid of pages across and down; a
// canvas turned against the paper is drawn rotated. The print loop asks for the page count, then
// for each page its rectangle, sets the page up and draws it, as a print system would.
#include "graphics/RenderingView.h"

#include <QList>
#include <QRectF>
#include <QTransform>

class GraphDocument;
class KMModel;
class PrintInfo;
class QPagedPaintDevice;

class PrintingView : public RenderingView {
public:
    // Images of the document are switched to their printing forms for the life of the view.
    explicit PrintingView(GraphDocument* document);
    ~PrintingView() override;

    // The canvases to print; empty prints every canvas of the document.
    void setSelectedCanvases(const QList<KMModel*>& canvases);
    QList<KMModel*> printedCanvases() const;

    // The paper, margins, orientation and scaling the pages are laid out for: those the print
    // was given (the document's, or what the print dialog changed them to). The document's own
    // until one is set.
    void setPrintInfo(const Ref<PrintInfo>& printInfo);
    const PrintInfo* printInfo() const;

    // The factor that fits the canvas's graphics on one page of printInfo (the canvas's own print
    // settings when null): 1 ÷ the larger overshoot of their far edges past the page, never above
    // 1; 1 for a canvas without graphics.
    static double printingScale(KMModel* canvas, const PrintInfo* printInfo = nullptr);

    // Renders the shadow of every graphic of the printed canvases, last canvas first, at the
    // printed-shadow resolution into the shadow cache, so that the pages draw them from there.
    void previewShadows();

    // The pages of the canvases that count (those with a printable layer; every canvas of a
    // document of one canvas with one layer).
    int pageCount() const;
    // Page n (from 1) in the view's coordinates, points at the print scale; makes that page's
    // canvas the current one. Empty for a page past the end.
    QRectF rectForPage(int page);
    // Sizes the view to the current canvas at its print scale (turned when rotated).
    void beginPage();
    QSizeF frameSize() const { return m_frame; }
    // Draws the view's rectangle rect of the current canvas with painter, whose transform maps
    // view coordinates to the device.
    void drawPageRect(QPainter& painter, const QRectF& rect);

    KMModel* currentModel() const;
    bool currentModelRotated() const { return m_currentModelRotated; }
    QString printJobTitle() const;

    // Every page on the device, each page's rectangle placed at the print info's top left margin
    // on the paper (the device paints the whole paper); false when the device could not be
    // painted on.
    bool print(QPagedPaintDevice& device);

    QList<Ref<Graphic>> graphics() const override;

private:
    bool counts(KMModel* canvas) const;
    // The canvas's pages on the paper printed: across and down, 1 by 1 for a one-page canvas.
    QSize pageGrid(KMModel* canvas) const;
    // The canvas's total print scale and one page in canvas points (turned when the canvas is
    // turned against the paper), on printInfo's paper, margins and scaling.
    static double scaleOn(KMModel* canvas, const PrintInfo* printInfo);
    static QSizeF pageSizeOn(KMModel* canvas, const PrintInfo* printInfo);
    double currentScale() const;
    // Canvas points to the view's coordinates of the current canvas while page rect is drawn:
    // the print scale, and for a rotated canvas the quarter turn onto that page.
    QTransform canvasToView(const QRectF& rect) const;

    Ref<GraphDocument> m_document;
    int m_currentModelIndex = -1;
    bool m_currentModelRotated = false;
    QList<Ref<KMModel>> m_selectedCanvases;
    Ref<PrintInfo> m_printInfo;
    QSizeF m_frame;
};
