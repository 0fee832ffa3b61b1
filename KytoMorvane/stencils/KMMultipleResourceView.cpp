/*
 * Turns a list of library items and references into a column of tiles. setResources flattens the
 * input into m_selectedResources; resetSubviewsWithSearchString then makes or reuses a tile for
 * each canvas, swaps the new list into m_tiles and discards what is left over. tile() stacks the
 * result and sets the height of the area. Notifications about stencils that went missing or came
 * back go out last, when the view is consistent again.
 */
#include "stencils/KMMultipleResourceView.h"

#include "stencils/KMAbstractStencilView.h"
#include "stencils/KMMissingStencilView.h"
#include "stencils/KMOutlineStyleView.h"
#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMRemoteStencilReferenceView.h"
#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilView.h"
#include "stencils/KMStencilWellView.h"
#include "stencils/KMTemplateView.h"

#include "document/GraphDocument.h"
#include "document/KMOutlineStyleReference.h"
#include "document/KMStencilReference.h"
#include "document/KMTemplateReference.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

const QString StencilHasChangedNotification = QStringLiteral("StencilHasChanged");

namespace {

// Asked again on each call, so a changed preference shows at the next rebuild.
bool useStencilWells()
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(KMStencilReference::UseStencilWellsKey);
}

// Whatever matches none of the tested classes counts as Template.
KMMultipleResourceView::TileKind kindOfTile(const KMAbstractReferenceView* tile)
{
    using Kind = KMMultipleResourceView::TileKind;
    if (dynamic_cast<const KMMissingStencilView*>(tile))
        return Kind::Missing;
    if (dynamic_cast<const KMStencilWellView*>(tile))
        return Kind::StencilWell;
    if (dynamic_cast<const KMStencilView*>(tile))
        return Kind::StencilView;
    if (dynamic_cast<const KMOutlineStyleView*>(tile))
        return Kind::OutlineStyle;
    return Kind::Template;
}

// The tile has no parent yet; resetSubviewsWithSearchString adopts it once the whole list is
// ready.
KMAbstractReferenceView* makeBrowserTile(KMMultipleResourceView::TileKind kind)
{
    using Kind = KMMultipleResourceView::TileKind;
    switch (kind) {
    case Kind::Template:
        return new KMTemplateView();
    case Kind::OutlineStyle:
        return new KMOutlineStyleView();
    case Kind::StencilView:
        return new KMStencilView();
    case Kind::StencilWell:
        return new KMStencilWellView();
    case Kind::Missing:
        return new KMMissingStencilView();
    }
    return nullptr;
}

// Rounded up to whole points, so 40.2 becomes 41 and the next tile starts on a whole coordinate.
qreal tileHeight(const KMAbstractReferenceView* tile, qreal width) { return std::ceil(tile->heightForWidth(width)); }

} // namespace

KMAbstractReferenceView* KMMultipleResourceView::makeTile(TileKind kind) const
{
    return makeBrowserTile(kind);
}

KMMultipleResourceView::KMMultipleResourceView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

KMMultipleResourceView::~KMMultipleResourceView() = default;

// Rebuilds with an empty search string, so an earlier search does not carry over to the new
// resources.
void KMMultipleResourceView::setResources(const QList<Ref<KFObject>>& resources)
{
    m_selectedResources.clear();
    addResources(resources);
    resetSubviews();
    update();
}

// Appends without clearing, since it calls itself for the children of a folder. Items without a
// stencil and objects of other kinds, null included, are skipped; duplicates are kept.
void KMMultipleResourceView::addResources(const QList<Ref<KFObject>>& resources)
{
    for (const Ref<KFObject>& element : resources) {
        if (auto* category = dynamic_cast<KMStencilCategory*>(element.get())) {
            QList<Ref<KFObject>> children;
            for (const Ref<KMResourceItem>& child : category->children())
                children.append(Ref<KFObject>(child.get()));
            addResources(children);
        } else if (auto* item = dynamic_cast<KMResourceItem*>(element.get())) {
            if (KMStencilReference* stencil = item->stencilReference())
                m_selectedResources.append(Ref<ResourceReference>(stencil));
        } else if (auto* reference = dynamic_cast<ResourceReference*>(element.get())) {
            m_selectedResources.append(Ref<ResourceReference>(reference));
        }
    }
}

// Whatever is neither an outline style nor a template is treated as a stencil.
KMMultipleResourceView::TileKind KMMultipleResourceView::classForReference(const ResourceReference* reference)
{
    if (dynamic_cast<const KMOutlineStyleReference*>(reference))
        return TileKind::OutlineStyle;
    if (dynamic_cast<const KMTemplateReference*>(reference))
        return TileKind::Template;
    return useStencilWells() ? TileKind::StencilWell : TileKind::StencilView;
}

// Searches m_tiles, which still holds the previous rebuild's tiles while the new list is being
// collected. Kind, reference object and canvas index must all agree, so switching to wells
// replaces the tiles. A variant's makeTile has to return a tile that kindOfTile maps back to the
// same kind, or it is never reused. A new tile is neither added to m_tiles nor given a parent
// here.
KMAbstractReferenceView* KMMultipleResourceView::viewForReference(const Ref<ResourceReference>& reference, unsigned index,
                                                                  const QRectF& frame)
{
    const TileKind kind = tileKindForReference(reference.get());
    for (KMAbstractReferenceView* tile : std::as_const(m_tiles))
        if (kindOfTile(tile) == kind && tile->reference() == reference.get() && tile->modelIndex() == index)
            return tile;
    KMAbstractReferenceView* tile = makeTile(kind);
    tile->setGeometry(frame.toRect());
    tile->setResourceReference(reference, index);
    return tile;
}

void KMMultipleResourceView::resetSubviewsWithSearchString(const QString& searchString)
{
    const qreal width = qreal(this->width());
    const QRectF bounds(0, 0, width, height());
    QList<KMAbstractReferenceView*> listed;
    // Announced once the new tiles are in place: an observer may ask for another rebuild.
    QList<Ref<ResourceReference>> changed;
    const auto place = [&](KMAbstractReferenceView* tile) {
        tile->setGeometry(QRectF(bounds.x(), bounds.y(), width, tileHeight(tile, width)).toRect());
    };
    // The reference is copied on purpose: a downloaded stencil replaces it below without changing
    // the entry in m_selectedResources.
    for (Ref<ResourceReference> reference : std::as_const(m_selectedResources)) {
        if (auto* remote = dynamic_cast<KMRemoteStencilReference*>(reference.get())) {
            // A stencil of the sharing site shows as a local stencil once its download is a
            // stencil file that exists; until then (or for a folder or archive) as its own tile.
            const QString downloaded = remote->downloadedLocation().toLocalFile();
            if (downloaded.isEmpty() || !KMStencilReference::isStencil(downloaded) || !QFileInfo::exists(downloaded)) {
                auto* tile = new KMRemoteStencilReferenceView();
                tile->setGeometry(bounds.toRect());
                tile->setResourceReference(reference, 0);
                place(tile);
                tile->setupControls();
                listed.append(tile);
                continue;
            }
            // From here on the download is handled as any local stencil. If the lookup finds no
            // reference for the path, one is made directly.
            Ref<ResourceReference> local = ResourceReference::referenceWithPath(KMStencilReference::kind(), downloaded);
            reference = local ? local : Ref<ResourceReference>(makeRef<KMStencilReference>(downloaded, QString(), false));
        }
        auto* stencil = dynamic_cast<KMStencilReference*>(reference.get());
        if (ResourceReference::isFileMissing(reference.get())) {
            // The flag remembers the state seen by the last rebuild, so only a change is
            // announced. A file missing through three rebuilds is reported once, and once more
            // when it is back.
            if (stencil && !stencil->isFileMissingFlag()) {
                stencil->setIsFileMissing(true);
                changed.append(reference);
            }
            auto* missing = new KMMissingStencilView();
            missing->setGeometry(bounds.toRect());
            missing->setTitle(reference->title());
            missing->setResourceReference(reference, 0);
            place(missing);
            missing->setupControls();
            listed.append(missing);
            continue;
        }
        if (stencil && stencil->isFileMissingFlag()) {
            stencil->setIsFileMissing(false);
            changed.append(reference);
        }
        // A reference without a document gets no tile; one with three canvases gets tiles for
        // indexes 0, 1 and 2.
        GraphDocument* document = reference->document();
        const qsizetype canvases = document ? document->models().size() : 0;
        for (qsizetype i = 0; i < canvases; ++i) {
            KMAbstractReferenceView* tile = viewForReference(reference, unsigned(i), bounds);
            place(tile);
            // Reused tiles pass through here too, so they take the new search string.
            if (auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile)) {
                stencilTile->setupControls();
                stencilTile->setSearchString(searchString);
            }
            listed.append(tile);
        }
    }
    // m_tiles gets the new list before any old tile is let go, so it never points to a discarded
    // one.
    const QList<KMAbstractReferenceView*> old = std::exchange(m_tiles, listed);
    for (KMAbstractReferenceView* tile : old)
        if (!listed.contains(tile)) {
            tile->hide();
            tile->setParent(nullptr);
            // Deletion waits for the event loop, because the rebuild may have been started from an
            // event handler of this very tile.
            tile->deleteLater();
        }
    for (KMAbstractReferenceView* tile : std::as_const(m_tiles)) {
        if (tile->parentWidget() != this)
            tile->setParent(this);
        // setParent() hides a widget, so a newly adopted tile has to be shown explicitly.
        tile->show();
    }
    tile();
    // Works on a local list that holds its own references, so an observer that rebuilds the view
    // does not disturb the loop.
    for (const Ref<ResourceReference>& reference : changed)
        NotificationCenter::defaultCenter().postNotificationName(StencilHasChangedNotification, reference.get());
}

// Tiles asking for 40.2 and 30 points lie at 0 and 41 and need 71; in a parent 200 high the area
// becomes 200. The m_tiling flag stops a nested call made while tiles are being moved or the area
// resized.
void KMMultipleResourceView::tile()
{
    if (m_tiling)
        return;
    m_tiling = true;
    const qreal width = qreal(this->width());
    qreal y = 0;
    for (KMAbstractReferenceView* tile : std::as_const(m_tiles)) {
        const qreal h = tileHeight(tile, width);
        tile->setGeometry(QRectF(0, y, width, h).toRect());
        // Whether the title shows depends on the tiles around: the canvas moves with it.
        if (auto* stencilTile = dynamic_cast<KMStencilView*>(tile))
            stencilTile->tile();
        y += h;
    }
    // The area is as high as its tiles, and fills what shows it.
    const int shownHeight = parentWidget() ? parentWidget()->height() : 0;
    const int needed = std::max(int(std::ceil(y)), shownHeight);
    if (needed != height())
        resize(this->width(), needed);
    m_tiling = false;
    update();
}

// Used for fitting the surroundings to the stencils. With wells, or when the heights add up to
// nothing, the current size is kept. Otherwise the widest stencil sets the width, and the heights
// are summed at that width.
QSizeF KMMultipleResourceView::idealSizeForSubviews() const
{
    const QSizeF own(width(), height());
    // What the parent has beyond this view is added back: with a view of 180 in a parent of 200
    // and a widest stencil of 300, the width is 320.
    const qreal beside = parentWidget() ? parentWidget()->width() - own.width() : 0;
    if (useStencilWells())
        return QSizeF(own.width() + beside, own.height());
    qreal widest = 0;
    for (KMAbstractReferenceView* tile : m_tiles)
        if (auto* stencil = dynamic_cast<KMAbstractStencilView*>(tile))
            widest = std::max(widest, stencil->idealSize().width());
    qreal total = 0;
    for (KMAbstractReferenceView* tile : m_tiles)
        total += tile->heightForWidth(widest);
    return total != 0 ? QSizeF(widest + beside, total) : QSizeF(own.width() + beside, own.height());
}

void KMMultipleResourceView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgbF(kBackgroundWhite, kBackgroundWhite, kBackgroundWhite, 1.0f));
}

void KMMultipleResourceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Tile heights follow from the width. Skipping changes of height alone also keeps the resize
    // in tile() from starting another round.
    if (event->oldSize().width() != width())
        tile();
}

// The base class is not called, so the event stays accepted and does not travel on to the parent
// widget.
void KMMultipleResourceView::keyPressEvent(QKeyEvent* event)
{
    // Tab moves the keyboard focus on; every other key stops here.
    if (event->key() == Qt::Key_Tab)
        focusNextChild();
    else if (event->key() == Qt::Key_Backtab)
        focusPreviousChild();
}
