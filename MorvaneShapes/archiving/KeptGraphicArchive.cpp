/*
 * Makes a graphic's archive reusable by replaying what it depended on. While a graphic is
 * archived, Recorder forwards each question to the real context and notes the object and the
 * answer; keep() then moves those notes into the KeptGraphicArchive. On a later write,
 * stillHolds() puts the noted questions to the new context through the same ask() and compares the
 * answers.
 */
#include "archiving/KeptGraphicArchive.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

QVariant KeptGraphicArchive::ask(KMExportContext& context, Question question, KFObject* object)
{
    // The question alone tells the object's real class, so each Recorder method must pair its
    // question with the class cast to here.
    switch (question) {
    case Question::Model: return context.identifierForModel(static_cast<KMModel*>(object));
    case Question::ImageReference: return context.identifierForImageReference(static_cast<ImageReference*>(object));
    case Question::GraphicByIndex: return context.identifierForGraphicByIndex(static_cast<Graphic*>(object));
    case Question::GraphicByID: return context.identifierForGraphicByID(static_cast<Graphic*>(object));
    case Question::IncludesLayers: return context.includesLayers();
    case Question::Layer: return context.identifierForLayer(static_cast<KMLayer*>(object));
    case Question::SharedLayer: return context.identifierForSharedLayer(static_cast<KMLayer*>(object));
    case Question::Shape: return context.identifierForShape(static_cast<Shape*>(object));
    case Question::LineEnd: return context.identifierForLineEnd(static_cast<LineEnd*>(object));
    }
    return {};
}

bool KeptGraphicArchive::stillHolds(const Stamp& stamp, KMExportContext& context) const
{
    // Compared first, so that a changed graphic puts no question to the context.
    if (stamp != m_stamp)
        return false;
    for (const Asked& asked : m_asked) {
        KFObject* object = asked.object.get();
        // An empty weak reference has two meanings: nothing was asked about, which is replayed
        // with null, or the object has died since.
        if (asked.withObject && !object)
            return false;
        // An answer of another type (an index become a name) differs too.
        const QVariant answer = ask(context, asked.question, object);
        // The types are compared as well because QVariant finds an int 3 equal to a qint64 3.
        if (answer.metaType() != asked.answer.metaType() || answer != asked.answer)
            return false;
    }
    return true;
}

QVariant KeptGraphicArchive::Recorder::record(Question question, KFObject* object)
{
    QVariant answer = ask(m_context, question, object);
    m_asked.push_back({question, object != nullptr, KFWeakRef<KFObject>(object), answer});
    return answer;
}

QVariant KeptGraphicArchive::Recorder::identifierForShape(Shape* shape)
{
    return record(Question::Shape, shape);
}

QVariant KeptGraphicArchive::Recorder::identifierForLineEnd(LineEnd* lineEnd)
{
    return record(Question::LineEnd, lineEnd);
}

QVariant KeptGraphicArchive::Recorder::identifierForModel(KMModel* model)
{
    return record(Question::Model, model);
}

QVariant KeptGraphicArchive::Recorder::identifierForImageReference(ImageReference* reference)
{
    return record(Question::ImageReference, reference);
}

QVariant KeptGraphicArchive::Recorder::identifierForGraphicByIndex(Graphic* graphic)
{
    return record(Question::GraphicByIndex, graphic);
}

QVariant KeptGraphicArchive::Recorder::identifierForGraphicByID(Graphic* graphic)
{
    return record(Question::GraphicByID, graphic);
}

bool KeptGraphicArchive::Recorder::includesLayers() const
{
    const bool includes = m_context.includesLayers();
    // Noted here because record() is not const; m_asked is mutable for this. The replay passes a
    // null object, which ask() ignores for this question.
    m_asked.push_back({Question::IncludesLayers, false, {}, includes});
    return includes;
}

QVariant KeptGraphicArchive::Recorder::identifierForLayer(KMLayer* layer)
{
    return record(Question::Layer, layer);
}

QVariant KeptGraphicArchive::Recorder::identifierForSharedLayer(KMLayer* layer)
{
    return record(Question::SharedLayer, layer);
}

std::unique_ptr<KeptGraphicArchive> KeptGraphicArchive::Recorder::keep(const Stamp& stamp, QVariantMap archive)
{
    auto kept = std::make_unique<KeptGraphicArchive>(stamp, std::move(archive));
    kept->m_asked = std::move(m_asked);
    // A moved-from vector has no specified content; clearing it lets the next archive start
    // without old questions.
    m_asked.clear();
    return kept;
}
