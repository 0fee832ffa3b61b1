// GraphDocument: the canvas and master-canvas lists and their undoable edits.
#include "document/GraphDocument.h"

#include "MorvaneShapes.h"
#include "archiving/DuplicationContext.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "document/TakenSheetTitles.h"
#include "graphics/Graphic.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QSet>

#include <algorithm>

// Keeps the document's two ordered lists, canvases and master canvases, and offers two ways to
// change them. The plain add and remove calls, used while reading a file, touch only the lists and
// back pointers. The insert, delete and move calls are for edits: they also register their inverse
// with the undo manager and post a change notification, and insertion and deletion serve as each
// other's undo. Every insertion ends in a check that gives the canvas an identifier and title
// unique within its own list.
const QString GraphDocument::FormatTypeName = QStringLiteral("KytoMorvane Format");
const QString GraphDocument::StencilTypeName = QStringLiteral("KytoMorvane Stencil");
const QString GraphDocument::TemplateTypeName = QStringLiteral("KytoMorvane Template");
const QString GraphDocument::DiagramStyleTypeName = QStringLiteral("KytoMorvane Diagram Style");
const QString GraphDocument::PreviousModelsKey = QStringLiteral("GraphDocument: Previous Models");
const QString GraphDocument::PreviousMasterModelsKey = QStringLiteral("GraphDocument: Previous Master Models");

namespace GraphDocumentModelsDetail {

// The variant holds its own copy of the list with references to the canvases, so receivers of the
// notification still see the list as it was after the member has changed.
QVariant listVariant(const QList<Ref<KMModel>>& list)
{
    return QVariant::fromValue(list);
}

} // namespace GraphDocumentModelsDetail

using namespace GraphDocumentModelsDetail;

// Registers no undo, posts nothing and leaves title and identifier unchecked; a caller has to run
// that check itself, as the loader does once the canvas is read.
void GraphDocument::addModel(const Ref<KMModel>& model)
{
    m_models.append(model);
    model->setDocument(this);
}

void GraphDocument::addMasterModel(const Ref<KMModel>& master)
{
    m_masterModels.append(master);
    master->setDocument(this);
}

// Takes a canvas out of whichever list holds it, with no undo entry. Used by the loader to drop a
// canvas that failed to read.
void GraphDocument::removeModel(KMModel* model)
{
    // The list may hold the last reference, and the canvas is still used after it has left the
    // list.
    const Ref<KMModel> keep(model);
    if (model->isMasterModel())
        model->clearDependentModels();
    m_models.removeIf([model](const Ref<KMModel>& m) { return m.get() == model; });
    m_masterModels.removeIf([model](const Ref<KMModel>& m) { return m.get() == model; });
    // Cleared only while it still points here, so a canvas that has since joined another document
    // keeps its new owner.
    if (model->document() == this)
        model->setDocument(nullptr);
}

bool GraphDocument::hasOnlyOneModelAndOneLayer() const
{
    return m_models.size() == 1 && m_models.first()->layers().size() == 1;
}

void GraphDocument::postDocumentChangedNotification(const QVariantMap& userInfo)
{
    if (m_allowsNotifications)
        NotificationCenter::defaultCenter().post(DocumentDidChangeNotification, this, userInfo);
}

// The document's undo entries hold it by plain pointer: its own undo manager keeps them, and a
// reference would keep the document alive for ever.
void GraphDocument::insertInList(QList<Ref<KMModel>>& list, const Ref<KMModel>& model, qsizetype index, bool master)
{
    // A null canvas, or one already in the list, changes nothing and leaves no undo entry behind.
    if (!model || list.contains(model))
        return;
    prepareUndoToDisplayTheActiveDocument();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = this, model, master] {
            // The closure holds the canvas by counted reference, so it stays alive for as long as
            // the undo entry does.
            master ? self->deleteMasterModel(model.get()) : self->deleteModel(model.get());
        });
    model->setDocument(this);
    // Out-of-range positions are pulled in: in a list of three, 9 appends at 3 and -1 inserts at
    // 0.
    list.insert(std::clamp<qsizetype>(index, 0, list.size()), model);
    // Must follow the insertion, because the check tells a master from a canvas by looking for it
    // in the master list, and numbers an untitled one by the list's size.
    checkSheetTitleForInsertedModel(model.get());
    postDocumentChangedNotification();
}

void GraphDocument::insertModel(const Ref<KMModel>& model, qsizetype index)
{
    insertInList(m_models, model, index, false);
}

void GraphDocument::insertMasterModel(const Ref<KMModel>& master, qsizetype index)
{
    insertInList(m_masterModels, master, index, true);
}

void GraphDocument::deleteModel(KMModel* model)
{
    deleteModels({model}, {});
}

void GraphDocument::deleteMasterModel(KMModel* master)
{
    deleteModels({}, {master});
}

// Records the position at the moment of removal, which makes batches undo correctly. Deleting A
// and then B from A, B, C records 0 for both; undone in reverse, B returns at 0 and then A at 0,
// giving A, B, C again.
void GraphDocument::removeFromList(QList<Ref<KMModel>>& list, KMModel* model, bool master)
{
    const qsizetype index = list.indexOf(Ref<KMModel>(model));
    if (index < 0)
        return;
    // Taken before the removal, since this reference and the copy in the undo entry may be all
    // that keeps the canvas alive.
    const Ref<KMModel> keep = list[index];
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = this, keep, index, master] {
            master ? self->insertMasterModel(keep, index) : self->insertModel(keep, index);
        });
    list.removeAt(index);
    if (model->document() == this)
        model->setDocument(nullptr);
}

// Deletes a batch under a single notification that carries the former contents of each list that
// was asked to change. Null entries are skipped.
void GraphDocument::deleteModels(const QList<KMModel*>& models, const QList<KMModel*>& masters)
{
    QVariantMap userInfo;
    prepareUndoToDisplayTheActiveDocument();
    if (!models.isEmpty()) {
        userInfo.insert(PreviousModelsKey, listVariant(m_models));
        // Links to masters are cut for the whole batch before the first removal, while all of its
        // canvases are still in the document. The masters below are treated the same way.
        for (KMModel* model : models)
            if (model)
                model->clearMasterModels();
        for (KMModel* model : models)
            if (model)
                removeFromList(m_models, model, false);
    }
    if (!masters.isEmpty()) {
        userInfo.insert(PreviousMasterModelsKey, listVariant(m_masterModels));
        for (KMModel* master : masters)
            if (master)
                master->clearDependentModels();
        for (KMModel* master : masters)
            if (master)
                removeFromList(m_masterModels, master, true);
    }
    postDocumentChangedNotification(userInfo);
}

// The undo records the index that puts the canvas back exactly: moved down (i < k) it now sits
// at k - 1, so the position before removal that returns it to i is i itself; moved up it sits
// at k, and returning it to i counts i + 1 positions before removal.
void GraphDocument::moveModel(KMModel* model, qsizetype index)
{
    // A master that is not in this document's master list is looked for among the canvases, not
    // found there, and left alone.
    const bool master = model && model->isMasterModel() && m_masterModels.contains(Ref<KMModel>(model));
    QList<Ref<KMModel>>& list = master ? m_masterModels : m_models;
    const Ref<KMModel> keep(model);
    const qsizetype old = list.indexOf(keep);
    if (old < 0)
        return;
    index = std::clamp<qsizetype>(index, 0, list.size());
    // The index counts positions before the removal. In A, B, C, D, moving A to 3 places it at 2
    // and gives B, C, A, D, with 0 recorded for undo; moving D to 1 gives A, D, B, C and records
    // 4.
    const qsizetype placed = old < index ? index - 1 : index;
    // Both the canvas's own position and the one right after it mean no move: for a canvas at 1,
    // the indexes 1 and 2 end here with no undo entry or notification.
    if (placed == old)
        return;
    const QVariantMap userInfo{{master ? PreviousMasterModelsKey : PreviousModelsKey, listVariant(list)}};
    prepareUndoToDisplayTheActiveDocument();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = this, keep, back = old < index ? old : old + 1] {
            self->moveModel(keep.get(), back);
        });
    list.removeAt(old);
    list.insert(placed, keep);
    postDocumentChangedNotification(userInfo);
}

Ref<KMModel> GraphDocument::addModelAtIndex(qsizetype index)
{
    Ref<KMModel> model = makeRef<KMModel>();
    insertModel(model, index);
    return model;
}

Ref<KMModel> GraphDocument::addModel()
{
    return addModelAtIndex(m_models.size());
}

Ref<KMModel> GraphDocument::addMasterModelAtIndex(qsizetype index)
{
    Ref<KMModel> master = KMModel::createMasterModel();
    insertMasterModel(master, index);
    return master;
}

Ref<KMModel> GraphDocument::addMasterModel()
{
    return addMasterModelAtIndex(m_masterModels.size());
}

// Copies by archiving the original and reading the archive into a new canvas that is already in
// the document, so the undo entry of that insertion is what removes the copy. One context serves
// both halves and must be switched to importing between them. Returns null for a null original.
Ref<KMModel> GraphDocument::duplicateModel(KMModel* model, qsizetype index, bool isMaster)
{
    if (!model)
        return {};
    const Ref<KMModel> keep(model);
    Ref<KMModel> copy = isMaster ? addMasterModelAtIndex(index) : addModelAtIndex(index);
    const Ref<DuplicationContext> context = makeRef<DuplicationContext>(model, true);
    const QVariantMap archive = model->propertyListRepresentation(context.get());
    context->beginImportForModel(copy.get());
    copy->loadPropertyListRepresentation(archive, context.get(), true);
    for (const Ref<Graphic>& g : copy->graphics())
        g->didChange(0);
    // The insertion checked the canvas while it was still empty; the archive may since have given
    // it the original's title and identifier, so the check runs again.
    checkSheetTitleForInsertedModel(copy.get());
    possiblyPresentWarnings(context->errors());
    return copy;
}

Ref<KMModel> GraphDocument::duplicateModel(KMModel* model, qsizetype index)
{
    return duplicateModel(model, index, model && model->isMasterModel());
}

// Gathers titles and identifiers from the canvas's own list only, so a master and a canvas may
// share a title. The canvas itself is left out, or it would always clash with its own title.
void GraphDocument::checkSheetTitleForInsertedModel(KMModel* model)
{
    const bool master = m_masterModels.contains(Ref<KMModel>(model));
    TakenSheetTitles others;
    others.titles.reserve((master ? m_masterModels : m_models).size());
    for (const Ref<KMModel>& other : master ? m_masterModels : m_models)
        if (other.get() != model)
            others.take(other->sheetTitle(), other->uniqueID());
    checkSheetTitleForInsertedModel(model, master, others);
}

void GraphDocument::checkSheetTitleForInsertedModel(KMModel* model, bool master, TakenSheetTitles& others)
{
    // Zero counts as no identifier yet. With 3 and 7 taken, a second 3 becomes 8, while an unused
    // identifier is kept.
    if (model->uniqueID() == 0 || others.identifiers.contains(model->uniqueID()))
        model->setUniqueID(others.highestIdentifier + 1);
    const QString title = model->sheetTitle();
    if (!title.isEmpty()) {
        if (!others.titles.contains(title))
            return;
        QString base = title;
        qint64 count = 2;
        // A number at the end of a taken title is continued rather than added to: a second "Plan
        // 4" searches on from 4 with the base "Plan". A title without a final number of at least 1
        // is kept whole and counted from 2, so a second "Plan" tries "Plan 2" and a second "Plan
        // 0" tries "Plan 0 2".
        if (const qsizetype blank = title.lastIndexOf(u' '); blank >= 0) {
            if (const qint64 n = KMModel::integerValueOfText(QStringView(title).mid(blank + 1)); n >= 1) {
                base = title.left(blank);
                count = n;
            }
        }
        model->internalSetSheetTitle(others.titles.firstFree(base, count, [&base](qint64 n) {
            return QStringLiteral("%1 %2").arg(base).arg(n);
        }));
        return;
    }
    const QString format = KFLocalizedString(master ? QStringLiteral("Shared %d") : QStringLiteral("Canvas %d"),
                                             QString(), MorvaneShapesBundleIdentifier);
    // The canvas is already in the list and counts itself, so an untitled third canvas starts the
    // search at "Canvas 3".
    const qint64 count = (master ? m_masterModels : m_models).size();
    // The family's first character cannot begin a title's base, so the two numberings keep apart.
    model->internalSetSheetTitle(others.titles.firstFree(QString(QChar(0)) + format, count, [&format](qint64 n) {
        return QString(format).replace(QStringLiteral("%d"), QString::number(n));
    }));
}

// Visits the graphics of the canvases only; those on master canvases are not passed to the
// function.
void GraphDocument::applyFunctionToGraphics(void (*function)(Graphic*, void*, void*), void* context)
{
    for (const Ref<KMModel>& model : std::as_const(m_models))
        model->applyFunctionToGraphics(function, context);
}

bool GraphDocument::isPalette() const
{
    return m_isPalette || m_fileType == StencilTypeName;
}
