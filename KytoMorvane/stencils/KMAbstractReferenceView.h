#pragma once
// A tile: a small flipped view that shows one library resource (a template here) with a preview
// image and a title. Containers ask heightForWidth() before laying tiles out; the preview is made
// on first draw, kept, and dropped whenever the tile's size changes.
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class GraphDocument;
class KMModel;
class QPainter;
class ResourceReference;

class KMAbstractReferenceView : public QWidget {
public:
    static constexpr qreal kTitleHeight = 17;      // points
    static constexpr QSizeF kDefaultFullImageSize{48, 48};
    static constexpr qreal kMargin = 20;           // points, round the image
    static constexpr qreal kPickerMargin = 10;     // points, round an image-less picker tile
    static constexpr qreal kAspectCap = 1.61;      // widest image over its height
    static constexpr qreal kPickerImageGap = 5;    // points between a picker image and its title
    static constexpr qreal kPickerBorder = 4;      // points the border grows round a picker image
    static constexpr qreal kBrowserBorder = 9;
    static constexpr qreal kTitleFontSize = 12;    // points
    static constexpr qreal kTitleStripRadius = 10; // points, the browser title's top corners
    static constexpr qreal kTitleInset = 10;       // points left and right of a browser title

    explicit KMAbstractReferenceView(QWidget* parent = nullptr);
    ~KMAbstractReferenceView() override;

    // The preview stays: only a size change drops it.
    virtual void setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex = 0);
    ResourceReference* reference() const { return m_reference.get(); }
    unsigned modelIndex() const { return m_modelIndex; }
    bool forUseInPicker() const { return m_forUseInPicker; }

    // The resource's document, opened by its reference; null when it cannot be opened.
    virtual GraphDocument* document() const = 0;
    // Canvas modelIndex of the document; null without one.
    KMModel* model() const;
    // The cached preview; the base makes none.
    virtual QImage image() { return m_image; }
    bool hasCachedImage() const { return !m_image.isNull(); }

    virtual qreal referenceTitleHeight() const { return kTitleHeight; }
    virtual QSizeF fullImageSize() const { return kDefaultFullImageSize; }
    virtual qreal heightForWidth(qreal width) const;
    QRectF contentRect() const;
    virtual QRectF imageRect() const;
    QRectF imageBorder() const;
    // The title: the reference's, with " : " and the canvas title when the document has more
    // than one canvas.
    virtual QString titleText() const;

protected:
    void setForUseInPicker(bool picker) { m_forUseInPicker = picker; }
    void setCachedImage(const QImage& image) { m_image = image; }
    void drawTitle(QPainter& painter) const;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The document open gives, asked once: a document that cannot be opened is not asked for
    // (and its error not shown) again until the tile shows another reference.
    GraphDocument* openedDocument(const std::function<GraphDocument*()>& open) const;
    // Subclasses draw their image here before the title.
    virtual void drawContents(QPainter&) {}
    // Points of the image rectangle less the title's; a tile without an image still has a place
    // for its border and selection mark.
    QSizeF imageSizeInRect() const;

private:
    Ref<ResourceReference> m_reference;
    QImage m_image;
    unsigned m_modelIndex = 0;
    bool m_forUseInPicker = false;
    mutable bool m_documentFailed = false;
};
