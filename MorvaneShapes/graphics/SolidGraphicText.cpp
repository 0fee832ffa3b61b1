// Where the text area lies inside a solid graphic, how shape and text follow each other, the
// undoable text settings, and the label role.
#include "graphics/SolidGraphic.h"

#include "document/GraphDocument.h"
#include "geometry/PathMeasurement.h"
#include "lines/KMLabelConnection.h"
#include "styles/MorvaneStyle.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/BezierPath.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"

#include <cmath>

namespace SolidGraphicTextDetail {

// A unit text rectangle with no width or height cannot be inverted; the text then keeps the
// graphic's own extent on that axis.
constexpr qreal kSmallestUnitExtent = 1e-6;

qreal unitExtent(qreal extent)
{
    return std::abs(extent) < kSmallestUnitExtent ? 1.0 : extent;
}

} // namespace SolidGraphicTextDetail

using namespace SolidGraphicTextDetail;

// ---- Text rectangle ---------------------------------------------------------------------------

QRectF SolidGraphic::textBoundsForGraphicBounds(const QRectF& b) const
{
    const QRectF s = textScale();
    const qreal sw = unitExtent(s.width());
    const qreal sh = unitExtent(s.height());
    qreal x = isFlippedHorizontally() ? b.x() + b.width() * (1 - (s.x() + sw)) : b.x() + b.width() * s.x();
    qreal y = isFlippedVertically() ? b.y() + b.height() * (1 - (s.y() + sh)) : b.y() + b.height() * s.y();
    qreal w = b.width() * sw;
    qreal h = b.height() * sh;
    if (!sizesToFitText()) {
        const qreal p = m_text ? qreal(m_text->verticalPadding()) : 0;
        y += p;
        h -= 2 * p;
    }
    return {x, y, w, h};
}

QRectF SolidGraphic::boundsForTextRect(const QRectF& t) const
{
    const QRectF s = textScale();
    // A zero unit width or height would divide by zero: such a rectangle is read as the whole
    // extent on that axis, as textBoundsForGraphicBounds does.
    const qreal sw = unitExtent(s.width());
    const qreal sh = unitExtent(s.height());
    qreal y = t.y();
    qreal h = t.height();
    if (!sizesToFitText()) {
        const qreal p = m_text ? qreal(m_text->verticalPadding()) : 0;
        y -= p;
        h += 2 * p;
    }
    const qreal W = t.width() / sw;
    const qreal H = h / sh;
    const qreal X = isFlippedHorizontally() ? t.x() - W * (1 - (s.x() + sw)) : t.x() - W * s.x();
    const qreal Y = isFlippedVertically() ? y - H * (1 - (s.y() + sh)) : y - H * s.y();
    return {X, Y, W, H};
}

void SolidGraphic::setTextBounds()
{
    // A graphic made to read an archive places its text once the reading of the base keys (its
    // bounds among them) has ended the wait: each step before would place it for a shape, scale
    // and bounds that are not yet the final ones. A text that sizes its graphic is placed at every
    // step, since the sizing starts from where the text is.
    if (flags().awaitingArchive && !sizesToFitText())
        return;
    if (m_text)
        m_text->setBounds(textRect());
}

QRectF SolidGraphic::textFrame() const
{
    return m_text ? m_text->frame() : QRectF();
}

bool SolidGraphic::sizesToFitText() const
{
    return textFlow() == TextArea::FlowResizeGraphic;
}

void SolidGraphic::sizeToFitText()
{
    if (!m_text)
        return;
    setBounds(boundsForTextRect(m_text->bounds()));
    computeLabelLocation();
}

void SolidGraphic::textAreaDidChangeSize(TextArea* text)
{
    Q_UNUSED(text);
    if (sizesToFitText())
        sizeToFitText();
    else
        setTextBounds();
}

QSizeF SolidGraphic::minimumSize() const
{
    if (m_text && sizesToFitText() && !autoWrap())
        return m_text->requiredSize(float(bounds().width()));
    return KMMagneticGraphic::minimumSize();
}

QSizeF SolidGraphic::naturalSizeIfFree() const
{
    switch (autosizing()) {
    case AutosizingFitOneLine:
        return minimumSize();
    case AutosizingFitVertically:
        if (m_text)
            return {bounds().width(), m_text->requiredSize(float(bounds().width())).height()};
        break;
    default:
        break;
    }
    return bounds().size();
}

void SolidGraphic::textIsEmpty(TextArea* text)
{
    Q_UNUSED(text);
    if (!sizesToFitText())
        return;
    if (Graphic* enclosing = group(); enclosing && !enclosing->containedGraphicShouldImplicitlyDelete(this))
        return;
    deleteGraphic();
}

// ---- Autosizing and settings ------------------------------------------------------------------

qint32 SolidGraphic::autosizingForFlow(qint32 flow, bool wrap)
{
    if (flow == TextArea::FlowResizeGraphic)
        return wrap ? AutosizingFitVertically : AutosizingFitOneLine;
    if (flow == TextArea::FlowClip)
        return AutosizingClip;
    return AutosizingFixed;
}

qint32 SolidGraphic::autosizing() const
{
    return autosizingForFlow(textFlow(), autoWrap());
}

void SolidGraphic::setAutosizing(qint32 code)
{
    switch (code) {
    case AutosizingFixed:
        setTextFlowAutoWrap(TextArea::FlowOverflow, true);
        break;
    case AutosizingFitOneLine:
        setTextFlowAutoWrap(TextArea::FlowResizeGraphic, false);
        break;
    case AutosizingFitVertically:
        setTextFlowAutoWrap(TextArea::FlowResizeGraphic, true);
        break;
    default:
        setTextFlowAutoWrap(TextArea::FlowClip, true);
        break;
    }
}

QRectF SolidGraphic::textScale() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    if (e && !hasOwnStyle() && m_textUseDefaultScale)
        return defaultTextScale();
    return e ? e->textScale() : QRectF(0, 0, 1, 1);
}

qint32 SolidGraphic::textPlacement() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    return e ? e->verticalPlacement() : 1;
}

qint32 SolidGraphic::textFlow() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    return e ? e->textFlow() : TextArea::FlowOverflow;
}

bool SolidGraphic::autoWrap() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    return e ? e->autoWrap() : true;
}

float SolidGraphic::textRotation() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    return e ? e->rotation() : 0;
}

bool SolidGraphic::textUseRelativeRotation() const
{
    const TextPositionStyleElement* e = textPositionForReading();
    return !e || !e->useAbsoluteRotation();
}

void SolidGraphic::setTextPlacement(qint32 placement)
{
    if (const TextPositionStyleElement* current = textPositionForReading(); !current || current->verticalPlacement() == placement)
        return;
    TextPositionStyleElement* e = textElement();
    willChange();
    registerUndo([self = Ref<SolidGraphic>(this), old = e->verticalPlacement()] { self->setTextPlacement(old); });
    e->setVerticalPlacement(placement);
    setTextBounds();
    didChange(GraphicChangedAll);
}

void SolidGraphic::setTextFlow(qint32 flow)
{
    setTextFlowAutoWrap(flow, autoWrap());
}

void SolidGraphic::setAutoWrap(bool wrap)
{
    setTextFlowAutoWrap(textFlow(), wrap);
}

void SolidGraphic::setTextFlowAutoWrap(qint32 flow, bool wrap)
{
    const TextPositionStyleElement* current = textPositionForReading();
    if (!current || isBackgroundOfSubgraph())
        return;
    if (current->textFlow() == flow && current->autoWrap() == wrap)
        return;
    TextPositionStyleElement* e = textElement();
    willChange();
    UndoManager* undo = undoManager();
    const bool registering = undo && undo->isUndoRegistrationEnabled();
    const bool startHere = (!undo || registering) && !isManipulatingBounds();
    if (startHere)
        startBoundsManipulation();
    if (registering)
        registerUndo([self = Ref<SolidGraphic>(this), oldFlow = e->textFlow(), oldWrap = e->autoWrap()] {
            self->setTextFlowAutoWrap(oldFlow, oldWrap);
        });
    e->setTextFlow(flow);
    e->setAutoWrap(wrap);
    setTextBounds();
    if (m_text)
        m_text->resizeIfNeeded();
    if (startHere)
        stopBoundsManipulation();
    didChange(GraphicChangedAll);
}

bool SolidGraphic::textScaleStaysDefault(const QRectF& unitRect) const
{
    return !hasOwnStyle() && m_textUseDefaultScale && unitRect == defaultTextScale() && !model();
}

void SolidGraphic::setTextScale(const QRectF& unitRect)
{
    if (textScaleStaysDefault(unitRect)) {
        // The scale a shape gives its text while the graphic reads its archive: the default style
        // stays unmade and takes it when it is made (prepareDeferredStyle).
        if (!textPositionForReading())
            return;
        willChange();
        if (sizesToFitText())
            sizeToFitText();
        else
            setTextBounds();
        didChange(GraphicChangedAll);
        return;
    }
    TextPositionStyleElement* e = textElement();
    if (!e)
        return;
    // No equality test: the inspector relies on every call being one undo step.
    willChange();
    // Off a canvas there is nothing to register with (reading builds every graphic so): the
    // closure is not even made.
    // Undo gives back whether the scale was the shape's default too: undone while another shape
    // still stands (a restyle changes both), the old scale would not read as its shape's default.
    if (model())
        registerUndo([self = Ref<SolidGraphic>(this), old = e->textScale(), wasDefault = m_textUseDefaultScale] {
            self->setTextScale(old);
            self->m_textUseDefaultScale = wasDefault;
        });
    e->setTextScale(unitRect);
    m_textUseDefaultScale = e->textScale() == defaultTextScale();
    if (sizesToFitText())
        sizeToFitText();
    else
        setTextBounds();
    didChange(GraphicChangedAll);
}

void SolidGraphic::setTextUseDefaultTextScale(bool flag)
{
    registerUndo([self = Ref<SolidGraphic>(this), old = m_textUseDefaultScale] { self->setTextUseDefaultTextScale(old); });
    // The scale kept from here on is the element's own: the style is made while the default
    // scale still stands for it.
    if (!flag)
        textElement();
    m_textUseDefaultScale = flag;
    if (flag)
        setTextScale(defaultTextScale());
}

void SolidGraphic::setTextRotation(float degrees)
{
    if (const TextPositionStyleElement* current = textPositionForReading(); !current || current->rotation() == degrees)
        return;
    TextPositionStyleElement* e = textElement();
    willChange();
    registerUndo([self = Ref<SolidGraphic>(this), old = e->rotation()] { self->setTextRotation(old); });
    e->setRotation(degrees);
    didChange(GraphicChangedAll);
}

void SolidGraphic::setTextUseRelativeRotation(bool relative)
{
    if (const TextPositionStyleElement* current = textPositionForReading(); !current || current->useAbsoluteRotation() == !relative)
        return;
    TextPositionStyleElement* e = textElement();
    willChange();
    registerUndo([self = Ref<SolidGraphic>(this), old = !e->useAbsoluteRotation()] { self->setTextUseRelativeRotation(old); });
    e->setUseAbsoluteRotation(!relative);
    didChange(GraphicChangedAll);
}

// ---- Text area access -------------------------------------------------------------------------

void SolidGraphic::setTextContents(const AttributedString& contents)
{
    if (!m_text)
        return;
    // Paragraphs given without a style would be laid out by the platform's natural alignment
    // while the text's frame follows the area's alignment, and only the paragraphs' would be saved:
    // they take the area's alignment, as typed text does, so that what is drawn is what reopens.
    AttributedString aligned = contents;
    m_text->alignUnstyledParagraphs(aligned);
    m_text->setContents(aligned);
}

qint32 SolidGraphic::horizontalAlignment() const
{
    return m_text ? m_text->horizontalAlignment() : TextArea::AlignCenter;
}

void SolidGraphic::addText(QList<TextArea*>& texts)
{
    if (m_text)
        texts.append(m_text.get());
}

void SolidGraphic::addEditableText(QList<TextArea*>& texts)
{
    if (m_text && isEditable())
        texts.append(m_text.get());
}

bool SolidGraphic::noteWhetherTextIsQuiet()
{
    // An empty string holds no tag: its answer is not looked for.
    if (!m_text || m_text->hasDisplayContents()
        || (m_text->contentsLength() > 0 && m_text->contents()->mayHoldTags()))
        return false;
    setTextKnownQuiet(true);
    return true;
}

void SolidGraphic::updateDisplayContentsForModel(KMModel* model)
{
    // A text without tags keeps no display copy and makes none: nothing to bring up to date, and
    // a view asks it of every shape it shows.
    // The mark first: it lies on a line the view has read already, the text pointer on another.
    if (textKnownQuiet() || !m_text || noteWhetherTextIsQuiet())
        return;
    const bool wasAllowed = notificationsAllowed();
    disallowNotifications();
    UndoManager* undo = undoManager();
    if (undo)
        undo->disableUndoRegistration();
    m_text->updateDisplayContentsForModel(model);
    if (undo)
        undo->enableUndoRegistration();
    if (wasAllowed)
        allowNotifications();
}

// ---- Line labels ------------------------------------------------------------------------------

Graphic* SolidGraphic::labelConnectionLine() const
{
    return m_labelConnection ? m_labelConnection->target() : nullptr;
}

void SolidGraphic::setLabelConnection(const Ref<KMLabelConnection>& connection)
{
    if (connection == m_labelConnection)
        return;
    willChange();
    registerUndo([self = Ref<SolidGraphic>(this), old = m_labelConnection] { self->setLabelConnection(old); });
    if (m_labelConnection)
        m_labelConnection->disconnect();
    m_labelConnection = connection;
    if (m_labelConnection)
        m_labelConnection->connect(this);
    computeLabelLocation();
    didChange(GraphicChangedAll);
}

void SolidGraphic::computeLabelLocation()
{
    if (m_labelConnection && m_labelConnection->dependent() == this)
        m_labelConnection->adjustLocationOfDependent();
}

void SolidGraphic::contextLabelCenter()
{
    if (!m_labelConnection)
        return;
    m_labelConnection->setOffset(0);
    m_labelConnection->setPosition(0.5f);
}

void SolidGraphic::contextLabelCenterSegment()
{
    if (!m_labelConnection)
        return;
    const Graphic* line = labelConnectionLine();
    const BezierPath* path = line ? line->bezierPath() : nullptr;
    if (!path)
        return;
    const float segmentPosition = convertToOldPosition(*path, m_labelConnection->position());
    m_labelConnection->setOffset(0);
    m_labelConnection->setPosition(
        convertToNewPosition(*path, centeredSegmentPosition(segmentPosition, path->elementCount())));
}

void SolidGraphic::contextLabelOrientation(qint32 rotationType)
{
    if (m_labelConnection)
        m_labelConnection->setRotationType(rotationType);
}

void SolidGraphic::connectionDidMove(Connection* connection)
{
    if (connection && static_cast<KFObject*>(connection) == static_cast<KFObject*>(m_labelConnection.get()))
        computeLabelLocation();
}

void SolidGraphic::connectionDidDelete(Connection* connection)
{
    Q_UNUSED(connection);
    deleteGraphic();
}

bool SolidGraphic::canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const
{
    if (!KMMagneticGraphic::canGroupWith(candidates, rejected))
        return false;
    if (!isLineLabel())
        return true;
    Graphic* line = labelConnectionLine();
    if (!line)
        return false;
    Graphic* outermost = line->greatestAncestor();
    return candidates.contains(outermost) && !rejected.contains(outermost);
}

float SolidGraphic::centeredSegmentPosition(float segmentPosition, qsizetype elementCount)
{
    // A path of n elements has n - 1 segments; with fewer than two elements there is nothing to
    // divide, and the label goes to the middle.
    if (elementCount < 2)
        return 0.5f;
    const double step = 1.0 / double(elementCount - 1);
    double k = std::floor(double(segmentPosition) / step);
    k = std::clamp(k, 0.0, double(elementCount - 2));
    return float(k * step + step / 2);
}
