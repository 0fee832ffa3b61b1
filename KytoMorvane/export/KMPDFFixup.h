#pragma once
// Finishes a PDF the application printed: reads it back and writes an incremental update with
// what printing cannot say — the page box of each canvas, link annotations for click actions,
// note annotations for notes, and the document's metadata in the Info dictionary. A PDF that
// cannot be read gets no update (the plain PDF stands), with the reason logged.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSet>

class DocumentJump;
class GraphDocument;
class Graphic;
class KMAbstractDrawingView;
class KMModel;
class Link;
class PDFArray;
class PDFDictionary;
class PDFObject;
class PDFImageStandIns;
class PDFUpdate;

class KMPDFFixup : public KFObject {
public:
    // Canvas i of the list is page i + 1 of the PDF; the view, when given, measures note badges.
    KMPDFFixup(const QByteArray& pdf, const QList<KMModel*>& models, KMAbstractDrawingView* view = nullptr);
    ~KMPDFFixup() override;

    // Only these graphics (added to those of earlier calls) get annotations.
    void restrictToGraphics(const QList<Graphic*>& graphics);
    // The canvas area each page shows (points); unset, the whole canvas from (0, 0).
    void setExportRegion(const QRectF& region) { m_exportRegion = region; }
    // Canvas points to PDF units.
    void setScale(double scale) { m_scale = scale; }
    bool isValid() const { return m_update != nullptr; }
    void fixup();
    // Puts the images of standIns into the update in place of the stand-ins painted for them;
    // false when that cannot be done (the file must then be drawn without stand-ins).
    bool replaceImageStandIns(const PDFImageStandIns& standIns);
    // The bytes to append to the PDF the finisher was made with; empty when nothing changed or
    // the PDF could not be read.
    QByteArray updateSection() const;
    // The PDF the finisher was made with followed by the update section, in one buffer; pdf as
    // it is when nothing changed or it could not be read.
    QByteArray finishedPDF(const QByteArray& pdf) const;

    // A canvas rectangle (y down) in the page space of region g (y up), times scale.
    static QRectF rectToPDF(const QRectF& r, const QRectF& g, double scale);
    // Stores the text under the key as PDFDocEncoding, or UTF-16 behind the byte-order mark.
    static void setPDFString(PDFDictionary& dictionary, const QString& text, const QString& key);
    // The PDF date form "D:YYYYMMDDHHMM00Z" of the moment, in GMT.
    static QByteArray PDFDate(const QDateTime& date);

private:
    QRectF exportBoundsForPageIndex(int index) const;
    bool fixupLayout(PDFDictionary& page, KMModel* model) const;
    bool fixupAnnotations(PDFDictionary& page, KMModel* model, int pageIndex, const QRectF& bounds);
    void collectAnnotations(QList<Ref<PDFObject>>& annotations, const QList<Ref<Graphic>>& graphics, KMModel* model,
                            const QRectF& bounds);
    Ref<PDFObject> actionForLink(const QString& url);
    Ref<PDFArray> destForJump(DocumentJump* jump, KMModel* source) const;
    void setMetadata(GraphDocument* document);

    Ref<PDFUpdate> m_update;
    QList<Ref<KMModel>> m_models;
    std::optional<QSet<Graphic*>> m_onlyTheseGraphics;
    QRectF m_exportRegion{-1, -1, -1, -1};
    KMAbstractDrawingView* m_view = nullptr; // not retained: it outlives the finisher's one run
    double m_scale = 1.0;
};
