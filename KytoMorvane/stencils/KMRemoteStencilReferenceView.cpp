/*
 * Shows a remote stencil as a tile with its thumbnail, description, dates and download controls.
 * Setting a reference subscribes to its fetch state, and each change runs tile(), which picks the
 * controls for that state and lays them out in the title bar; a click on the button normally
 * starts the fetch that causes those changes. The thumbnail is loaded separately, checked, decoded
 * and followed by a new layout, as its shape affects the tile's height. heightForWidth() and
 * drawContent() share the column, thumbnail size and text document, so their formulas must stay in
 * step.
 */
#include "stencils/KMRemoteStencilReferenceView.h"

#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMStencilImages.h"
#include "stencils/MorvanetopiaSite.h"

#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// One action for all tiles of the process, empty until set. buttonClicked() tests it and falls
// back to its own behaviour when it is empty. showAction() works the same way.
KMRemoteStencilReferenceView::ReferenceAction& downloadAction()
{
    static KMRemoteStencilReferenceView::ReferenceAction action;
    return action;
}

KMRemoteStencilReferenceView::ReferenceAction& showAction()
{
    static KMRemoteStencilReferenceView::ReferenceAction action;
    return action;
}

constexpr qreal kTextGap = 2;           // points between the thumbnail column and the text
constexpr qreal kTextPadding = 4;       // points the text is narrower than what is right of the column
constexpr qreal kPlaceholderRadius = 4; // points
constexpr qreal kDateFontSize = 10;     // points, the small system size

// Rounded down to a whole point. Height calculation and drawing both use this function, so text is
// measured at the same split at which it is painted.
qreal thumbnailColumn(qreal width) { return std::floor(double(width) * KMRemoteStencilReferenceView::kThumbnailColumn); }

// The downloaded file still exists.
bool downloadedFileExists(const KMRemoteStencilReference* reference)
{
    // The disk is asked on each call, because the user can move or delete the file at any time
    // after the download.
    const QUrl location = reference->downloadedLocation();
    return location.isLocalFile() && QFileInfo::exists(location.toLocalFile());
}

} // namespace

void KMRemoteStencilReferenceView::setDownloadAction(ReferenceAction action) { downloadAction() = std::move(action); }
void KMRemoteStencilReferenceView::setShowAction(ReferenceAction action) { showAction() = std::move(action); }

KMRemoteStencilReferenceView::KMRemoteStencilReferenceView(QWidget* parent) : KMAbstractStencilView(parent) {}

KMRemoteStencilReferenceView::~KMRemoteStencilReferenceView()
{
    // The observer's lambda captures this, so it has to be removed before the view is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_thumbnailLoader)
        m_thumbnailLoader->abort();
}

KMRemoteStencilReference* KMRemoteStencilReferenceView::remoteReference() const
{
    return dynamic_cast<KMRemoteStencilReference*>(reference());
}

void KMRemoteStencilReferenceView::setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex)
{
    // Removing comes first, so changes of the previous reference no longer reach this tile. The
    // base call must then run before remoteReference(), which reads the reference it stores. The
    // text document is dropped and rebuilt on demand for the new reference.
    NotificationCenter::defaultCenter().removeObserver(this);
    KMAbstractStencilView::setResourceReference(reference, modelIndex);
    m_description.reset();
    if (KMRemoteStencilReference* remote = remoteReference())
        NotificationCenter::defaultCenter().addObserver(this, KMRemoteStencilReference::FetchStateDidChangeNotification, remote,
                                                        [this](const Notification&) { tile(); });
}

QString KMRemoteStencilReferenceView::titleText() const
{
    return reference() ? reference()->title() : QString();
}

QImage KMRemoteStencilReferenceView::stencilIcon() const { return KMStencilImages::imageNamed(QStringLiteral("GenericPalette")); }

// Can be called repeatedly: loadThumbnail() returns at once if the picture is loading, present or
// has failed, and tile() reuses existing controls.
void KMRemoteStencilReferenceView::setupControls()
{
    loadThumbnail();
    tile();
    update();
}

// ---- Thumbnail --------------------------------------------------------------------------------

void KMRemoteStencilReferenceView::loadThumbnail()
{
    KMRemoteStencilReference* remote = remoteReference();
    if (!remote || m_thumbnailLoader || !m_thumbnail.isNull() || m_thumbnailFailed || remote->thumbnailURL().isEmpty())
        return;
    // Thumbnail addresses come with the site's data, so the same check applies as for downloads. A
    // refused address counts as a failure and leaves the dashed placeholder.
    if (!MorvanetopiaSite::isOnSite(remote->thumbnailURL())) {
        m_thumbnailFailed = true;
        return;
    }
    QNetworkReply* reply = MorvanetopiaSite::network().get(MorvanetopiaSite::request(remote->thumbnailURL()));
    m_thumbnailLoader = reply;
    m_thumbnailBytes.clear();
    MorvanetopiaSite::guardRedirects(reply);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // The size is checked as the data arrives, so a huge answer is cut off early and not
        // collected in memory first. The abort ends in thumbnailDidFinish() with an error, where
        // the bytes are discarded.
        m_thumbnailBytes += reply->readAll();
        if (m_thumbnailBytes.size() > kMaxThumbnailBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this] { thumbnailDidFinish(); });
}

void KMRemoteStencilReferenceView::thumbnailDidFinish()
{
    QNetworkReply* reply = m_thumbnailLoader;
    // Cleared before the layout and repaint below, since drawContent() draws the placeholder frame
    // as long as a loader is set.
    m_thumbnailLoader = nullptr;
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError)
        m_thumbnailBytes += reply->readAll();
    // The size is tested again because the readAll() just above may have pushed the total over the
    // limit.
    const bool complete = reply->error() == QNetworkReply::NoError && m_thumbnailBytes.size() <= kMaxThumbnailBytes;
    m_thumbnail = complete ? decodeThumbnail(m_thumbnailBytes) : QImage();
    // A failure is remembered, so later calls of setupControls() do not request the same picture
    // again.
    m_thumbnailFailed = m_thumbnail.isNull();
    m_thumbnailBytes.clear();
    // The height may have changed with the picture's shape.
    tile();
    // A new height moves the neighbouring tiles as well, so the whole area has to lay itself out.
    if (auto* area = tileArea())
        area->tile();
    update();
}

// Checks in order of cost: the byte count, the size declared in the header, and finally the
// decoded picture. A null image means refusal, and the reason goes to failure if the caller passed
// one.
QImage KMRemoteStencilReferenceView::decodeThumbnail(const QByteArray& bytes, QString* failure)
{
    const auto fail = [&](const QString& why) {
        if (failure)
            *failure = why;
        return QImage();
    };
    if (bytes.size() > kMaxThumbnailBytes)
        return fail(QStringLiteral("the thumbnail is larger than %1 bytes").arg(kMaxThumbnailBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Four bytes per pixel, rounded down to megabytes plus one: a cap of 4,194,304 pixels would
    // give 16 + 1 = 17. The extra one keeps the rounding from refusing a permitted picture, and
    // keeps the limit from becoming 0, which Qt takes as no limit.
    reader.setAllocationLimit(int((kMaxThumbnailPixels * 4) >> 20) + 1); // megabytes of 32-bit pixels
    // size() reads the header without decoding the pixels, so an oversized picture is turned away
    // before memory is spent on it. Formats that declare no size are refused too.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxThumbnailSide || declared.height() > kMaxThumbnailSide
        || qint64(declared.width()) * declared.height() > kMaxThumbnailPixels)
        return fail(QStringLiteral("the thumbnail's size is missing or too large"));
    QImage image = reader.read();
    // The decoded size is checked as well, because the declared one is merely what the header
    // claims.
    if (image.isNull() || image.width() > kMaxThumbnailSide || image.height() > kMaxThumbnailSide)
        return fail(reader.errorString());
    return image;
}

// Null means the picture is loading or has failed, which drawContent() turns into the dashed
// frame. A stencil without a thumbnail address gets the generic icon instead, so it never looks as
// if something were still coming.
QImage KMRemoteStencilReferenceView::thumbnail() const
{
    if (!m_thumbnail.isNull())
        return m_thumbnail;
    const KMRemoteStencilReference* remote = remoteReference();
    if (!remote || remote->thumbnailURL().isEmpty())
        return stencilIcon();
    return {};
}

// ---- Sizes ------------------------------------------------------------------------------------

QSizeF KMRemoteStencilReferenceView::thumbSizeForDisplayWidth(qreal width, const QSizeF& imageSize)
{
    const qreal base = thumbnailColumn(width) - kThumbnailInset;
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    // Written as negated comparisons so that NaN also fails. The default QSizeF passed for a null
    // image is -1 by -1 and lands here too.
    if (!(w >= 1) || !(h >= 1))
        return kPlaceholderSize;
    // Very tall pictures are limited by height. With a base of 60 and a limit of 2, a 100 by 400
    // picture becomes 120 high and 100 * 120 / 400 = 30 wide. Within the limit the width rules:
    // 200 by 100 becomes 60 by 30.
    if (h > kTallestThumbnail * w)
        return QSizeF(w * (base * kTallestThumbnail) / h, base * kTallestThumbnail);
    return QSizeF(base, base * h / w);
}

QSizeF KMRemoteStencilReferenceView::thumbSizeForDisplayWidth(qreal width) const
{
    const QImage image = thumbnail();
    return thumbSizeForDisplayWidth(width, image.isNull() ? QSizeF() : QSizeF(image.size()));
}

qreal KMRemoteStencilReferenceView::heightForWidth(qreal width) const
{
    QTextDocument* text = description();
    // Has to equal the text width used in drawContent(), or lines would wrap differently from what
    // was measured. max() keeps a very narrow tile from passing a negative width, which
    // QTextDocument takes as no wrapping.
    text->setTextWidth(std::max<qreal>(0, width - thumbnailColumn(width) - kTextPadding));
    const qreal textHeight = text->size().height();
    // The taller of text and thumbnail decides, each with its own margin, and the title bar is
    // added on top.
    return std::max(textHeight + 2, thumbSizeForDisplayWidth(width).height() + kThumbnailInset) + referenceTitleHeight();
}

// ---- Text -------------------------------------------------------------------------------------

QTextDocument* KMRemoteStencilReferenceView::description() const
{
    if (m_description)
        return m_description.get();
    m_description = std::make_unique<QTextDocument>();
    m_description->setDocumentMargin(0);
    const KMRemoteStencilReference* remote = remoteReference();
    if (!remote)
        return m_description.get();
    QTextCursor cursor(m_description.get());
    cursor.insertFragment(remote->description());
    // Empty lines the site put first are not shown.
    while (!m_description->isEmpty() && m_description->firstBlock().length() <= 1 && m_description->blockCount() > 1) {
        // Selecting up to the start of the next block takes the separator along, so the block
        // itself disappears. An empty block has length 1, the separator alone, and the last block
        // is kept, which ends the loop.
        QTextCursor first(m_description->firstBlock());
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    QStringList dates;
    static const QLocale locale;
    if (remote->creationDate().isValid())
        dates << KMLocalizedString(QStringLiteral("Created: %1")).arg(locale.toString(remote->creationDate().date(), QLocale::ShortFormat));
    if (remote->updateDate().isValid())
        dates << KMLocalizedString(QStringLiteral("Updated: %1")).arg(locale.toString(remote->updateDate().date(), QLocale::ShortFormat));
    if (!dates.isEmpty()) {
        QTextCursor end(m_description.get());
        end.movePosition(QTextCursor::End);
        // A new paragraph is needed only below visible text; otherwise the dates would start under
        // a blank line.
        if (!m_description->toPlainText().trimmed().isEmpty())
            end.insertBlock();
        QTextCharFormat small;
        QFont font = small.font();
        font.setPointSizeF(kDateFontSize);
        small.setFont(font);
        small.setForeground(QColor::fromRgbF(0.33f, 0.33f, 0.33f));
        end.insertText(dates.join(QStringLiteral("; ")), small);
    }
    return m_description.get();
}

// ---- Controls ---------------------------------------------------------------------------------

void KMRemoteStencilReferenceView::tileViewIntoRect(QWidget* view, QRectF& rect, qreal width, qreal margin)
{
    if (!view || view->isHidden())
        return;
    const qreal amount = (width != 0 ? width : qreal(view->width())) + margin;
    const qreal height = view->height();
    view->setGeometry(QRectF(rect.right() - amount, rect.y() + std::floor((rect.height() - height) / 2), amount - margin, height)
                          .toRect());
    rect.setWidth(std::max<qreal>(0, rect.width() - amount));
}

// Maps the fetch state to controls: below 0 is idle or failed, 0 to 1 is running, above 1 is
// downloaded. Controls are created when first needed and reused afterwards. It runs on each state
// change and resize, so it must be able to repeat without side effects.
void KMRemoteStencilReferenceView::tile()
{
    KMRemoteStencilReference* remote = remoteReference();
    if (!remote)
        return;
    const float state = remote->fetchState();
    if (!m_downloadButton) {
        auto* button = new QPushButton(KMLocalizedString(QStringLiteral("Download")), this);
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        button->setFont(small);
        button->resize(button->sizeHint().width() + int(kButtonPadding), button->sizeHint().height());
        connect(button, &QPushButton::clicked, this, [this] { buttonClicked(); });
        button->show();
        m_downloadButton = button;
    }
    // Deleting a null pointer does nothing, so this may be called whether or not a message is
    // showing.
    const auto removeError = [this] {
        delete m_downloadErrorMsg.data();
        m_downloadErrorMsg = nullptr;
    };
    if (state < 0) {
        m_downloadButton->setEnabled(true);
        m_buttonShows = false;
        m_downloadButton->setText(KMLocalizedString(QStringLiteral("Download")));
        if (m_downloadProgress)
            m_downloadProgress->hide();
        // Needs both the state and an error text. The button stays enabled beside the message, so
        // a click tries again.
        if (state == KMRemoteStencilReference::Failed && !remote->fetchError().isNull()) {
            if (!m_downloadErrorMsg) {
                auto* label = new QLabel(this);
                QFont small = label->font();
                small.setPointSizeF(small.pointSizeF() * 0.85);
                label->setFont(small);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, Qt::red);
                label->setPalette(palette);
                label->show();
                m_downloadErrorMsg = label;
            }
            const QString text = remote->fetchError().localizedDescription();
            if (m_downloadErrorMsg->text() != text) {
                m_downloadErrorMsg->setText(text);
                m_downloadErrorMsg->adjustSize();
            }
        } else {
            removeError();
        }
    } else if (state <= 1) {
        // Disabled for the whole transfer, and also during unpacking, when the state keeps its
        // last progress value.
        m_downloadButton->setEnabled(false);
        if (!m_downloadProgress) {
            auto* bar = new QProgressBar(this);
            bar->setTextVisible(false);
            bar->setMaximumHeight(12);
            bar->resize(bar->sizeHint().width(), 12);
            m_downloadProgress = bar;
        }
        // A known fraction is shown in thousandths: 0.25 sets the bar to 250.
        if (state != 0) {
            m_downloadProgress->setRange(0, 1000);
            m_downloadProgress->setValue(int(std::lround(state * 1000)));
        } else {
            m_downloadProgress->setRange(0, 0); // busy: the size is not known yet
        }
        m_downloadProgress->show();
        removeError();
    } else {
        if (m_downloadProgress)
            m_downloadProgress->hide();
        m_downloadButton->setEnabled(true);
        // A file that has been moved or deleted turns the button back into "Download", although
        // the state is still Downloaded.
        m_buttonShows = downloadedFileExists(remote);
        m_downloadButton->setText(KMLocalizedString(m_buttonShows ? QStringLiteral("Show in Finder") : QStringLiteral("Download")));
        // The two labels differ in width, so the button is measured again before it is placed.
        m_downloadButton->resize(m_downloadButton->sizeHint().width() + int(kButtonPadding), m_downloadButton->height());
        removeError();
    }

    QRectF rect = titleRect();
    const qreal right = rect.right();
    // The order of calls is the order from the right edge: button, progress bar, error message.
    // Each gets what the previous ones left; the bar takes up to a third of that, so 210 free
    // points allow at most 70.
    tileViewIntoRect(m_downloadButton, rect, 0, kControlMargin);
    tileViewIntoRect(m_downloadProgress, rect, std::min(rect.width() / 3, kProgressMaxWidth), kControlMargin);
    tileViewIntoRect(m_downloadErrorMsg, rect, 0, kControlMargin);
    const qreal taken = right - rect.right();
    // Skips the title repaint when the controls take the same room as before, as in most progress
    // steps.
    if (taken != titleControlsWidth()) {
        setTitleControlsWidth(taken);
        update(titleRect().toRect());
    }
}

void KMRemoteStencilReferenceView::buttonClicked()
{
    KMRemoteStencilReference* remote = remoteReference();
    if (!remote)
        return;
    // m_buttonShows is what tile() last decided, so the click does what the label promised when it
    // was drawn.
    if (m_buttonShows) {
        if (showAction())
            showAction()(remote);
        else
            Workspace::sharedWorkspace().selectFile(remote->downloadedLocation().toLocalFile());
        return;
    }
    if (downloadAction())
        downloadAction()(remote);
    else
        remote->fetch();
}

void KMRemoteStencilReferenceView::resizeEvent(QResizeEvent* event)
{
    KMAbstractStencilView::resizeEvent(event);
    // The controls hang on the right edge of the title, so a new width has to move them.
    tile();
}

// ---- Drawing ----------------------------------------------------------------------------------

void KMRemoteStencilReferenceView::drawContent(QPainter& painter, const QRectF& dirty)
{
    const QRectF content = contentRect();
    const qreal column = thumbnailColumn(content.width());
    const QSizeF thumb = thumbSizeForDisplayWidth(width());
    // Centres the thumbnail in its column and in the content height, on whole points: 80 in a
    // column of 100 starts at 10.
    const QRectF thumbRect(std::floor((column - thumb.width()) / 2), content.y() + std::floor((content.height() - thumb.height()) / 2),
                           thumb.width(), thumb.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn while a request runs or when there is nothing to show after a failure. The generic
    // icon is not null, so it appears without a frame.
    if (m_thumbnailLoader || (m_thumbnail.isNull() && thumbnail().isNull())) {
        QPen dashed(QColor::fromRgbF(0.67f, 0.67f, 0.67f), 1);
        dashed.setDashPattern({5, 2});
        dashed.setDashOffset(0);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(thumbRect, kPlaceholderRadius, kPlaceholderRadius);
    }
    const QImage image = thumbnail();
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(thumbRect, image);
    }
    painter.restore();
    // The gap of 2 and padding of 4 leave 2 points free at the right: with a content width of 300
    // and a column of 100, the text runs from 102 to 298.
    const QRectF textRect(content.x() + column + kTextGap, content.y(), content.width() - column - kTextPadding, content.height());
    // Repaints confined to the thumbnail or title skip the text, which may otherwise have to be
    // built and laid out.
    if (!dirty.intersects(textRect))
        return;
    QTextDocument* text = description();
    // Set again on each paint, because heightForWidth() uses the same document and may have left
    // another width in it.
    text->setTextWidth(textRect.width());
    painter.save();
    painter.translate(textRect.topLeft());
    text->drawContents(&painter, QRectF(QPointF(0, 0), textRect.size()));
    painter.restore();
}
