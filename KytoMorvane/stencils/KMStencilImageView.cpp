/*
 * Shows a picture and turns a drag of it into a file path on a pasteboard. dragFromEvent decides
 * which path: a local stencil gives its own file, while a library folder is first copied into a
 * temporary folder by createDirAtDestination. createObjects does the copying, calling itself for
 * sub-folders and copyPath for stencil files. m_dragFolder keeps the temporary folder alive after
 * the call returns, because the drop reads the copies from there.
 */
#include "stencils/KMStencilImageView.h"

#include "stencils/KMStencilCategory.h"

#include "document/KMStencilReference.h"

#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Copies a file, or a folder (a stencil kept as a package) with everything in it.
bool copyPath(const QString& source, const QString& destination, QString* reason)
{
    const QFileInfo info(source);
    // isDir follows links, so a link to a folder is sent to the file copy instead of being walked;
    // a link back to a parent therefore cannot recurse without end.
    if (!info.isDir() || info.isSymLink()) {
        QFile file(source);
        // QFile::copy refuses an existing destination, so nothing is overwritten.
        if (file.copy(destination))
            return true;
        *reason = file.errorString();
        return false;
    }
    if (!QDir().mkpath(destination)) {
        *reason = QStringLiteral("cannot create the folder");
        return false;
    }
    const QDir folder(source);
    // Without NoDotAndDotDot the walk would enter the folder itself and its parent. The first
    // failure ends it, and what was copied by then stays.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!copyPath(folder.filePath(name), QDir(destination).filePath(name), reason))
            return false;
    return true;
}

} // namespace

KMStencilImageView::KMStencilImageView(QWidget* parent) : QWidget(parent) {}

KMStencilImageView::~KMStencilImageView() = default;

void KMStencilImageView::setStencilObject(const Ref<KFObject>& object)
{
    m_stencilObject = object;
}

void KMStencilImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

bool KMStencilImageView::isMissing() const
{
    if (!m_stencilObject)
        return true;
    // Whatever is not a ResourceReference counts as present.
    if (auto* stencil = dynamic_cast<ResourceReference*>(m_stencilObject.get()))
        return stencil->isFileMissing();
    return false;
}

QRectF KMStencilImageView::dragRect() const
{
    // 128 pixels at a ratio of 2 are 64 wide in the view; a view 100 wide then puts the left edge
    // at 18.
    const QSizeF size = m_image.isNull() ? QSizeF() : QSizeF(m_image.size()) / m_image.devicePixelRatio();
    return QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size);
}

void KMStencilImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(dragRect(), m_image);
}

void KMStencilImageView::mousePressEvent(QMouseEvent* event)
{
    if (!QtEventSource::runMouseDown(this, event, m_eventSource, [this](const Event& down) { mouseDown(down); }))
        QWidget::mousePressEvent(event);
}

void KMStencilImageView::mouseDown(const Event& event)
{
    dragFromEvent(event);
}

bool KMStencilImageView::dragFromEvent(const Event& mouseDown)
{
    EventSource* events = m_eventSource;
    if (!events || isMissing())
        return false;
    // Copying waits until the press has proved to be a drag, so a plain click makes no files.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    if (!next || next->type != EventType::LeftMouseDragged)
        return false;
    QString path;
    if (auto* stencil = dynamic_cast<ResourceReference*>(m_stencilObject.get())) {
        if (!stencil->location().isLocalFile())
            return false;
        path = stencil->location().toLocalFile();
    } else if (auto* category = dynamic_cast<KMStencilCategory*>(m_stencilObject.get())) {
        // The copies are made now, in a folder only this user can read, and offered by address:
        // the drop takes them from there.
        m_dragFolder = std::make_unique<QTemporaryDir>();
        // Replacing the pointer has by now destroyed the previous QTemporaryDir and with it the
        // copies of the last dragged folder.
        if (!m_dragFolder->isValid())
            return false;
        path = createDirAtDestination(category, m_dragFolder->path());
    } else {
        return false;
    }
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({Pasteboard::FilenamesType});
    pasteboard.setFilenames({path});
    const QPointF grip = mouseDown.locationInView - dragRect().topLeft();
    events->dragImage(m_image, grip.toPoint(), pasteboard);
    return true;
}

QString KMStencilImageView::safeFileName(const QString& title)
{
    QString name = title;
    // Separators are replaced before the dots are counted: "../a" becomes "..-a" and then "-a",
    // while ".." ends up empty and takes the fallback name.
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-')).remove(QChar(0));
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name.remove(0, dots);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Stencils");
    return name;
}

QString KMStencilImageView::createDirAtDestination(const KMStencilCategory* category, const QString& destination)
{
    const QString folder = QDir(destination).filePath(safeFileName(category->title()));
    createObjects(category->children(), folder, 0);
    // Returned even when some copies failed, as createObjects reports nothing back.
    return folder;
}

void KMStencilImageView::createObjects(const KMResourceItemList& items, const QString& folder)
{
    createObjects(items, folder, 0);
}

void KMStencilImageView::createObjects(const KMResourceItemList& items, const QString& folder, int depth)
{
    // Bounds the recursion: folders at kMaxScanDepth are still filled, deeper ones are left out.
    if (depth > KMStencilCategory::kMaxScanDepth)
        return;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        qWarning().noquote() << QStringLiteral("%1: Unable to create '%2' -- %3")
                                    .arg(QLatin1String("createObjects"), folder, QStringLiteral("cannot create the folder"));
    for (const Ref<KMResourceItem>& item : items) {
        // Sub-folders with the same cleaned title share one folder, since an existing one is used
        // as it is.
        if (auto* category = dynamic_cast<KMStencilCategory*>(item.get())) {
            createObjects(category->children(), QDir(folder).filePath(safeFileName(category->title())), depth + 1);
            continue;
        }
        KMStencilReference* stencil = item->stencilReference();
        if (!stencil || !stencil->location().isLocalFile())
            continue;
        const QString source = stencil->location().toLocalFile();
        // The copy keeps the file's own name, not the item's title. A second plain file of that
        // name fails in copyPath, is logged, and the loop goes on.
        const QString destination = QDir(folder).filePath(QFileInfo(source).fileName());
        QString reason;
        if (!copyPath(source, destination, &reason))
            qWarning().noquote() << QStringLiteral("%1: Unable to copy '%2' to %3 -- %4")
                                        .arg(QLatin1String("createObjects"), source, destination, reason);
    }
}
