#pragma once
// The tile of a stencil found on the stencil-sharing site and not yet a local stencil file: the
// site's thumbnail at the left, the description and dates at the right, and in the title bar a
// "Download" (or "Show in Finder") button, a progress bar while downloading and the error of a
// failed download in red. The thumbnail is the site's bytes: decoded only under byte and pixel limits.
#include "stencils/KMAbstractStencilView.h"

#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QSizeF>

#include <functional>
#include <memory>

class KMRemoteStencilReference;

class QTextDocument;

class KMRemoteStencilReferenceView : public KMAbstractStencilView {
public:
    static constexpr qreal kThumbnailColumn = 0.33;      // of the tile's width
    static constexpr qreal kThumbnailInset = 8;          // points the thumbnail is narrower than its column
    static constexpr qreal kTallestThumbnail = 3.5;      // height over width, at most
    static constexpr QSizeF kPlaceholderSize{48, 48};    // points, before any thumbnail arrives
    static constexpr qreal kControlMargin = 4;           // points right of each title-bar control
    static constexpr qreal kProgressMaxWidth = 64;       // points
    static constexpr qreal kButtonPadding = 8;           // points added to the button's fitted width
    static constexpr qint64 kMaxThumbnailBytes = 4LL << 20;
    static constexpr int kMaxThumbnailSide = 4096;       // pixels
    static constexpr qint64 kMaxThumbnailPixels = 8LL << 20;

    // The browser's commands for the button; without them the tile downloads and reveals itself.
    using ReferenceAction = std::function<void(KMRemoteStencilReference* reference)>;
    static void setDownloadAction(ReferenceAction action);
    static void setShowAction(ReferenceAction action);

    explicit KMRemoteStencilReferenceView(QWidget* parent = nullptr);
    ~KMRemoteStencilReferenceView() override;
    using QWidget::heightForWidth;

    void setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex = 0) override;
    KMRemoteStencilReference* remoteReference() const;
    // Starts loading the thumbnail once and lays out the title bar.
    void setupControls() override;
    // Makes and updates the title-bar controls for the fetch state and places them.
    void tile();
    // Places view at the right end of rect (width 0: its own), less margin; rect keeps the rest.
    static void tileViewIntoRect(QWidget* view, QRectF& rect, qreal width, qreal margin);

    qreal heightForWidth(qreal width) const override;
    static QSizeF thumbSizeForDisplayWidth(qreal width, const QSizeF& imageSize);
    QSizeF thumbSizeForDisplayWidth(qreal width) const;
    // The image drawn: the decoded thumbnail, the stencil icon without a thumbnail address, or
    // none while it loads (or after it failed).
    QImage thumbnail() const;
    // The description then the dates, as laid out at the right.
    QTextDocument* description() const;
    // Decodes thumbnail bytes, refusing more bytes or pixels than the limits allow.
    static QImage decodeThumbnail(const QByteArray& bytes, QString* failure = nullptr);

    GraphDocument* document() const override { return nullptr; }
    QImage stencilIcon() const override;
    void setSelectedGraphics(const QList<Graphic*>&) override {}
    QString titleText() const override;
    // Title-bar controls (tests look at them).
    QPushButton* downloadButton() const { return m_downloadButton; }
    QProgressBar* downloadProgress() const { return m_downloadProgress; }
    QLabel* downloadErrorMsg() const { return m_downloadErrorMsg; }
    bool isThumbnailLoading() const { return m_thumbnailLoader != nullptr; }

protected:
    void drawContent(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadThumbnail();
    void thumbnailDidFinish();
    void buttonClicked();
    void observe(KMRemoteStencilReference* reference);

    QImage m_thumbnail;
    bool m_thumbnailFailed = false;
    mutable std::unique_ptr<QTextDocument> m_description;
    QPointer<QNetworkReply> m_thumbnailLoader;
    QByteArray m_thumbnailBytes;
    QPointer<QPushButton> m_downloadButton;
    QPointer<QProgressBar> m_downloadProgress;
    QPointer<QLabel> m_downloadErrorMsg;
    bool m_buttonShows = false; // the button reveals the downloaded file rather than downloading
};
