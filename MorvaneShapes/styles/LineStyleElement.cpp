/*
 * Adds a line type, hops at crossings and arrow ends to a stroke style, and keeps the graphic's
 * path in step with them. A setter returns early when nothing changes; otherwise it registers the
 * undoable change with the old value, stores the new one, resets the path and reports the change.
 * Loading, copying and setValueForKey go through the same setters, so the path is reset whichever
 * way a value arrives. The element holds the scale of each end and passes it on to the LineEnd
 * object, which is why copied lines get ends of their own.
 */
#include "styles/LineStyleElement.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/KMStyleExportContext.h"
#include "archiving/KMStyleImportContext.h"
#include "geometry/KMQuickDraw.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "shapes/LineEnd.h"
#include "styles/StyleDictionaryHelper.h"
#include "styles/StyleText.h"

#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <algorithm>

const QString LineTypeKey = QStringLiteral("LineType");
const QString BezierKey = QStringLiteral("Bezier");
const QString HeadScaleKey = QStringLiteral("HeadScale");
const QString TailScaleKey = QStringLiteral("TailScale");
const QString HopLinesKey = QStringLiteral("HopLines");
const QString HopTypeKey = QStringLiteral("HopType");
const QString HeadArrowKey = QStringLiteral("HeadArrow");
const QString TailArrowKey = QStringLiteral("TailArrow");

namespace {
// These names identify settings for undo and for valueForKey and setValueForKey, while the
// capitalised keys above belong to the style dictionaries. The comparison is case-sensitive, so
// lineType and LineType are not interchangeable.
const QString kLineTypeAttribute = QStringLiteral("lineType");
const QString kHeadArrowAttribute = QStringLiteral("headArrow");
const QString kTailArrowAttribute = QStringLiteral("tailArrow");
const QString kHeadScaleAttribute = QStringLiteral("headScale");
const QString kTailScaleAttribute = QStringLiteral("tailScale");
const QString kHopTypeAttribute = QStringLiteral("hopType");
// Hop codes: none, the switch that keeps crossing lines from hopping this one, the start of the
// under hops.
constexpr quint32 kNoHops = 0;
constexpr quint32 kNoHopsAnywhere = 100;
constexpr quint32 kLastBumpCode = 99;

// Two missing ends do not count as the same, nor do two ends with null names. Callers that want
// "no end" to equal "no end" must test for that themselves.
bool sameEndName(const LineEnd* a, const LineEnd* b)
{
    if (!a || !b)
        return false;
    const QString name = a->lineEndName();
    return !name.isNull() && name == b->lineEndName();
}

// std::clamp lets NaN through, so the scale must already be finite; the loader gets it from
// finiteRealForKey.
float clampedScale(double scale)
{
    return std::clamp(float(scale), LineStyleElement::kMinArrowScale, LineStyleElement::kMaxArrowScale);
}

// A context decides the identifier itself, even for a null end. Without one, the end's name is
// used, and NoLineEndIdentifier stands for a missing end.
QVariant identifierFor(KMStyleExportContext* context, LineEnd* lineEnd)
{
    if (context)
        return context->identifierForLineEnd(lineEnd);
    return lineEnd ? QVariant(lineEnd->lineEndName()) : QVariant(NoLineEndIdentifier);
}

Ref<LineEnd> lineEndFor(KMStyleImportContext* context, const QVariant& identifier)
{
    if (context)
        return context->lineEndFromIdentifier(identifier);
    // Without a context, empty text or "0" means no end, and other text is looked up as a name.
    const QString name = identifier.toString();
    return name.isEmpty() || name == QLatin1String("0") ? Ref<LineEnd>() : LineEnd::lineEndWithName(name);
}
} // namespace

LineStyleElement::LineStyleElement() = default;
LineStyleElement::~LineStyleElement() = default;

// The code is compared as unsigned here and in the next three tests, so a negative one counts as
// very large: -1 becomes 4294967295 and falls among the under hops. Codes 0 and 100 both mean that
// this line makes no hops.
bool LineStyleElement::hopLines() const
{
    return quint32(m_hopType) != kNoHops && quint32(m_hopType) != kNoHopsAnywhere;
}

bool LineStyleElement::hopUnders() const
{
    return quint32(m_hopType) > kNoHopsAnywhere;
}

// Code 0 passes along with 1 to 99, because a line that makes no hops can still be hopped over.
// Code 100 and the under codes beyond it fail.
bool LineStyleElement::hopOverThisLine() const
{
    return quint32(m_hopType) <= kLastBumpCode;
}

// Code 100 alone forbids this. Code 101 gives true here and in hopUnders, but false in
// hopOverThisLine.
bool LineStyleElement::hopUnderThisLine() const
{
    return quint32(m_hopType) != kNoHopsAnywhere;
}

void LineStyleElement::lineWillRebuild() const
{
    graphicWillChange();
}

// Call this after the new value is stored, with lineWillRebuild called before it. The path is
// reset before the change is reported, so a listener does not meet a path built from the old
// settings.
void LineStyleElement::lineDidRebuild() const
{
    if (Graphic* g = graphic())
        g->resetPath();
    graphicDidChange(0x1);
}

void LineStyleElement::setLineType(qint32 type)
{
    if (type == m_lineType)
        return;
    // This must run before the new type is stored, as it keeps the type being replaced. The loader
    // and copySettingsTo set the field again after calling this setter.
    m_previousLineType = m_lineType;
    prepareUndoableChange(kLineTypeAttribute, QVariant(qint64(type)), &LineStyleElement::setLineType, m_lineType);
    // A type outside the range from StraightLine to BezierLine is stored as StraightLine.
    m_lineType = (type >= StraightLine && type <= BezierLine) ? type : StraightLine;
    if (Graphic* g = graphic()) {
        g->resetPath();
        // A new type also resets the connections, which lineDidRebuild does not do for the other
        // settings.
        g->resetConnections();
    }
    graphicDidChange(0x1);
}

// Shared by both arrow setters: field selects the end to replace, while key and setter identify it
// for undo. An end with the same name as the current one is not stored, even if it is a different
// object, so the present object stays.
void LineStyleElement::setArrow(Ref<LineEnd> LineStyleElement::*field, const Ref<LineEnd>& lineEnd, float scale,
                                const QString& key, void (LineStyleElement::*setter)(const Ref<LineEnd>&))
{
    // No end over no end changes nothing, as the same end over itself does not: documents name
    // "no end" for most lines, each of whose paths would otherwise be built again.
    if ((!lineEnd && !(this->*field)) || sameEndName(lineEnd.get(), (this->*field).get()))
        return;
    // The old end has to be handed over while the field still holds it.
    prepareUndoableChange(key, QVariant::fromValue(lineEnd), setter, this->*field);
    lineWillRebuild();
    this->*field = lineEnd;
    // The new end takes the line's scale before lineDidRebuild resets the path, so a path built
    // afterwards finds both the end and its size in place.
    if (lineEnd)
        lineEnd->setArrowScale(scale);
    lineDidRebuild();
}

void LineStyleElement::setHeadArrow(const Ref<LineEnd>& lineEnd)
{
    setArrow(&LineStyleElement::m_headArrow, lineEnd, m_headScale, kHeadArrowAttribute, &LineStyleElement::setHeadArrow);
}

void LineStyleElement::setTailArrow(const Ref<LineEnd>& lineEnd)
{
    setArrow(&LineStyleElement::m_tailArrow, lineEnd, m_tailScale, kTailArrowAttribute, &LineStyleElement::setTailArrow);
}

// The scale is kept even when there is no end to apply it to. If the head scale is set to 2 on a
// line without a head, a head added later receives 2 through setHeadArrow.
void LineStyleElement::setScale(float LineStyleElement::*field, float scale, const QString& key,
                                void (LineStyleElement::*setter)(float), LineEnd* lineEnd)
{
    if (scale == this->*field)
        return;
    prepareUndoableChange(key, QVariant(double(scale)), setter, this->*field);
    lineWillRebuild();
    this->*field = scale;
    if (lineEnd)
        lineEnd->setArrowScale(scale);
    lineDidRebuild();
}

void LineStyleElement::setHeadScale(float scale)
{
    setScale(&LineStyleElement::m_headScale, scale, kHeadScaleAttribute, &LineStyleElement::setHeadScale, m_headArrow.get());
}

void LineStyleElement::setTailScale(float scale)
{
    setScale(&LineStyleElement::m_tailScale, scale, kTailScaleAttribute, &LineStyleElement::setTailScale, m_tailArrow.get());
}

void LineStyleElement::setHopType(qint32 hopType)
{
    if (hopType == m_hopType)
        return;
    prepareUndoableChange(kHopTypeAttribute, QVariant(qint64(hopType)), &LineStyleElement::setHopType, m_hopType);
    lineWillRebuild();
    m_hopType = hopType;
    lineDidRebuild();
}

void LineStyleElement::drawInView(KMAbstractDrawingView* view)
{
    // The stroke is drawn first so that the ends lie on top of it.
    StrokeStyleElement::drawInView(view);
    if (Graphic* g = graphic())
        g->drawLineEndings(view, color(), drawnLineWidth(view));
}

void LineStyleElement::drawQuickdraw()
{
    StrokeStyleElement::drawQuickdraw();
    if (!graphic())
        return;
    setQuickdrawColor(color());
    for (LineEnd* end : {m_headArrow.get(), m_tailArrow.get()}) {
        if (!end)
            continue;
        BezierPath& path = end->path();
        // A filled end takes two passes, outline and then inside; an unfilled one stops after the
        // outline.
        drawQuickdrawPathAndFill(path, false);
        if (end->isFilled())
            drawQuickdrawPathAndFill(path, true);
    }
}

bool LineStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    // Each filter bit brings in its own group of settings, and a group that is not asked for
    // cannot make two lines differ. With the arrow bit alone, lines with different strokes can
    // still be similar.
    if ((filterMask & StyleFilterStroke) && !StrokeStyleElement::isSimilarToStyleElement(other, filterMask))
        return false;
    if (!(filterMask & (StyleFilterLineType | StyleFilterArrows)))
        return true;
    const auto* line = sameClassCast<LineStyleElement>(this, other);
    if (!line)
        return false;
    if ((filterMask & StyleFilterLineType) && (line->m_lineType != m_lineType || line->m_hopType != m_hopType))
        return false;
    if (filterMask & StyleFilterArrows) {
        // Scales are compared even when neither line has an end.
        if (line->m_headScale != m_headScale || line->m_tailScale != m_tailScale)
            return false;
        // The pointer test accepts what sameEndName refuses: two missing ends, or one unnamed end
        // held by both lines.
        const auto sameEnd = [](const LineEnd* a, const LineEnd* b) { return a == b || sameEndName(a, b); };
        if (!sameEnd(m_headArrow.get(), line->m_headArrow.get()) || !sameEnd(m_tailArrow.get(), line->m_tailArrow.get()))
            return false;
    }
    return true;
}

QString LineStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    // The line type takes precedence: when its bit is set, the arrows are not mentioned even if
    // their bit is set too.
    if (filterMask & StyleFilterLineType) {
        static const char* const kTypeTexts[] = {"Straight", "Curved", "Orthogonal"};
        // The type is used as an index, so the texts must stay in the order of the line types. A
        // type outside the table reads as Bezier.
        QString text = StyleText::localized(QString::fromLatin1(
            m_lineType >= StraightLine && m_lineType < BezierLine ? kTypeTexts[m_lineType] : "Bezier"));
        const QString stroke = StrokeStyleElement::shortHumanReadableDescription(filterMask);
        if (!stroke.isNull())
            text += QStringLiteral(", ") + stroke;
        return text;
    }
    if (filterMask & StyleFilterArrows) {
        if (m_headArrow && m_tailArrow)
            return StyleText::localized(QStringLiteral("Arrows"));
        if (m_headArrow)
            return StyleText::localized(QStringLiteral("Head Arrow"));
        if (m_tailArrow)
            return StyleText::localized(QStringLiteral("Tail Arrow"));
        return StyleText::localized(QStringLiteral("No Arrows"));
    }
    return StrokeStyleElement::shortHumanReadableDescription(filterMask);
}

void LineStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    StrokeStyleElement::addStyle(filterMask, dictionary);
    if (filterMask & StyleFilterLineType) {
        // Here the type is written as it stands, BezierLine included, whereas
        // propertyListRepresentation splits that type into two keys.
        setIntValue(dictionary, m_lineType, LineTypeKey);
        dictionary.insert(HopLinesKey, hopLines());
        setIntValue(dictionary, m_hopType, HopTypeKey);
    }
    if (filterMask & StyleFilterArrows) {
        // The helper embeds the definitions of custom ends where the dictionary has room for them.
        Ref<StyleDictionaryHelper> helper = makeRef<StyleDictionaryHelper>(dictionary);
        const QVariant head = helper->identifierForLineEnd(m_headArrow.get());
        const QVariant tail = helper->identifierForLineEnd(m_tailArrow.get());
        // This replaces the whole dictionary, so the ends and scales are inserted after it.
        // Entries made earlier reach the result only through the helper.
        dictionary = helper->styleDictionary();
        dictionary.insert(HeadArrowKey, head);
        dictionary.insert(TailArrowKey, tail);
        setFloatValue(dictionary, m_tailScale, TailScaleKey);
        setFloatValue(dictionary, m_headScale, HeadScaleKey);
    }
}

QVariantMap LineStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                         const StyleElement* defaultElement) const
{
    QVariantMap dictionary = StrokeStyleElement::propertyListRepresentation(context, defaultElement);
    const auto* d = dynamic_cast<const LineStyleElement*>(defaultElement);
    if (!d || d->m_lineType != m_lineType) {
        // A Bezier line is stored as a curved one plus a flag. A reader that looks at LineType
        // alone still gets a curve, while the loader here checks the flag first.
        if (m_lineType == BezierLine) {
            dictionary.insert(BezierKey, true);
            setIntValue(dictionary, CurvedLine, LineTypeKey);
        } else {
            setIntValue(dictionary, m_lineType, LineTypeKey);
        }
    }
    if (!d || d->m_headScale != m_headScale)
        setFloatValue(dictionary, m_headScale, HeadScaleKey);
    if (!d || d->m_tailScale != m_tailScale)
        setFloatValue(dictionary, m_tailScale, TailScaleKey);
    // The switch and the code are compared separately. Going from a default code of 1 to 2 writes
    // HopType alone, since both codes hop; going from 0 to 2 writes both keys.
    if (!d || d->hopLines() != hopLines())
        dictionary.insert(HopLinesKey, hopLines());
    if (!d || d->m_hopType != m_hopType)
        setIntValue(dictionary, m_hopType, HopTypeKey);
    // sameEndName is false for two missing ends, so "no end" is written even when the default has
    // none either.
    if (!d || !sameEndName(m_headArrow.get(), d->m_headArrow.get()))
        dictionary.insert(HeadArrowKey, identifierFor(context, m_headArrow.get()));
    if (!d || !sameEndName(m_tailArrow.get(), d->m_tailArrow.get()))
        dictionary.insert(TailArrowKey, identifierFor(context, m_tailArrow.get()));
    return dictionary;
}

void LineStyleElement::loadPropertyListRepresentation(const QVariantMap& map, KMStyleImportContext* context)
{
    StrokeStyleElement::loadPropertyListRepresentation(map, context);
    const KFDictionaryReader dictionary(map);
    if (boolForKey(dictionary, BezierKey, false)) {
        setLineType(BezierLine);
        // setLineType has just put the replaced type here, so this must follow it. CurvedLine
        // matches the type that is stored beside the Bezier flag.
        m_previousLineType = CurvedLine;
    } else if (const auto type = clampedIntForKey(dictionary, LineTypeKey)) {
        setLineType(*type);
        if (m_lineType == BezierLine)
            m_previousLineType = CurvedLine;
    }
    // Scales are read before the ends, so setArrow passes the loaded scale to each new end.
    if (const auto scale = finiteRealForKey(dictionary, HeadScaleKey))
        setHeadScale(clampedScale(*scale));
    if (const auto scale = finiteRealForKey(dictionary, TailScaleKey))
        setTailScale(clampedScale(*scale));
    // The exact code wins over the plain switch. With HopLines alone, true becomes code 1 and
    // false code 0; with neither key the current code stays.
    if (const auto hop = clampedIntForKey(dictionary, HopTypeKey))
        setHopType(*hop);
    else if (dictionary.contains(HopLinesKey))
        setHopType(boolForKey(dictionary, HopLinesKey, false) ? 1 : 0);
    // Presence is tested rather than the resulting end, because a null end is a valid answer: a
    // key that names no end removes the current one, while a missing key keeps it.
    if (dictionary.contains(HeadArrowKey))
        setHeadArrow(lineEndFor(context, dictionary.value(HeadArrowKey)));
    if (dictionary.contains(TailArrowKey))
        setTailArrow(lineEndFor(context, dictionary.value(TailArrowKey)));
}

QVariant LineStyleElement::valueForKey(const QString& key) const
{
    if (key == kLineTypeAttribute)
        return QVariant(qint64(m_lineType));
    if (key == kHeadArrowAttribute)
        return QVariant::fromValue(m_headArrow);
    if (key == kTailArrowAttribute)
        return QVariant::fromValue(m_tailArrow);
    if (key == kHeadScaleAttribute)
        return QVariant(double(m_headScale));
    if (key == kTailScaleAttribute)
        return QVariant(double(m_tailScale));
    if (key == kHopTypeAttribute)
        return QVariant(qint64(m_hopType));
    return StrokeStyleElement::valueForKey(key);
}

void LineStyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    // Each line places its own ends, so a propagated end arrives as a copy.
    const auto endCopy = [&value] {
        // A value that holds no end yields an empty Ref, which removes the line's end.
        const Ref<LineEnd> end = value.value<Ref<LineEnd>>();
        return end ? end->copy() : Ref<LineEnd>();
    };
    if (key == kLineTypeAttribute)
        setLineType(qint32(value.toLongLong()));
    else if (key == kHeadArrowAttribute)
        setHeadArrow(endCopy());
    else if (key == kTailArrowAttribute)
        setTailArrow(endCopy());
    else if (key == kHeadScaleAttribute)
        setHeadScale(value.toFloat());
    else if (key == kTailScaleAttribute)
        setTailScale(value.toFloat());
    else if (key == kHopTypeAttribute)
        setHopType(qint32(value.toLongLong()));
    else
        StrokeStyleElement::setValueForKey(key, value);
}

void LineStyleElement::copySettingsTo(StyleElement& copy) const
{
    StrokeStyleElement::copySettingsTo(copy);
    auto& target = static_cast<LineStyleElement&>(copy);
    target.setLineType(m_lineType);
    // This has to come after setLineType, which overwrites the previous type of the target.
    target.m_previousLineType = m_previousLineType;
    target.setHeadScale(m_headScale);
    target.setTailScale(m_tailScale);
    target.setHopType(m_hopType);
    // Sharing the end would tie the two lines together: a later setHeadScale on one would also
    // rescale the other's arrow.
    target.setHeadArrow(m_headArrow ? m_headArrow->copy() : Ref<LineEnd>());
    target.setTailArrow(m_tailArrow ? m_tailArrow->copy() : Ref<LineEnd>());
}
