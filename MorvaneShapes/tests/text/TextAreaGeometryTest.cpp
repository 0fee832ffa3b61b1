// The layout-manager pool and the rectangles a text area derives from its bounds.
#include "TextAreaTestSupport.h"

#include "TestSupport.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "text/PooledTextLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace TextAreaTest;

TEST(TextAreaPool, NestedUsesGetDistinctManagersThatAllComeBackDetached)
{
    const Ref<TextStorage> text = makeRef<TextStorage>(QStringLiteral("pooled"));
    // The pool is shared by the whole process, so earlier tests may have left managers in it. The
    // expected count is therefore relative: from an empty pool two new managers make 2, while from
    // a pool of 3 two are taken and put back, which leaves 3.
    const qsizetype idle = TextArea::pooledLayoutManagerCount();
    Ref<TextLayoutManager> outer = TextArea::getLayoutManager();
    Ref<TextLayoutManager> inner = TextArea::getLayoutManager();
    ASSERT_TRUE(outer && inner);
    EXPECT_NE(outer.get(), inner.get());
    // A manager comes from the pool ready for use, with exactly one container and with background
    // layout and screen fonts off.
    for (TextLayoutManager* m : {outer.get(), inner.get()}) {
        ASSERT_EQ(m->textContainers().size(), 1);
        EXPECT_FALSE(m->backgroundLayoutEnabled());
        EXPECT_FALSE(m->usesScreenFonts());
    }
    text->addLayoutManager(outer.get());
    // The plain pointer is kept because moving outer into the release empties the Ref. The pool
    // holds the manager afterwards, so it can still be looked at.
    TextLayoutManager* raw = outer.get();
    TextArea::releaseLayoutManager(std::move(outer));
    TextArea::releaseLayoutManager(std::move(inner));
    // The link has to be cut on both sides: the text no longer lists the manager and the manager
    // no longer points to the text. Otherwise the next user of the pool would get a manager tied
    // to someone else's text.
    EXPECT_FALSE(text->layoutManagers().contains(raw));
    EXPECT_EQ(raw->textStorage(), nullptr);
    EXPECT_EQ(TextArea::pooledLayoutManagerCount(), std::max<qsizetype>(idle, 2));

    // Releasing an empty Ref changes nothing and must not add a null entry to the pool.
    TextArea::releaseLayoutManager({});
    EXPECT_EQ(TextArea::pooledLayoutManagerCount(), std::max<qsizetype>(idle, 2));
}

TEST(TextAreaPool, APreparedLayoutHasNoPaddingAndRetriesOnlyWhenEmpty)
{
    const Ref<TextStorage> text = makeRef<TextStorage>(QStringLiteral("tall"), TextAttributes{{NSFontAttributeName, font("Helvetica", 200)}});
    // The layout takes a manager from the pool and attaches it to the text for as long as this
    // object lives.
    PooledTextLayout layout(text.get(), QSizeF(300, 50), 0.5f);
    EXPECT_EQ(layout.textContainer()->lineFragmentPadding(), 0);
    EXPECT_EQ(layout.layoutManager()->hyphenationFactor(), 0.5f);
    EXPECT_EQ(layout.glyphRange().length, 0) << "one line of 200 points does not fit 50";
    // The first layout produced no glyphs, so the retry takes the taller size and answers true;
    // all four letters then fit.
    EXPECT_TRUE(layout.retryIfEmpty(QSizeF(300, 1000)));
    EXPECT_EQ(layout.glyphRange().length, 4);
    // With glyphs already laid out the retry declines, even though the size offered would hold
    // none.
    EXPECT_FALSE(layout.retryIfEmpty(QSizeF(300, 1)));
    // The retry reuses the manager already attached and does not add a second one to the text.
    EXPECT_EQ(text->layoutManagers().size(), 1);
}

// Several threads lay text out at once, each nesting a second use inside the first: no manager
// is ever held twice and every one comes back detached.
TEST(TextAreaPool, ThreadsShareThePoolSafely)
{
    constexpr int kThreads = 6;
    // The number of rounds follows the configured case count but never drops below 20, so the
    // threads overlap even in a short run.
    const int rounds = std::max(20, TestSupport::randomCaseCount(200) / 4);
    std::atomic<int> failures{0};
    std::mutex seenMutex;
    std::set<TextLayoutManager*> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs; everything else is shared by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            // Each thread has a storage of its own, so the pool is the only layout object the
            // threads contend for.
            const Ref<TextStorage> text = makeRef<TextStorage>(QStringLiteral("thread %1 text").arg(t));
            for (int i = 0; i < rounds; ++i) {
                PooledTextLayout outer(text.get(), QSizeF(200, 1000), 0);
                PooledTextLayout inner(text.get(), QSizeF(50, 1000), 0);
                // The outer layout must still cover the whole text after the inner one was set up
                // at another width. Failures are counted in an atomic and checked once on the main
                // thread.
                if (outer.layoutManager() == inner.layoutManager() || outer.glyphRange().length != text->length())
                    ++failures;
                // The lock is declared last in the loop body and so is released first, before the
                // two layouts give their managers back.
                const std::lock_guard<std::mutex> lock(seenMutex);
                seen.insert(outer.layoutManager());
                seen.insert(inner.layoutManager());
            }
            if (!text->layoutManagers().isEmpty())
                ++failures;
        });
    }
    // All threads have ended after this loop, so the set can be read below without the mutex.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Every manager ever seen must still be in the pool. A manager dropped and replaced by a new
    // one could make the set larger than the pool.
    EXPECT_LE(qsizetype(seen.size()), TextArea::pooledLayoutManagerCount());
    // Six threads with two layouts each hold at most 12 managers at once; the limit of 16 leaves
    // room for 4 more.
    EXPECT_LE(TextArea::pooledLayoutManagerCount(), qsizetype(2 * kThreads + 4)) << "the list grows only to the most used at once";
}

namespace {

// A layout manager class of the application's kind.
class CountingLayoutManager : public TextLayoutManager {
public:
    // Counts the calls of make(), which tells a manager made by the registered function from one
    // taken out of the pool.
    static inline std::atomic<int> made{0};
    static Ref<TextLayoutManager> make()
    {
        ++made;
        return makeRef<CountingLayoutManager>();
    }
};

} // namespace

TEST(TextAreaPool, NewManagersAreOfTheRegisteredClass)
{
    // Take every idle manager so that the next is made anew.
    std::vector<Ref<TextLayoutManager>> held;
    // Each request takes one manager out of the pool, so the loop ends when none is idle. The held
    // managers must stay alive until the end, or they would be lost to the pool.
    while (TextArea::pooledLayoutManagerCount() > 0)
        held.push_back(TextArea::getLayoutManager());
    TextArea::setLayoutManagerClass(&CountingLayoutManager::make);
    Ref<TextLayoutManager> made = TextArea::getLayoutManager();
    // The registration covers a single request and is cleared straight away, so later tests don't
    // get managers of this class made for them.
    TextArea::setLayoutManagerClass(nullptr);
    EXPECT_EQ(CountingLayoutManager::made.load(), 1);
    EXPECT_NE(dynamic_cast<CountingLayoutManager*>(made.get()), nullptr);
    // A manager of the registered class is fitted out like the others: the factory adds no
    // container itself, yet one is present.
    EXPECT_EQ(made->textContainers().size(), 1);
    TextArea::releaseLayoutManager(std::move(made));
    for (Ref<TextLayoutManager>& m : held)
        TextArea::releaseLayoutManager(std::move(m));
}

TEST(TextAreaGeometry, TextBoundsFollowPlacementWrapAndAlignment)
{
    using Inputs = TextArea::TextBoundsInputs;
    // The defaults describe the plain case, wrapping text with alignment 0, flow 0 and no padding,
    // so each row below spells out only what it tests.
    const auto in = [](QRectF b, QSizeF r, QRectF u, qint32 placement, qint32 alignment = 0, bool wrap = true,
                       qint32 flow = 0, qreal pad = 0, qreal vpad = 0) {
        Inputs inputs;
        inputs.bounds = b;
        inputs.realSize = r;
        inputs.usedRect = u;
        inputs.placement = placement;
        inputs.alignment = alignment;
        inputs.autoWrap = wrap;
        inputs.textFlow = flow;
        inputs.pad = pad;
        inputs.vpad = vpad;
        return inputs;
    };
    struct Case {
        const char* name;
        Inputs inputs;
        QRectF expected;
    };
    const QRectF square(0, 0, 100, 100);
    // The used rectangle sets the position and the real size the height: at the bottom y is 100 -
    // 14 = 86 with a height of 20, and in the middle (100 - 14) / 2 = 43, less the used
    // rectangle's own offset of 3 in the next row. Unwrapped text 151 wide overflows by 51: right
    // alignment starts at -51, and centring gives -25.5, which comes out as -25. A padding of 5
    // and 3 takes 10 off the width and 6 off the height.
    const Case cases[] = {
        {"bottom", in(square, {50, 20}, {0, 0, 40, 14}, 2), {0, 86, 100, 20}},
        {"middle", in(square, {50, 20}, {0, 0, 40, 14}, 1), {0, 43, 100, 20}},
        {"middle, used rect offset", in(square, {50, 20}, {0, 3, 40, 14}, 1), {0, 40, 100, 20}},
        {"top, short text keeps the bounds' height", in(square, {50, 20}, {0, 0, 40, 14}, 0), {0, 0, 100, 100}},
        {"top, tall text", in(square, {50, 120}, {0, 0, 40, 14}, 0), {0, 0, 100, 120}},
        {"unknown placement", in(square, {50, 120}, {0, 0, 40, 14}, 9), {0, 0, 100, 100}},
        {"unwrapped centred overflow", in(square, {151, 20}, {0, 0, 151, 20}, 0, 1, false), {-25, 0, 151, 100}},
        {"unwrapped right overflow", in(square, {151, 20}, {0, 0, 151, 20}, 0, 2, false), {-51, 0, 151, 100}},
        {"unwrapped left overflow", in(square, {151, 20}, {0, 0, 151, 20}, 0, 0, false), {0, 0, 151, 100}},
        {"wrapping text keeps the width", in(square, {151, 20}, {0, 0, 151, 20}, 0, 1, true), {0, 0, 100, 100}},
        {"a fitting graphic keeps the width", in(square, {151, 20}, {0, 0, 151, 20}, 0, 1, false, 2), {0, 0, 100, 100}},
        {"paddings", in(square, {50, 20}, {0, 0, 40, 14}, 2, 0, true, 0, 5, 3), {5, 86, 90, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // textBoundsFor may write to its argument, so it gets a copy, and the check below makes
        // sure a used rectangle that was already measured is left alone.
        Inputs inputs = c.inputs;
        EXPECT_EQ(TextArea::textBoundsFor(inputs), c.expected);
        EXPECT_EQ(inputs.usedRect, c.inputs.usedRect);
    }
    Inputs unmeasured = in(square, {50, 20}, {}, 2);
    // With the used rectangle filled in from the real size, its height is 20 rather than 14, so y
    // is 100 - 20 = 80.
    EXPECT_EQ(TextArea::textBoundsFor(unmeasured), QRectF(0, 80, 100, 20));
    EXPECT_EQ(unmeasured.usedRect, QRectF(0, 0, 50, 20)) << "an unmeasured used rectangle is taken from the size";
}

TEST(TextAreaGeometry, UsedTextBoundsSitWhereTheTextIs)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    text->setContents(picture(40, 10, {{NSParagraphStyleAttributeName, paragraph(NSRightTextAlignment)}}));
    text->setBounds(QRectF(0, 0, 100, 100));
    const QSizeF r = text->realSize();
    g->position()->setVerticalPlacement(2);
    // Right alignment and bottom placement put the text in the lower right corner, so its origin
    // is the bounds' far corner less the measured size.
    EXPECT_EQ(text->usedTextBounds(), QRectF(100 - r.width(), 100 - r.height(), r.width(), r.height()));
    g->position()->setVerticalPlacement(1);
    g->position()->setTextFlow(TextArea::FlowResizeGraphic);
    // The middle of the text sits on the middle of the bounds: y = 50 less half the text's height.
    EXPECT_EQ(text->usedTextBounds().y(), 50 - r.height() / 2);
}

TEST(TextAreaGeometry, FramesTurnWithTheText)
{
    const QRectF rect(10, 20, 40, 10);
    EXPECT_EQ(TextArea::rotatedFrame(rect, QPointF(0, 0), 0), rect);
    // A quarter turn about the rectangle's own centre swaps its sides.
    EXPECT_EQ(TextArea::rotatedFrame(rect, rect.center(), 90), QRectF(25, 5, 10, 40));
    // About another centre the middle turns too: (30, 25) about (0, 0) goes to (-25, 30).
    EXPECT_EQ(TextArea::rotatedFrame(rect, QPointF(0, 0), 90), QRectF(-30, 10, 10, 40));

    Ref<TextGraphic> g = textGraphic();
    // The centre of these bounds is (30, 20), the point about which the expected frame below is
    // turned.
    g->reallySetBounds(QRectF(0, 0, 60, 40));
    EXPECT_EQ(g->text->frameWithRect(rect), rect);
    g->position()->setRotation(90);
    EXPECT_EQ(g->text->frameWithRect(rect), TextArea::rotatedFrame(rect, QPointF(30, 20), 90));
    // A text outside any graphic has no rotation to follow and returns the rectangle unchanged.
    EXPECT_EQ(looseText()->frameWithRect(rect), rect);
}

TEST(TextAreaGeometry, OnlyASizeChangeOfMoreThanHalfAPointRefreshesTheSize)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    text->setContents(QStringLiteral("word"));
    text->setBounds(QRectF(0, 0, 100, 50));
    const QSizeF before = text->realSize();
    // A plain store in the style: the text learns of it only when it measures again.
    g->position()->setPaddingAroundTextInPixels(20);
    // Both sides grow by exactly 0.5, which is not more than half a point, and the move to (3, 3)
    // doesn't count. The old size therefore stays, although the padding has changed since. 0.5 is
    // exact in binary, so rounding can't tip the comparison.
    text->setBounds(QRectF(3, 3, 100.5, 50.5));
    EXPECT_EQ(text->realSize(), before);
    // The width grows by 0.6 from 100.5 to 101.1 while the height stays, so a change in one
    // direction is enough. The new measurement also picks up the padding stored earlier, which
    // shows as 30 more in the width.
    text->setBounds(QRectF(3, 3, 101.1, 50.5));
    EXPECT_EQ(text->realSize().width(), before.width() + 30);
}
