#pragma once
// What any model object needs while it reads itself: objects behind stored identifiers,
// registration of what it is itself, the legacy label-offset fix-up, and a place to report what
// went wrong without stopping the load.
#include "archiving/KMStyleImportContext.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

class Graphic;
class ImageReference;
class KMError;
class KMLabelConnection;
class KMLayer;
class KMModel;

class KMImportContext : public KMStyleImportContext {
public:
    virtual void setModelForIdentifier(KMModel* model, const QVariant& identifier) = 0;
    virtual KMModel* modelFromIdentifier(const QVariant& identifier) = 0;
    virtual Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier) = 0;

    // Records the graphic that read the archived ID, so that references read later resolve to
    // it; a later registration under the same ID replaces an earlier one.
    virtual void setGraphicForID(Graphic* graphic, const QVariant& identifier) = 0;
    // Records the graphic as setGraphicForID does; true when another graphic held the ID until
    // now. Reading asks both for every graphic, which a context may answer with one lookup.
    virtual bool replaceGraphicForID(Graphic* graphic, const QVariant& identifier)
    {
        const bool taken = graphicFromIDIdentifier(identifier) != nullptr;
        setGraphicForID(graphic, identifier);
        return taken;
    }
    virtual Graphic* graphicFromIndexIdentifier(const QVariant& identifier) = 0;
    virtual Graphic* graphicFromIDIdentifier(const QVariant& identifier) = 0;

    // The reading canvas's own layers (amongShared false) or combined layers (true).
    virtual void setLayersByIndex(const QList<Ref<KMLayer>>& layers, bool amongShared) = 0;
    virtual KMLayer* layerFromIdentifier(const QVariant& identifier, bool amongShared) = 0;

    // Older archives stored some line-label offsets with the opposite sign; labels queue
    // themselves while such an archive is read and are checked once the canvas is read.
    virtual bool labelOffsetsMayBeReversed() const = 0;
    virtual void labelOffsetMayBeReversed(KMLabelConnection* connection, const QPointF& savedLocation) = 0;
    virtual void fixReversedLabelOffsets() = 0;

    // The format version of the document being read; readers of older versions convert. Copies
    // and pastes read what this library wrote.
    static constexpr qint32 kCurrentLoadingVersion = 6;
    virtual qint32 loadingVersion() const { return kCurrentLoadingVersion; }

    virtual void nonFatalError(const KMError& error) = 0;
    virtual void nonFatalErrorWithDomain(const QString& domain, int code, const QVariantMap& userInfo) = 0;
};
