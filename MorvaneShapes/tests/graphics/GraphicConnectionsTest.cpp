/*
 * Exercises graphics joined by lines, grouping, style transfer, text clicks and font commands,
 * using small test doubles. A Line reaches its two graphics through End connections; the Graphic
 * walks arrive at Line's overrides, which add the line and pass on to the next graphic. Web builds
 * such graphs and holds references to their parts. The text tests put TestText objects with a
 * fixed hit area into a TextShape, drive the shape, and then read the counters and flags that the
 * text recorded. The click test also sets the process-wide ClickThroughUnfilledObjects default,
 * which has to be in place before a shape is hit.
 */
#include "CanvasTestSupport.h"

#include "graphics/Connection.h"
#include "graphics/Group.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "text/FontChangeSender.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "AppKit/BezierPath.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/UserDefaults.h"

#include "StyleTestSupport.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

// One end of a line, connected to its target; counts the moves the target relays.
class End : public Connection {
public:
    // The base takes the target, while connect names the graphic that depends on it. That graphic
    // need not be a Line: the label in ConnectedLinesAreTheLineDependentsByDirection is tied to A
    // the same way.
    End(Graphic* line, Graphic* target) : Connection(target, 0) { connect(line); }
    void targetMoved() override { ++moves; }
    int moves = 0;
};

// A line from its tail graphic to its head graphic; it walks on to its end graphics and cannot
// be grouped without them.
class Line : public Graphic, public LinelikeConnectingGraphic {
public:
    // Called after creation, because each End needs the line itself. Until then both ends are
    // null, so tailGraphic and headGraphic return null and walk skips them. Both arguments may be
    // the same graphic, which makes a loop.
    void attach(Graphic* tailGraphic, Graphic* headGraphic)
    {
        m_tail = makeRef<End>(this, tailGraphic);
        m_head = makeRef<End>(this, headGraphic);
    }
    Connection* tail() const override { return m_tail.get(); }
    Connection* head() const override { return m_head.get(); }
    Graphic* tailGraphic() const override { return m_tail ? m_tail->target() : nullptr; }
    Graphic* headGraphic() const override { return m_head ? m_head->target() : nullptr; }
    bool isConsideredALine() const override { return true; }
    void addRelativesToArray(QList<Graphic*>& array) override
    {
        // Relatives lie in both directions, so the walk goes on from the tail as well as the head.
        walk(array, &Graphic::addRelativesToArray, {tailGraphic(), headGraphic()});
    }
    // Ancestors are found against the line's direction, so only the tail is followed.
    void addAncestorsToArray(QList<Graphic*>& array) override { walk(array, &Graphic::addAncestorsToArray, {tailGraphic()}); }
    void addDescendentsToArray(QList<Graphic*>& array) override
    {
        walk(array, &Graphic::addDescendentsToArray, {headGraphic()});
    }
    bool canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const override
    {
        // One rejected end is enough to refuse the line. The answer depends on what rejected holds
        // at the moment of the call, so it can change while that set is being filled.
        return Graphic::canGroupWith(candidates, rejected) && !rejected.contains(tailGraphic())
               && !rejected.contains(headGraphic());
    }

private:
    // Adds the line once, then goes on the same way from each end graphic it has.
    void walk(QList<Graphic*>& array, void (Graphic::*next)(QList<Graphic*>&), std::initializer_list<Graphic*> ends)
    {
        // A line already in the array has been followed before. Returning here ends the recursion
        // on a cycle such as A to B to C to A.
        if (array.contains(this))
            return;
        // Appended before the recursion, so that a walk coming back to this line finds it in the
        // array.
        array.append(this);
        for (Graphic* end : ends)
            if (end)
                (end->*next)(array);
    }

    Ref<End> m_tail;
    Ref<End> m_head;
};

// Builds a small graph and keeps a Ref to each node and line it makes. A test may therefore drop
// the returned Ref, as the cycle test does with its lines, and still walk the graph.
struct Web {
    Ref<Graphic> node(const QString& label)
    {
        Ref<Graphic> g = box(label);
        graphics.append(g);
        return g;
    }
    Ref<Line> line(Graphic* from, Graphic* to)
    {
        Ref<Line> l = Graphic::create<Line>();
        // The first argument becomes the tail and the second the head, so line(a, b) points from a
        // to b.
        l->attach(from, to);
        graphics.append(l);
        return l;
    }
    QList<Ref<Graphic>> graphics;
};

// Starts one walk with an empty array, so the result holds nothing from an earlier walk. The call
// through the member pointer is still virtual and reaches the override of the start graphic's
// class.
QList<Graphic*> walk(Graphic* start, void (Graphic::*step)(QList<Graphic*>&))
{
    QList<Graphic*> array;
    (start->*step)(array);
    return array;
}

// A text with a fixed hit area that records how editing started.
class TestText : public TextArea {
public:
    // In area(area) the outer name is the member and the inner one the parameter.
    TestText(Graphic* owner, QRectF area) : TextArea(owner), area(area) {}
    // The default area has no extent, and QRectF::contains is false for such a rectangle, so a
    // text made without an area is hit by no point. Empty contents are not set at all.
    static Ref<TestText> make(Graphic* owner, const QString& contents, QRectF area = {})
    {
        Ref<TestText> text = makeRef<TestText>(owner, area);
        if (!contents.isEmpty())
            text->setContents(contents);
        return text;
    }
    QVariantMap startingFontAttributes() const override
    {
        // An empty text names no font. The font test relies on this to show that the shape's
        // default comes from a text that does have one.
        if (contentsLength() == 0)
            return {};
        return {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(fontName, 14))}};
    }
    bool textHitAtPoint(QPointF point) override { return area.contains(point); }
    void startEditingWithEvent(const QPointF* click, KMAbstractDrawingView*) override
    {
        editing = true;
        // A null click means that editing starts without a position for the caret.
        placedByClick = click != nullptr;
    }
    void changeAttributes(FontChangeSender&) override { ++attributeChanges; }

    QRectF area;
    QString fontName = QStringLiteral("Helvetica");
    bool editing = false;
    bool placedByClick = false;
    int attributeChanges = 0;
};

// A shape with texts, a rectangular outline and a style.
class TextShape : public Graphic {
public:
    Ref<MorvaneStyle> createDefaultStyle() override { return makeRef<MorvaneStyle>(); }
    void addText(QList<TextArea*>& list) override
    {
        // The list gets raw pointers; the references in texts keep the objects alive.
        for (const Ref<TestText>& t : texts)
            list.append(t.get());
    }
    void addEditableText(QList<TextArea*>& list) override { addText(list); }
    bool hasSolidFill() const override { return filled; }
    // Returns a pointer, so the path has to live in a member, which is mutable because the method
    // is const. Each call rebuilds it from the current bounds and so overwrites what an earlier
    // pointer refers to.
    const BezierPath* bezierPath() const override
    {
        m_path = BezierPath::bezierPathWithRect(bounds());
        return &m_path;
    }
    QList<Ref<TestText>> texts;
    bool filled = false;

private:
    mutable BezierPath m_path;
};

Ref<TextShape> textShape(const QRectF& bounds)
{
    Ref<TextShape> shape = Graphic::create<TextShape>();
    shape->reallySetBounds(bounds);
    return shape;
}

// Doubles the point size on each conversion, which makes a repeated conversion visible: 14 becomes
// 28 after one and 56 after two. Attributes pass through unchanged.
class RecordingSender : public FontChangeSender {
public:
    Font convertFont(const Font& font) const override { return font.fontWithSize(font.pointSize() * 2); }
    Font selectedFont() const override { return {}; }
    QVariantMap convertAttributes(const QVariantMap& attributes) const override { return attributes; }
    State state() const override { return State::Off; }
};

} // namespace

TEST(GraphicRelatives, WalksFollowLineDirectionAndCollectEachGraphicOnce)
{
    Web web;
    Ref<Graphic> a = web.node("A"), b = web.node("B"), c = web.node("C");
    Ref<Line> ab = web.line(a.get(), b.get());
    Ref<Line> bc = web.line(b.get(), c.get());
    // The order is depth first and includes the start: A, the line to B, B, the line to C, C.
    EXPECT_EQ(walk(a.get(), &Graphic::addDescendentsToArray),
              (QList<Graphic*>{a.get(), ab.get(), b.get(), bc.get(), c.get()}));
    // No line has A as its head, so the walk against the lines ends at once with A alone.
    EXPECT_EQ(walk(a.get(), &Graphic::addAncestorsToArray), (QList<Graphic*>{a.get()}));
    EXPECT_EQ(walk(c.get(), &Graphic::addAncestorsToArray),
              (QList<Graphic*>{c.get(), bc.get(), b.get(), ab.get(), a.get()}));
    // From the middle the walk spreads both ways and finds three nodes and two lines.
    EXPECT_EQ(walk(b.get(), &Graphic::addRelativesToArray).size(), 5);
}

TEST(GraphicRelatives, CyclesEndWithEachGraphicOnce)
{
    Web web;
    Ref<Graphic> a = web.node("A"), b = web.node("B"), c = web.node("C");
    web.line(a.get(), b.get());
    web.line(b.get(), c.get());
    web.line(c.get(), a.get());
    web.line(a.get(), a.get()); // a loop onto itself
    for (auto step : {&Graphic::addRelativesToArray, &Graphic::addAncestorsToArray, &Graphic::addDescendentsToArray}) {
        const QList<Graphic*> found = walk(b.get(), step);
        // Three nodes and four lines make 7. Since the nodes form a ring, each of the three kinds
        // of walk reaches them all from B.
        EXPECT_EQ(found.size(), 7);
        // The set drops duplicates, so equal sizes mean that nothing was listed twice.
        EXPECT_EQ(QSet<Graphic*>(found.begin(), found.end()).size(), found.size());
    }
}

TEST(GraphicConnections, ConnectedLinesAreTheLineDependentsByDirection)
{
    Web web;
    Ref<Graphic> a = web.node("A"), b = web.node("B");
    Ref<Line> out = web.line(a.get(), b.get());
    Ref<Line> in = web.line(b.get(), a.get());
    // A label hangs on A too, but is no line.
    Ref<Graphic> label = web.node("label");
    // Stands in the line's place with a plain graphic, so A gains a third connection but no third
    // connected line.
    Ref<End> labelEnd = makeRef<End>(label.get(), a.get());
    EXPECT_EQ(a->connections().size(), 3);
    EXPECT_EQ(a->connectedLines(), (QList<Graphic*>{out.get(), in.get()}));
    QSet<Graphic*> outgoing, incoming;
    // With true the set gets the lines that leave A by their tail, with false those that arrive at
    // A with their head.
    a->addConnectedLinesToSet(outgoing, true);
    a->addConnectedLinesToSet(incoming, false);
    EXPECT_EQ(outgoing, QSet<Graphic*>{out.get()});
    EXPECT_EQ(incoming, QSet<Graphic*>{in.get()});
    // Resetting reaches the attached ends as a move, which the label's end counts exactly once.
    a->resetConnections();
    EXPECT_EQ(labelEnd->moves, 1);
    a->removeConnection(labelEnd.get());
    EXPECT_EQ(a->connections().size(), 2);
}

// For a box 100 wide and 20 high the answer is 0 at the centre, 1 on the side y = 0, 2 on y = 20,
// 3 on the right and 4 on the left.
TEST(GraphicConnections, OrthogonalBiasNamesTheSideOfTheCrossing)
{
    Ref<Graphic> g = box("g", QRectF(0, 0, 100, 20));
    const std::pair<QPointF, int> cases[] = {
        {QPointF(50, 10), 0}, {QPointF(100, 12), 3}, {QPointF(0, 8), 4}, {QPointF(60, 0), 1}, {QPointF(45, 20), 2},
    };
    for (const auto& [crossing, bias] : cases)
        EXPECT_EQ(g->orthogonalBiasAtCrossing(crossing, QPointF(), nullptr), bias) << crossing.x() << "," << crossing.y();
    QPointF crossing;
    EXPECT_TRUE(g->findCrossing(&crossing, nullptr));
    // The crossing found without further input is the centre of the box, half of 100 and half of
    // 20.
    EXPECT_EQ(crossing, QPointF(50, 10));
    // A graphic without extent still answers.
    g->reallySetBounds(QRectF(5, 5, 0, 0));
    // The box has shrunk to the point (5, 5). The crossing at x = 6 lies to its right, so the
    // answer is 3, as for the right side of a real box.
    EXPECT_EQ(g->orthogonalBiasAtCrossing(QPointF(6, 5), QPointF(), nullptr), 3);
}

TEST(GraphicGrouping, ALockedGraphicIsRejectedWithWhatHangsOnIt)
{
    Web web;
    Ref<Graphic> a = web.node("A"), b = web.node("B"), c = web.node("C");
    Ref<Line> ab = web.line(a.get(), b.get());
    Ref<Line> ba = web.line(b.get(), a.get()); // a cycle back
    a->setIsLocked(true);
    // C has no lines and serves as a control: it must stay out of the rejected set.
    const QSet<Graphic*> candidates{a.get(), b.get(), c.get(), ab.get(), ba.get()};
    QSet<Graphic*> rejected;
    // A QSet has no fixed order, so a line may be filtered before or after the locked A. The
    // outcome has to be the same either way.
    for (Graphic* g : candidates)
        g->filterUngroupables(candidates, rejected);
    // Both lines fall because A is one of their ends. B stays groupable although the lines
    // attached to it are rejected.
    EXPECT_EQ(rejected, (QSet<Graphic*>{a.get(), ab.get(), ba.get()}));
}

TEST(GraphicStyle, ApplyingAStyleIsUndoneElementByElement)
{
    CanvasFixture f;
    Ref<TextShape> g = textShape(QRectF(0, 0, 10, 10));
    g->setStyle(StyleTest::solidStyle());
    // The starting style differs from the applied one in its fill, and its stroke and shadow are
    // set explicitly so that the comparison after the undo covers them too.
    g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0, 1));
    g->style()->strokeStyle()->setLineWidth(2);
    g->style()->shadowStyle()->setDraws(false);
    const QVariantMap original = g->style()->propertyListRepresentation(nullptr, nullptr);
    f.canvas->insertGraphic(g, 0, nullptr);
    // Drops whatever the insertion registered, so the undo below can only concern the style.
    f.undo()->removeAllActions();

    // The applied dictionary names only a blue fill.
    Ref<MorvaneStyle> blue = StyleTest::solidStyle();
    blue->fillStyle()->setColor(Color::colorWithCalibratedRed(0, 0, 1, 1));
    // Cuts the fill out of the full representation, so the applied dictionary says nothing about
    // stroke or shadow.
    const QVariantMap blueFill = blue->propertyListRepresentation(nullptr, nullptr).value("fill").toMap();
    const QVariantMap applied{{"Style", QVariantMap{{"fill", blueFill}}}};
    ASSERT_TRUE(g->canApplyStyle(applied));
    const qint32 drawn = g->drawingChangeCount();
    g->applyStyle(applied);
    EXPECT_GT(g->drawingChangeCount(), drawn);
    EXPECT_EQ(g->style()->fillStyle()->color(), Color::colorWithCalibratedRed(0, 0, 1, 1));
    EXPECT_FALSE(g->style()->shadowStyle()->draws()); // left alone
    f.undo()->undo();
    // Comparing the whole representation shows that the undo brought back the red fill and
    // disturbed no other element.
    EXPECT_EQ(g->style()->propertyListRepresentation(nullptr, nullptr), original);
    // Transfer dictionaries carry only what the mask selects.
    QVariantMap transfer;
    g->addStyleToDictionary(0x1, transfer);
    EXPECT_TRUE(transfer.value("Style").toMap().contains("fill"));
    EXPECT_FALSE(transfer.value("Style").toMap().contains("stroke"));
    QVariantMap none;
    // A mask that selects no element leaves the dictionary empty, without even a bare Style entry.
    g->addStyleToDictionary(0x100000, none);
    EXPECT_TRUE(none.isEmpty());
    g->setIsLocked(true);
    EXPECT_FALSE(g->canApplyStyle(applied));
    // Called in spite of the refusal above: applyStyle itself leaves a locked graphic's style
    // unchanged.
    g->applyStyle(applied);
    EXPECT_EQ(g->style()->propertyListRepresentation(nullptr, nullptr), original);
    EXPECT_FALSE(box("plain")->canApplyStyle(applied)); // no style at all
}

TEST(GraphicText, ClicksEnterTextsByTheRules)
{
    struct Case {
        const char* name;
        bool filled;
        bool clickThrough;
        QString contents;
        QPointF point;
        bool hits;
    };
    // The text covers 40 to 60 in both directions, so only (50, 50) lies on it. For the empty
    // shapes, (2, 30) is 2 units from the left edge and counts as near the outline, while (20, 30)
    // is 20 units away and does not.
    const Case cases[] = {
        {"on the text", false, true, "Hello", QPointF(50, 50), true},
        {"filled, beside the text", true, true, "Hello", QPointF(10, 10), true},
        {"unfilled, beside the text, clicking through", false, true, "Hello", QPointF(10, 10), false},
        {"unfilled, beside the text, not clicking through", false, false, "Hello", QPointF(10, 10), true},
        {"empty unfilled shape near its outline", false, true, "", QPointF(2, 30), true},
        {"empty unfilled shape inside", false, true, " ", QPointF(20, 30), false},
        {"outside everything", true, false, "Hello", QPointF(500, 500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is shared by the whole process, so each case registers its own value before
        // the shape is hit.
        UserDefaults::standardUserDefaults().registerDefaults({{"ClickThroughUnfilledObjects", c.clickThrough}});
        Ref<TextShape> shape = textShape(QRectF(0, 0, 100, 100));
        shape->filled = c.filled;
        shape->texts.append(TestText::make(shape.get(), c.contents, QRectF(40, 40, 20, 20)));
        TextArea* hit = shape->textAreaAtPoint(c.point);
        EXPECT_EQ(hit != nullptr, c.hits);
        // Both start with the opposite of what a hit should give, so the checks below pass only if
        // hitTextAtPoint writes them.
        int index = -1;
        bool wouldCreate = true;
        EXPECT_EQ(shape->hitTextAtPoint(c.point, &index, &wouldCreate) != nullptr, c.hits);
        if (c.hits) {
            EXPECT_EQ(index, 0);
            EXPECT_FALSE(wouldCreate);
        }
        // Locked last, because a locked shape gives no text at any of these points, even where it
        // was hit before.
        shape->setIsLocked(true);
        EXPECT_EQ(shape->textAreaAtPoint(c.point), nullptr);
    }
    // Registered values outlast the test, so it ends on a stated value that does not depend on
    // which case comes last.
    UserDefaults::standardUserDefaults().registerDefaults({{"ClickThroughUnfilledObjects", false}});
}

TEST(GraphicText, AClickOnEmptyTextStartsEditingWithoutPlacingTheCaret)
{
    for (const QString& contents : {QString(), QStringLiteral("text")}) {
        Ref<TextShape> shape = textShape(QRectF(0, 0, 100, 100));
        shape->filled = true;
        // The text fills the shape, so the click at (5, 5) lands on it whether or not it has
        // contents.
        Ref<TestText> text = TestText::make(shape.get(), contents, QRectF(0, 0, 100, 100));
        shape->texts.append(text);
        EXPECT_TRUE(shape->doubleClick(QPointF(5, 5), nullptr));
        EXPECT_TRUE(text->editing);
        // Editing starts in both rounds, but the click is handed on only when there are characters
        // to place the caret among.
        EXPECT_EQ(text->placedByClick, !contents.isEmpty());
    }
}

TEST(GraphicText, FontCommandsKeepTheDefaultFontOfNewText)
{
    Ref<TextShape> shape = textShape(QRectF(0, 0, 100, 100));
    Ref<TestText> empty = TestText::make(shape.get(), QString());
    Ref<TestText> full = TestText::make(shape.get(), QStringLiteral("text"));
    full->fontName = QStringLiteral("Courier");
    // The empty text comes first on purpose: having no font of its own, it must not keep Courier
    // from being found in the second.
    shape->texts = {empty, full};
    RecordingSender sender;
    shape->changeAttributes(sender);
    EXPECT_EQ(empty->attributeChanges, 1);
    EXPECT_EQ(full->attributeChanges, 1);
    EXPECT_EQ(shape->defaultFontInfo().value("Font"), "Courier");
    EXPECT_EQ(shape->defaultFontInfo().value("Size").toDouble(), 14);
    // The font panel converts the graphic's own font.
    shape->changeFont(sender);
    // One conversion of the stored size 14 gives 28.
    EXPECT_EQ(shape->defaultFontInfo().value("Size").toDouble(), 28);
    shape->changeTextColor(Qt::red);
    EXPECT_TRUE(shape->defaultFontInfo().contains("Color"));
    EXPECT_EQ(shape->shortHumanReadableDescription(), "Object");
}

// Font and colour commands on a group reach every member's own font info (and texts); the group
// keeps none of its own.
TEST(GraphicText, FontCommandsOnAGroupChangeEveryMember)
{
    QList<Ref<TextShape>> members;
    QList<Ref<TestText>> texts;
    // Different fonts per member would reveal a command that copied one member's font to the
    // others.
    for (const char* font : {"Courier", "Times-Roman"}) {
        Ref<TextShape> shape = textShape(QRectF(0, 0, 100, 100));
        Ref<TestText> text = TestText::make(shape.get(), QStringLiteral("text"));
        text->fontName = QString::fromLatin1(font);
        shape->texts = {text};
        members.append(shape);
        texts.append(text);
    }
    Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({members[0], members[1]});
    RecordingSender sender;
    group->changeAttributes(sender);
    group->changeFont(sender);
    group->changeTextColor(Qt::red);
    for (int i = 0; i < 2; ++i) {
        // Only changeAttributes counts here, so the value stays 1 although changeFont and
        // changeTextColor follow.
        EXPECT_EQ(texts[i]->attributeChanges, 1);
        EXPECT_EQ(members[i]->defaultFontInfo().value("Font"), texts[i]->fontName);
        EXPECT_EQ(members[i]->defaultFontInfo().value("Size").toDouble(), 28) << "converted once";
        EXPECT_TRUE(members[i]->defaultFontInfo().contains("Color"));
    }
    EXPECT_FALSE(group->defaultFontInfo().contains("Font"));
    EXPECT_FALSE(group->defaultFontInfo().contains("Color"));
}
