#pragma once
// A graphic's archive kept from one document write for the next, so that writing a large
// document again (the autosave, every few minutes) archives only the graphics that changed in
// between. The archive is only as good as what it was made from, so it keeps:
//  - the graphic's change counts and identifier as they stood: the graphic drops the archive on
//    every change it is told of, and one made before a change it was not told of still differs
//    in a count;
//  - every question the graphic asked its export context (which shape, line end, image, layer,
//    canvas or graphic it refers to) with the answer: a context that must learn what the
//    document refers to (custom shapes, images met) is asked them again in the same order, and
//    any answer that differs, or any object gone since, means the graphic is archived afresh.
#include "archiving/KMExportContext.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QVariantMap>

#include <array>
#include <memory>
#include <vector>

class KFObject;

class KeptGraphicArchive {
public:
    // What a graphic's archive rests on besides the questions: its change counts and identifier.
    using Stamp = std::array<qint32, 6>;

    KeptGraphicArchive(const Stamp& stamp, QVariantMap archive) : m_stamp(stamp), m_archive(std::move(archive)) {}

    const QVariantMap& archive() const { return m_archive; }
    // Asks context the questions again; true when the stamp is still the graphic's and every
    // answer is the one the archive holds.
    bool stillHolds(const Stamp& stamp, KMExportContext& context) const;

    // A context that passes every question on to another and keeps them, with their answers,
    // for the archive being made.
    class Recorder;

private:
    friend class Recorder;
    enum class Question : quint8 { Model, ImageReference, GraphicByIndex, GraphicByID, IncludesLayers, Layer, SharedLayer, Shape, LineEnd };
    struct Asked {
        Question question;
        bool withObject;            // false: asked about none (a line without a head arrow)
        KFWeakRef<KFObject> object; // never keeps what it refers to alive
        QVariant answer;
    };
    static QVariant ask(KMExportContext& context, Question question, KFObject* object);

    Stamp m_stamp;
    QVariantMap m_archive;
    std::vector<Asked> m_asked;
};

class KeptGraphicArchive::Recorder : public KMExportContext {
public:
    explicit Recorder(KMExportContext& context) : m_context(context) {}

    QVariant identifierForShape(Shape* shape) override;
    QVariant identifierForLineEnd(LineEnd* lineEnd) override;
    QVariant identifierForModel(KMModel* model) override;
    QVariant identifierForImageReference(ImageReference* reference) override;
    QVariant identifierForGraphicByIndex(Graphic* graphic) override;
    QVariant identifierForGraphicByID(Graphic* graphic) override;
    bool includesLayers() const override;
    QVariant identifierForLayer(KMLayer* layer) override;
    QVariant identifierForSharedLayer(KMLayer* layer) override;

    // The archive made through this context, with what was asked while it was made.
    std::unique_ptr<KeptGraphicArchive> keep(const Stamp& stamp, QVariantMap archive);

private:
    QVariant record(Question question, KFObject* object);

    KMExportContext& m_context;
    mutable std::vector<Asked> m_asked;
};
