// Matching the document's colours to the screen's colour profile in the drawing pass.
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "ColorSync/KADisplayProfile.h"

#include <QPainter>
#include <QScreen>

// State of one matching pass; while m_displayMatching holds it, drawing goes into the picture. The
// screen's painter is borrowed.
struct GraphicView::DisplayMatching {
    Ref<KAColorProfile> documentProfile;
    // Declared before the painter so that it is destroyed after it: a QPainter must not outlive
    // the device it paints on.
    QImage picture;
    QPainter painter;
    QPainter* screenPainter = nullptr;
    QRect deviceRect; // the dirty area in widget pixels
};

KAColorProfile* GraphicView::screenColorProfile()
{
    QScreen* shownOn = screen();
    // The profile is looked up again when the view is shown on another screen, or when the last
    // lookup found none.
    if (!m_screenColorProfile || m_screenColorProfileScreen != shownOn) {
        m_screenColorProfile = KADisplayProfile::profileForScreen(shownOn);
        m_screenColorProfileScreen = shownOn;
    }
    return m_screenColorProfile.get();
}

void GraphicView::beginDisplayMatching(const QRectF& rect)
{
    KMModel* model = graphModel();
    GraphDocument* document = model ? model->document() : nullptr;
    QPainter* screenPainter = painter();
    // Passes do not nest: a second begin leaves the running one alone.
    if (!document || !screenPainter || m_displayMatching)
        return;
    Ref<KAColorProfile> documentProfile = document->colorProfileForDisplay();
    if (!documentProfile)
        documentProfile = KAColorProfile::defaultDocumentProfile();
    KAColorProfile* screenProfile = screenColorProfile();
    if (!screenProfile || documentProfile->isEqualToProfile(screenProfile))
        return;
    const QRect deviceRect = screenPainter->transform().mapRect(rect).toAlignedRect();
    if (deviceRect.isEmpty())
        return;
    auto matching = std::make_shared<DisplayMatching>();
    matching->documentProfile = documentProfile;
    matching->screenPainter = screenPainter;
    matching->deviceRect = deviceRect;
    const qreal ratio = devicePixelRatioF();
    // Sized in physical pixels: at a ratio of 2, an area of 300 by 200 gets 600 by 400, still
    // addressed in widget pixels.
    matching->picture = QImage(deviceRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    matching->picture.setDevicePixelRatio(ratio);
    matching->picture.fill(Qt::transparent);
    matching->painter.begin(&matching->picture);
    matching->painter.setRenderHints(screenPainter->renderHints());
    // The screen's transform applies first, then the shift: with the area at (100, 50), widget
    // point (120, 80) falls on (20, 30) of the picture.
    matching->painter.setTransform(screenPainter->transform() * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
    matching->painter.setClipRect(rect);
    m_displayMatching = matching;
    exchangePainter(&matching->painter);
}

void GraphicView::endDisplayMatching()
{
    const std::shared_ptr<DisplayMatching> matching = std::exchange(m_displayMatching, nullptr);
    if (!matching)
        return;
    // The shift of the pass applies on screen too from here on.
    const QTransform drawn = matching->painter.transform() * QTransform::fromTranslate(matching->deviceRect.x(), matching->deviceRect.y());
    // The transform is read before this because ending the painter drops its state.
    matching->painter.end();
    exchangePainter(matching->screenPainter);
    const QImage matched = KAColorProfile::convertImage(matching->picture, matching->documentProfile.get(), screenColorProfile());
    QPainter* p = matching->screenPainter;
    p->save();
    // The area is in widget pixels, so the canvas transform must not apply to it.
    p->resetTransform();
    p->setClipping(false);
    p->drawImage(matching->deviceRect.topLeft(), matched);
    p->restore();
    // Set after restore, which would otherwise bring back the transform from before the pass.
    p->setTransform(drawn);
}
