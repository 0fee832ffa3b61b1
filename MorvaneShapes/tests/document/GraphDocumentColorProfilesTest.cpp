#include "CanvasTestSupport.h"
#include "NativeFileTestSupport.h"
#include "ScriptedAnswers.h"
#include "StyleTestSupport.h"

#include "document/ColorSyncPanels.h"

#include "ColorSync/ICCProfile.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoAppKit/KAColor.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace NativeFileTest;
using namespace StyleTest;

namespace GraphDocumentColorProfilesTest {

// A profile whose RGB space is wider than sRGB, so that converting moves colour values.
Ref<KAColorProfile> wideProfile()
{
    const std::optional<ICCProfile> rgb =
        ICCProfile::fromFile(QFileInfo(ICCProfile::workingCMYKPath()).dir().filePath(QStringLiteral("a98.icc")));
    EXPECT_TRUE(rgb);
    return rgb ? makeRef<KAColorProfile>(*rgb, ICCProfile::workingCMYK(), ICCProfile::genericGray()) : Ref<KAColorProfile>();
}

// A red solid on the fixture's canvas.
Ref<StyleTest::SolidStyleGraphic> redSolid(KMModel* canvas)
{
    Ref<StyleTest::SolidStyleGraphic> g = solid();
    g->style()->fillStyle()->setColor(kRed);
    canvas->addGraphicToLayerIndex(g, 0);
    return g;
}

void setPanelRunner(ColorSyncPanels::Runner runner)
{
    ColorSyncPanels::sharedColorSyncPanels().setRunner(std::move(runner));
}

// Answers the colour panels from a script and keeps what they asked.
using PanelScript = ScriptedAnswers<ColorSyncPanels::Panel, int, &setPanelRunner>;

} // namespace GraphDocumentColorProfilesTest

using namespace GraphDocumentColorProfilesTest;

// Assigning names the profile without touching a colour; converting moves the colours, and its
// undo brings back both the colours and the earlier assignment. Converting to the profile
// already assigned does nothing at all.
TEST(GraphDocumentColorProfiles, AssignKeepsColoursConvertMovesThemAndUndoes)
{
    CanvasFixture f;
    f.undo()->setGroupsByEvent(false); // each step below is an undo step of its own
    Ref<StyleTest::SolidStyleGraphic> g;
    {
        UndoStep step(f.document.get());
        g = redSolid(f.canvas.get());
    }
    const Ref<KAColorProfile> srgb = KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> wide = wideProfile();
    ASSERT_TRUE(wide);
    {
        UndoStep step(f.document.get());
        f.document->assignColorProfile(srgb);
    }
    EXPECT_TRUE(f.document->colorProfile()->isEqualToProfile(srgb.get()));
    EXPECT_TRUE(g->style()->fillStyle()->color() == kRed);
    EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Color Profile Assignment"));

    {
        UndoStep step(f.document.get());
        f.document->convertToColorProfile(KAColorProfile::defaultDocumentProfile());
    }
    EXPECT_TRUE(g->style()->fillStyle()->color() == kRed);
    EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Color Profile Assignment")) << "nothing registered";

    {
        UndoStep step(f.document.get());
        f.document->convertToColorProfile(wide);
    }
    EXPECT_TRUE(f.document->colorProfile()->isEqualToProfile(wide.get()));
    EXPECT_FALSE(KAColor::isSimilarToColor(g->style()->fillStyle()->color(), kRed));
    EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Color Conversion"));

    f.undo()->undo();
    EXPECT_TRUE(f.document->colorProfile() && f.document->colorProfile()->isEqualToProfile(srgb.get()));
    EXPECT_TRUE(KAColor::isSimilarToColor(g->style()->fillStyle()->color(), kRed));
    f.undo()->undo();
    EXPECT_FALSE(f.document->colorProfile());
}

// Soft proofing draws through the document's profile followed by the proofing profile; a new
// proofing profile redraws only while soft proofing.
TEST(GraphDocumentColorProfiles, SoftProofingDrawsThroughTheProofingProfile)
{
    CanvasFixture f;
    redSolid(f.canvas.get());
    const Ref<KAColorProfile> wide = wideProfile();
    ASSERT_TRUE(wide);
    EXPECT_FALSE(f.document->colorProfileForDisplay());

    NotificationRecorder recorder({ModelDidChangeNotification});
    f.document->setProofingProfile(wide);
    EXPECT_EQ(recorder.count(ModelDidChangeNotification), 0);

    {
        UndoStep step(f.document.get());
        f.document->setSoftProofColors(true);
    }
    const Ref<KAColorProfile> display = f.document->colorProfileForDisplay();
    const auto* composite = dynamic_cast<const KACompositeColorProfile*>(display.get());
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->profiles().size(), 2);
    EXPECT_TRUE(composite->profiles()[0]->isEqualToProfile(KAColorProfile::defaultDocumentProfile().get()));
    EXPECT_TRUE(composite->profiles()[1]->isEqualToProfile(wide.get()));
    EXPECT_EQ(f.document->colorProfileForDisplay().get(), display.get()) << "made once";

    recorder.clear();
    f.document->setProofingProfile({});
    EXPECT_EQ(recorder.count(ModelDidChangeNotification), 1);
    f.undo()->undo();
    EXPECT_FALSE(f.document->softProofColors());
}

// After loading, a stored profile and a missing one are settled by the preferences or the
// panel: colour management off leaves the document alone, a stored profile equal to the
// working one is kept without asking, and the panel's answer is what happens otherwise.
TEST(GraphDocumentColorProfiles, LoadedProfilesAreSettledByPreferencesOrThePanel)
{
    const Ref<KAColorProfile> wide = wideProfile();
    ASSERT_TRUE(wide);
    const QVariant wideArchive = wide->propertyListRepresentation();
    const QVariant workingArchive = KAColorProfile::defaultDocumentProfile()->propertyListRepresentation();
    // Converting leaves no profile assigned: the document is then in the default profile.
    enum Result { None, Wide, Working };
    const struct {
        const char* name;
        bool enabled, ask, convertAutomatically;
        QVariant stored;
        int answer;
        bool untitled;
        int questions;
        Result assigned;
        bool colorsMoved;
    } cases[] = {
        {"management off, stored", false, true, true, wideArchive, 1, false, 0, None, false},
        {"management off, missing", false, true, true, QVariant(), 1, false, 0, None, false},
        {"stored equals working", true, true, false, workingArchive, 0, false, 0, Working, false},
        {"no asking, convert", true, false, true, wideArchive, 0, false, 0, None, true},
        {"no asking, keep", true, false, false, wideArchive, 0, false, 0, Wide, false},
        {"asked: convert", true, true, false, wideArchive, 1, false, 1, None, true},
        {"asked: keep", true, true, false, wideArchive, 2, false, 1, Wide, false},
        {"asked: nothing", true, true, false, wideArchive, 0, false, 1, None, false},
        {"missing, asked yes", true, true, false, QVariant(), 1, false, 1, Working, false},
        {"missing, asked no", true, true, false, QVariant(), 0, false, 1, None, false},
        {"missing, untitled", true, true, false, QVariant(), 0, true, 0, Working, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultScope enabled(ColorSyncPanels::kColorSyncEnabledKey, c.enabled);
        DefaultScope ask(ColorSyncPanels::kAskAboutProfileMismatchesKey, c.ask);
        DefaultScope convert(ColorSyncPanels::kConvertProfilesAutomaticallyKey, c.convertAutomatically);
        PanelScript panels(c.answer);
        CanvasFixture f;
        if (!c.untitled)
            f.document->setFileURL(QUrl::fromLocalFile("/tmp/loaded.morvane"));
        const Ref<StyleTest::SolidStyleGraphic> g = redSolid(f.canvas.get());
        {
            UndoStep step(f.document.get());
            f.document->applyLoadedColorProfile(c.stored, false);
        }
        EXPECT_EQ(panels.asked.size(), c.questions);
        const KAColorProfile* assigned = f.document->colorProfile();
        switch (c.assigned) {
        case None: EXPECT_FALSE(assigned); break;
        case Wide: EXPECT_TRUE(assigned && assigned->isEqualToProfile(wide.get())); break;
        case Working: EXPECT_TRUE(assigned && assigned->isEqualToProfile(KAColorProfile::defaultDocumentProfile().get())); break;
        }
        EXPECT_EQ(!(g->style()->fillStyle()->color() == kRed), c.colorsMoved);
    }
}

// Stencils, templates and diagram styles take their stored profile without a question.
TEST(GraphDocumentColorProfiles, PalettesTakeTheirProfileWithoutAsking)
{
    DefaultScope enabled(ColorSyncPanels::kColorSyncEnabledKey, true);
    DefaultScope ask(ColorSyncPanels::kAskAboutProfileMismatchesKey, true);
    PanelScript panels(0);
    const Ref<KAColorProfile> wide = wideProfile();
    ASSERT_TRUE(wide);
    CanvasFixture f;
    f.document->applyLoadedColorProfile(wide->propertyListRepresentation(), true);
    EXPECT_TRUE(panels.asked.isEmpty());
    EXPECT_TRUE(f.document->colorProfile() && f.document->colorProfile()->isEqualToProfile(wide.get()));
}
