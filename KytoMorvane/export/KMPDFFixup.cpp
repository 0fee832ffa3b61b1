/*
 * Finishes an exported PDF by adding to it rather than rewriting it. The constructor reads the
 * bytes into a storage, fixup pairs page n with canvas n to set page sizes, links and note
 * annotations and then fills the document information, and each changed or new object is collected
 * in one PDFUpdate. finishedPDF puts that update behind the original bytes, so it comes last,
 * after restrictToGraphics, fixup and replaceImageStandIns. If the PDF cannot be read there is no
 * update: fixup does nothing and finishedPDF gives the input back.
 */
#include "export/KMPDFFixup.h"

#include "export/KMPDFStandInReplacement.h"

#include "shell/KMPreferences.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFString.h"
#include "PDFUpdate.h"
#include "PDFUpdateXref.h"
#include "Foundation/AttributedString.h"
#include "Foundation/BackgroundRelease.h"
#include "Foundation/PoolHandOver.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/Link.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <functional>

namespace KMPDFFixupDetail {

// The note annotation's colour, a pale yellow (the blue is 127/255 as a 32-bit float).
constexpr float kNoteColor[3] = {1.0f, 1.0f, 127.0f / 255.0f};
constexpr qreal kMinimumPageSide = 1.0; // points
// The link types that become PDF links; collectAnnotations writes no link for another type.
constexpr int kURLLink = 0;
constexpr int kDocumentJumpLink = 3;
constexpr int kFileLink = 4;

Ref<PDFObject> name(const char* text) { return PDFName::nameWithString(QLatin1String(text)); }

// Without a Border entry a PDF viewer draws a line one point wide around a link; a width of zero,
// the third number, keeps links invisible.
Ref<PDFArray> zeroBorder()
{
    Ref<PDFArray> border = makeRef<PDFArray>();
    for (int i = 0; i < 3; ++i)
        border->addInt(0);
    return border;
}

} // namespace KMPDFFixupDetail

using namespace KMPDFFixupDetail;

// The models must come in page order, since pages and canvases are matched by index alone. They
// are held by reference count for the life of the fixup.
KMPDFFixup::KMPDFFixup(const QByteArray& pdf, const QList<KMModel*>& models, KMAbstractDrawingView* view) : m_view(view)
{
    for (KMModel* model : models)
        m_models.append(Ref<KMModel>(model));
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    if (!storage->processData()) {
        qWarning().noquote() << QStringLiteral("The exported PDF could not be read back to finish it: %1").arg(storage->errorString());
        return;
    }
    // Set only after a successful read; a null m_update is how the other methods know that there
    // is nothing to work on.
    m_update = makeRef<PDFUpdate>(storage);
}

KMPDFFixup::~KMPDFFixup()
{
    if (!m_update)
        return;
    // The tree read back from a large file is let go of on a pool thread: the caller waits for the
    // file, not for the freeing of every object of it. Nothing outside the tree refers into it.
    const PDFStorage* storage = m_update->storage();
    if (!storage || storage->data().size() < kBackgroundReleaseBytes) {
        m_update->invalidate();
        return;
    }
    // The lambda is mutable so that it can let go of its own reference, which makes the release
    // happen inside the task.
    std::function<void()> task = [update = std::move(m_update)]() mutable {
        PoolHandOver::takenOver();
        update->invalidate();
        update = {};
    };
    // Announced before the task starts, so that takenOver() on the pool thread cannot come first.
    PoolHandOver::handedOver();
    QThreadPool::globalInstance()->start(std::move(task));
}

// Repeated calls add up. Even an empty list creates the set, and an empty set lets no graphic
// through, whereas no set at all means no restriction. It has to be called before fixup().
void KMPDFFixup::restrictToGraphics(const QList<Graphic*>& graphics)
{
    if (!m_onlyTheseGraphics)
        m_onlyTheseGraphics.emplace();
    for (Graphic* graphic : graphics)
        m_onlyTheseGraphics->insert(graphic);
}

// Moves r into the exported area g and turns it over, as y runs down on a canvas and up in a PDF;
// the result's y is the lower edge. With g 200 by 100 at the origin, r at (10, 20) sized 30 by 40
// and scale 2, y is 100 - 60 = 40, and the result lies at (20, 80) sized 60 by 80.
QRectF KMPDFFixup::rectToPDF(const QRectF& r, const QRectF& g, double scale)
{
    QRectF result(r.x() - g.x(), (g.y() + g.height()) - (r.y() + r.height()), r.width(), r.height());
    if (scale != 1.0)
        result = QRectF(result.x() * scale, result.y() * scale, result.width() * scale, result.height() * scale);
    return result;
}

// A null text leaves the entry alone, while an empty one that is not null is still passed on. If
// the text cannot be encoded, the dictionary keeps what it had under the key.
void KMPDFFixup::setPDFString(PDFDictionary& dictionary, const QString& text, const QString& key)
{
    if (text.isNull() || key.isEmpty())
        return;
    if (const std::optional<QByteArray> bytes = convertToPDFDocEncoding(text, -2))
        dictionary.setObject(key, makeRef<PDFString>(*bytes));
}

// The time is converted to UTC and its seconds are written as 00: 14:05:37 two hours east of UTC
// ends in 120500Z.
QByteArray KMPDFFixup::PDFDate(const QDateTime& date)
{
    return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("'D:'yyyyMMddHHmm'00Z'")).toLatin1();
}

QRectF KMPDFFixup::exportBoundsForPageIndex(int index) const
{
    // A negative width stands for no region; a region that is set holds for every page, otherwise
    // the page shows its whole canvas.
    if (m_exportRegion.width() >= 0)
        return m_exportRegion;
    return QRectF(QPointF(), m_models[index]->canvasSize());
}

void KMPDFFixup::fixup()
{
    if (!m_update)
        return;
    PDFStorage* storage = m_update->storage();
    // The counts can differ, and only indexes valid in both lists may be used below.
    const int pages = int(std::min<qsizetype>(m_models.size(), storage->pages().size()));
    if (pages < m_models.size())
        qWarning().noquote() << QStringLiteral("The exported PDF has %1 pages for %2 canvases.").arg(pages).arg(m_models.size());
    for (int index = 0; index < pages; ++index) {
        const PDFPage* page = storage->pages()[index].get();
        KMModel* model = m_models[index].get();
        // The changes go into a copy with the page's entries, which then takes the page's place
        // under the same object number, so references to the page stay valid.
        Ref<PDFDictionary> copy = makeRef<PDFDictionary>(page->pageDictionary()->entries());
        bool changed = false;
        if (m_models.size() > 1)
            changed = fixupLayout(*copy, model);
        // The call stands left of the || so that it runs even when fixupLayout has already set
        // changed.
        changed = fixupAnnotations(*copy, model, index, exportBoundsForPageIndex(index)) || changed;
        if (changed)
            m_update->setObject(copy, page->objectNumber());
    }
    // A file has one information dictionary, so the first canvas that belongs to a document
    // supplies it and the loop ends.
    for (const Ref<KMModel>& model : m_models)
        if (GraphDocument* document = model->document()) {
            setMetadata(document);
            break;
        }
}

bool KMPDFFixup::fixupLayout(PDFDictionary& page, KMModel* model) const
{
    // A canvas without a size still prints as a page of one point, not a box of nothing.
    const QSizeF size = (model->canvasSize() * m_scale).expandedTo(QSizeF(kMinimumPageSide, kMinimumPageSide));
    page.setObject(QStringLiteral("MediaBox"), PDFArray::newFromRect(QRectF(QPointF(), size)));
    return true;
}

// Returns whether the page dictionary itself was changed. Annotations already in the file stay in
// front of the added ones.
bool KMPDFFixup::fixupAnnotations(PDFDictionary& page, KMModel* model, int pageIndex, const QRectF& bounds)
{
    QList<Ref<PDFObject>> added;
    collectAnnotations(added, model->allGraphics(), model, bounds);
    if (added.isEmpty())
        return false;
    Ref<PDFArray> combined = makeRef<PDFArray>();
    // A page may hand down its list from the tree; a list handed down is shared by other pages,
    // so it is copied onto this page rather than changed.
    PDFObject* existing = page.objectForKey(QStringLiteral("Annots"));
    // Remembers whether the list is the page's own, because existing may be replaced by an
    // inherited one just below.
    const bool own = existing != nullptr;
    if (!own)
        existing = m_update->storage()->pages()[pageIndex]->inheritedObjectForKey(QStringLiteral("Annots"));
    // An entry that does not lead to an array adds nothing, and the page then gets the new
    // annotations alone.
    if (PDFObject* resolved = existing ? existing->realObject() : nullptr)
        if (PDFArray* array = resolved->array())
            combined->addObjects(array->objects());
    combined->addObjects(added);
    // The page already points at this object, so giving the number a new array is enough and the
    // page can stay as it is. An inherited reference must not take this way, or the annotations
    // would show up on the other pages too.
    if (own && existing->objectType() == PDFObject::ReferenceKind) {
        m_update->setObject(combined, existing->objectNumber());
        return false;
    }
    page.setObject(QStringLiteral("Annots"), m_update->referenceToNewIndirectObject(combined));
    return true;
}

void KMPDFFixup::collectAnnotations(QList<Ref<PDFObject>>& annotations, const QList<Ref<Graphic>>& graphics, KMModel* model,
                                    const QRectF& bounds)
{
    // Walked from the end, so the annotations of the first graphic come last in the array.
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it) {
        Graphic* graphic = it->get();
        // Members are visited before the group itself is tested, so a member can get annotations
        // although its group is outside the bounds or not among the chosen graphics. Each member
        // has to pass the same tests on its own.
        if (auto* group = dynamic_cast<Group*>(graphic))
            collectAnnotations(annotations, group->graphics(), model, bounds);
        if (m_onlyTheseGraphics && !m_onlyTheseGraphics->contains(graphic))
            continue;
        if (!graphic->frame().intersects(bounds))
            continue;
        if (Link* link = graphic->link()) {
            PDFDictionary::Entries entries;
            if (link->linkType() == kURLLink) {
                if (Ref<PDFObject> action = actionForLink(link->url()))
                    entries.insert(QStringLiteral("A"), action);
            } else if (link->linkType() == kFileLink) {
                if (Ref<PDFObject> action = actionForLink(QUrl::fromLocalFile(link->url()).toString()))
                    entries.insert(QStringLiteral("A"), action);
            } else if (link->linkType() == kDocumentJumpLink) {
                if (Ref<PDFArray> destination = destForJump(link->documentJump(), model))
                    entries.insert(QStringLiteral("Dest"), destination);
            }
            // Still empty if the type is not handled, the address is empty or cannot be encoded,
            // or the jump leads to no exported page; a link that does nothing is then left out.
            if (!entries.isEmpty()) {
                entries.insert(QStringLiteral("Type"), name("Annot"));
                entries.insert(QStringLiteral("Subtype"), name("Link"));
                entries.insert(QStringLiteral("Rect"), PDFArray::newFromRect(rectToPDF(graphic->frame(), bounds, m_scale)));
                entries.insert(QStringLiteral("Border"), zeroBorder());
                annotations.append(makeRef<PDFDictionary>(entries));
            }
        }
        const QString notes = graphic->notes().string();
        if (KMPreferences::exportMorvaneNotes() && !notes.trimmed().isEmpty()) {
            Ref<PDFDictionary> note = makeRef<PDFDictionary>();
            note->setObject(QStringLiteral("Type"), name("Annot"));
            note->setObject(QStringLiteral("Subtype"), name("Text"));
            note->setObject(QStringLiteral("Name"), name("Note"));
            Ref<PDFArray> color = makeRef<PDFArray>();
            for (const float component : kNoteColor)
                color->addFloat(component);
            note->setObject(QStringLiteral("C"), color);
            // With a view the annotation sits where the note badge is drawn; without one it covers
            // the graphic's frame.
            const QRectF badge = m_view ? graphic->noteIndicatorBoundsInView(m_view) : graphic->frame();
            note->setObject(QStringLiteral("Rect"), PDFArray::newFromRect(rectToPDF(badge, bounds, m_scale)));
            setPDFString(*note, notes, QStringLiteral("Contents"));
            annotations.append(note);
        }
    }
}

// Gives null for an address that is empty or cannot be encoded. Otherwise the action joins the
// update at once as an object of its own, and the annotation holds only a reference to it.
Ref<PDFObject> KMPDFFixup::actionForLink(const QString& url)
{
    if (url.isEmpty())
        return {};
    const std::optional<QByteArray> encoded = convertToPDFDocEncoding(url, -1);
    if (!encoded)
        return {};
    Ref<PDFDictionary> action = makeRef<PDFDictionary>();
    action->setObject(QStringLiteral("Type"), name("Action"));
    action->setObject(QStringLiteral("S"), name("URI"));
    action->setObject(QStringLiteral("URI"), makeRef<PDFString>(*encoded));
    return m_update->referenceToNewIndirectObject(action);
}

// Gives null whenever the jump has no page in this file to lead to, and the caller then makes no
// link.
Ref<PDFArray> KMPDFFixup::destForJump(DocumentJump* jump, KMModel* source) const
{
    if (!jump || !jump->isValid())
        return {};
    // Compares by identity; -1 means that the canvas is not part of this export.
    const auto indexOf = [this](KMModel* model) {
        for (qsizetype i = 0; i < m_models.size(); ++i)
            if (m_models[i].get() == model)
                return i;
        return qsizetype(-1);
    };
    qsizetype target = -1;
    const qsizetype count = m_models.size();
    switch (jump->type()) {
    case DocumentJump::SelectGraphic:
    case DocumentJump::ViewPoint:
    case DocumentJump::ZoomRect:
    case DocumentJump::ArbitraryModel:
        target = indexOf(jump->model());
        break;
    case DocumentJump::PreviousModel:
    case DocumentJump::NextModel: {
        const qsizetype from = indexOf(source);
        if (from < 0)
            return {};
        // Both directions wrap around: of three canvases, previous from 0 gives 2 and next from 2
        // gives 0. With a single canvas both lead back to it.
        target = jump->type() == DocumentJump::PreviousModel ? (from == 0 ? count - 1 : from - 1)
                                                             : (from + 1 == count ? 0 : from + 1);
        break;
    }
    default:
        return {};
    }
    if (target < 0)
        return {};
    // Pages are counted from 1 here, so canvas 0 is page 1. The result is checked because the file
    // may have fewer pages than there are canvases.
    Ref<PDFObject> page = PDFPage::xrefForPage(uint32_t(target) + 1, *m_update->storage());
    if (!page)
        return {};
    Ref<PDFArray> destination = makeRef<PDFArray>();
    destination->addObject(page);
    // The rectangles below lie on the target canvas, so its bounds are needed, not those of the
    // page that holds the link.
    const QRectF bounds = exportBoundsForPageIndex(int(target));
    if (jump->type() == DocumentJump::SelectGraphic && jump->graphic()) {
        destination->addObject(name("FitR"));
        destination->addRect(rectToPDF(jump->graphic()->frame(), bounds, m_scale), true);
    } else if (jump->type() == DocumentJump::ZoomRect) {
        destination->addObject(name("FitR"));
        destination->addRect(rectToPDF(jump->zoomRect(), bounds, m_scale), true);
    } else {
        // Jumps to a canvas or a view point show the whole page, and so does a graphic jump whose
        // graphic is missing.
        destination->addObject(name("Fit"));
    }
    return destination;
}

void KMPDFFixup::setMetadata(GraphDocument* document)
{
    PDFObject* infoEntry = m_update->storage()->trailerDictionary()->objectForKey(QStringLiteral("Info"));
    PDFObject* info = infoEntry ? infoEntry->realObject() : nullptr;
    // The dictionary is replaced by object number, which only a referenced one has; a missing or
    // directly stored one is left alone.
    if (!info || !info->dictionary() || infoEntry->objectType() != PDFObject::ReferenceKind)
        return;
    // Starting from the existing entries keeps those that are not set below.
    Ref<PDFDictionary> metadata = makeRef<PDFDictionary>(info->dictionary()->entries());
    const QString creator = document->valueForKey(QStringLiteral("creator")).toString();
    const QString modifier = document->valueForKey(QStringLiteral("lastModifier")).toString();
    // The creator alone is named if the last modifier is the same or unknown, the modifier alone
    // if there is no creator, and otherwise both, the creator on the first line.
    QString author = creator;
    if (creator.isEmpty())
        author = modifier;
    else if (!modifier.isEmpty() && modifier != creator)
        author = QStringLiteral("%1\n%2").arg(creator, modifier);
    if (!author.isEmpty())
        setPDFString(*metadata, author, QStringLiteral("Author"));
    if (document->creationDate().isValid())
        setPDFString(*metadata, QString::fromLatin1(PDFDate(document->creationDate())), QStringLiteral("CreationDate"));
    if (document->lastModificationDate().isValid())
        setPDFString(*metadata, QString::fromLatin1(PDFDate(document->lastModificationDate())), QStringLiteral("ModDate"));
    // Trimming removes the space left over when the application has no version or no name.
    setPDFString(*metadata,
                 QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()).trimmed(),
                 QStringLiteral("Creator"));
    // A document without a file gives no title, and an existing Title entry stays as it was.
    if (!document->fileURL().isEmpty())
        setPDFString(*metadata, document->displayName(), QStringLiteral("Title"));
    m_update->setObject(metadata, infoEntry->objectNumber());
}

// The replacements join the same update as the work of fixup(), so they must be made before
// finishedPDF() is called. Without an update the result is false.
bool KMPDFFixup::replaceImageStandIns(const PDFImageStandIns& standIns)
{
    return m_update && KMPDFStandInReplacement::replaceStandIns(*m_update, standIns);
}

QByteArray KMPDFFixup::updateSection() const { return m_update ? m_update->updateSection() : QByteArray(); }

// Expects the same bytes the constructor was given, because the update's offsets are worked out
// for them. With nothing to change they are returned as they are.
QByteArray KMPDFFixup::finishedPDF(const QByteArray& pdf) const
{
    if (!m_update || m_update->isEmpty())
        return pdf;
    // The section's offsets count from the file's header, as the file's own do, so it goes
    // right behind the bytes given, whatever stands before the header.
    return m_update->updatedData(pdf);
}
