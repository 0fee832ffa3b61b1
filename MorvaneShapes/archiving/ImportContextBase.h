#pragma once
// What both import contexts keep alike: the graphics registered under their archived IDs, the
// layer arrays the canvas reader hands in, and the non-fatal errors in the order reported.
#include "archiving/KMModelImportContext.h"

#include "Foundation/KMError.h"

#include <QHash>

#include <optional>

class ImportContextBase : public KMModelImportContext {
public:
    ~ImportContextBase() override;

    void setGraphicForID(Graphic* graphic, const QVariant& identifier) override;
    bool replaceGraphicForID(Graphic* graphic, const QVariant& identifier) override;
    Graphic* graphicFromIDIdentifier(const QVariant& identifier) override;
    void setLayersByIndex(const QList<Ref<KMLayer>>& layers, bool amongShared) override;

    void nonFatalError(const KMError& error) override;
    void nonFatalErrorWithDomain(const QString& domain, int code, const QVariantMap& userInfo) override;
    // Every non-fatal error reported, in order; empty when there was none.
    const QList<KMError>& errors() const { return m_accumulatedErrors; }

    // Moves the graphics that other registered over to this context, as if they had registered
    // here; false, with nothing moved, when one of their IDs is registered here already (the
    // graphic reading it would have been told of the clash).
    bool adoptGraphicsByID(ImportContextBase& other);
    // The IDs graphics registered under, in no particular order.
    QList<qint64> graphicIDs() const { return m_graphicsByID.keys(); }

protected:
    ImportContextBase();
    // The handed-in layer at index; null when none was handed in or the index is past them.
    KMLayer* handedInLayer(std::optional<quint32> index, bool amongShared) const;
    // Forgets the registered graphics, with room for the number the next canvas is expected to
    // register (a hint: nested graphics register too).
    void forgetGraphics(qsizetype expected = 0);
    // Room for the number of graphics a canvas is expected to register beside those registered.
    void reserveGraphics(qsizetype expected);
    void forgetLayers();

private:
    QHash<qint64, Ref<Graphic>> m_graphicsByID;
    std::optional<QList<Ref<KMLayer>>> m_layersByIndex;
    std::optional<QList<Ref<KMLayer>>> m_layersByCombinedIndex;
    QList<KMError> m_accumulatedErrors;
};
