#pragma once
// The client-side HTML image map of exported graphics: one area per graphic that carries a link
// or a jump to a canvas, in pixels of the exported image, optionally followed by the img element
// that shows the image through the map. Links to other canvases point at their exported pages.
#include "shell/KMExportWriters.h"

#include <QTransform>

class Link;

class KMImageMapFilter : public KMImageMapWriter {
public:
    // The one filter of the process, made on first use.
    static std::shared_ptr<KMImageMapFilter> sharedImageMapFilter();

    void setHTMLExtension(const QString& extension) override { m_HTMLExtension = extension; }
    const QString& HTMLExtension() const { return m_HTMLExtension; }

    // The address of the page exported for a canvas, percent-encoded; empty for no canvas.
    QString hrefForModel(KMModel* canvas) const;

    QByteArray imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas) override;
    QByteArray HTMLRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas, const QUrl& imageFile) override;

    // The map element as text.
    QString _imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas);
    // Appends the areas of one graphic (its members' or labels' for groups and lines), each
    // with inheritedLink unless it has a link of its own.
    void appendToImageMapString(QString& map, Graphic* graphic, KMModel* canvas, const QTransform& transform,
                                Link* inheritedLink);

private:
    QString m_HTMLExtension;
};
