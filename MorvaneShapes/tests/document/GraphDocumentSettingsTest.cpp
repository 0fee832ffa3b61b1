/*
 * Checks the settings a document keeps beside its canvases: the stamps of who changed it last and
 * when, the view flags, the metadata set by key, and the question asked before undoing past a
 * save. ScriptedDocument puts the clock, the user and the answer to that question in plain
 * members, which a test changes between edits. Edits are made in UndoStep scopes, and endEvent()
 * closes the event's undo group where a later edit or undo must stand apart.
 */
#include "CanvasTestSupport.h"

#include "Foundation/KMError.h"


#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace GraphDocumentSettingsTestDetail {

// A document whose clock, user and "Undo Past Last Save" answer are the test's.
class ScriptedDocument : public TestDocument {
public:
    ScriptedDocument()
    {
        // The clock reads the member on each call, so assigning to time moves it at once. The
        // members below are already initialised when this body runs.
        setClock([this] { return time; });
    }
    QString fullUserName() const override { return user; }
    bool askToUndoPastLastSave() override
    {
        // Counts the questions, so a test can tell a refused undo from one that never asked.
        ++asked;
        return answer;
    }
    QDateTime time = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
    QString user = QStringLiteral("Ada");
    bool answer = false;
    int asked = 0;
};

// Ends the event being handled: the undo group of the event closes.
void endEvent()
{
    QCoreApplication::processEvents();
}

} // namespace GraphDocumentSettingsTestDetail

using GraphDocumentSettingsTestDetail::endEvent;

using GraphDocumentSettingsTestDetail::ScriptedDocument;

// Each top-level edit stamps the user at once and the date at most every five seconds.
TEST(GraphDocumentSettings, EditsStampTheModifierAndTheDateAtMostEveryFiveSeconds)
{
    // Three seconds after the first stamp the date stays at start; six seconds after it, the
    // second edit moves it on.
    const struct {
        int secondsApart;
        bool secondStamped;
    } cases[] = {{3, false}, {6, true}};
    for (const auto& c : cases) {
        const Ref<ScriptedDocument> document = makeRef<ScriptedDocument>();
        KMModel* canvas = document->models().first().get();
        // Kept apart because time is moved before the second edit.
        const QDateTime start = document->time;
        {
            UndoStep step(document.get());
            canvas->setRowSpacing(1);
        }
        endEvent();
        EXPECT_EQ(document->lastModifier(), "Ada");
        EXPECT_EQ(document->lastModificationDate(), start);
        document->time = start.addSecs(c.secondsApart);
        {
            UndoStep step(document.get());
            canvas->setRowSpacing(2);
        }
        EXPECT_EQ(document->lastModificationDate(), c.secondStamped ? document->time : start) << c.secondsApart;
    }
}

TEST(GraphDocumentSettings, AnotherUsersEditUndoesTheModifierAndDateWithIt)
{
    const Ref<ScriptedDocument> document = makeRef<ScriptedDocument>();
    document->setLastModifier(QStringLiteral("Bob"));
    // A minute back is well over the five seconds, so the edit stamps the date too and undo has
    // both values to restore.
    const QDateTime earlier = document->time.addSecs(-60);
    document->setLastModificationDate(earlier);
    {
        UndoStep step(document.get());
        document->models().first()->setRowSpacing(1);
    }
    EXPECT_EQ(document->lastModifier(), "Ada");
    document->undoManager()->undo();
    EXPECT_EQ(document->lastModifier(), "Bob");
    EXPECT_EQ(document->lastModificationDate(), earlier);
}

TEST(GraphDocumentSettings, ViewFlagsUndoUnderTheirNamesAndRedrawWhereTheyShow)
{
    const struct {
        void (GraphDocument::*setter)(bool);
        bool (GraphDocument::*getter)() const;
        const char* actionName;
        bool redraws;
    } cases[] = {
        {&GraphDocument::setShowGuides, &GraphDocument::showGuides, "Guide Visibility", true},
        {&GraphDocument::setLockGuides, &GraphDocument::lockGuides, "Guide Locking", false},
        {&GraphDocument::setSmartGuidesEnabled, &GraphDocument::smartGuidesEnabled, "Smart Guide Change", false},
        {&GraphDocument::setDistanceGuidesEnabled, &GraphDocument::distanceGuidesEnabled, "Distance Guide Change", false},
        {&GraphDocument::setPageBreaksVisible, &GraphDocument::pageBreaksVisible, "Page Break Visibility", true},
        {&GraphDocument::setMagnetsVisible, &GraphDocument::magnetsVisible, "Magnet Visibility", true},
        {&GraphDocument::setLinksVisible, &GraphDocument::linksVisible, "Link Visibility", true},
        {&GraphDocument::setNotesVisible, &GraphDocument::notesVisible, "Note Visibility", true},
        {&GraphDocument::setOriginVisible, &GraphDocument::originVisible, "Origin Visibility", true},
    };
    for (const auto& c : cases) {
        CanvasFixture f;
        // With the master there are two canvases, and a flag that redraws must notify both, hence
        // the 2 below.
        f.document->addMasterModel();
        // Drops what adding the master recorded, so the action name and the undo below belong to
        // the flag alone.
        f.undo()->removeAllActions();
        GraphDocument* d = f.document.get();
        // Read from the document because the flags need not share one default. Setting this value
        // again must post nothing; setting its opposite is the real change.
        const bool initial = (d->*c.getter)();
        NotificationRecorder recorder({ModelDidChangeNotification});
        {
            UndoStep step(d);
            (d->*c.setter)(initial);
        }
        EXPECT_TRUE(recorder.posted.empty()) << c.actionName;
        {
            UndoStep step(d);
            (d->*c.setter)(!initial);
        }
        EXPECT_EQ(recorder.posted.size(), c.redraws ? 2u : 0u) << c.actionName;
        EXPECT_EQ(f.undo()->undoActionName(), c.actionName);
        f.undo()->undo();
        EXPECT_EQ((d->*c.getter)(), initial) << c.actionName;
    }
}

TEST(GraphDocumentSettings, MetadataValuesAreValidatedAndChangeWithUndo)
{
    struct {
        Ref<ScriptedDocument> document = makeRef<ScriptedDocument>();
        UndoManager* undo() const { return document->undoManager(); }
    } f;
    // With the current user already the modifier, the edits below do not change it as well, which
    // keeps the notification count to the creator.
    f.document->setLastModifier(f.document->user);
    EXPECT_EQ(f.document->creator(), "Unknown");
    QVariant date = QStringLiteral("yesterday");
    KMError error;
    EXPECT_FALSE(f.document->validateValue(date, "creationDate", &error));
    EXPECT_EQ(error.domain(), KMErrorDomain);
    EXPECT_EQ(error.code(), 1);
    // Validation may rewrite the value it is given: the number 42 is accepted for a text key and
    // comes back as the text 42, while a date that cannot be read is refused with an error.
    QVariant name = 42;
    EXPECT_TRUE(f.document->validateValue(name, "creator", &error));
    EXPECT_EQ(name, "42");

    NotificationRecorder recorder({DocumentDidChangeNotification});
    f.document->setValueForKey(QStringLiteral("Cy"), "creator");
    // Neither the repeated name nor the unreadable date changes anything, so of the three calls
    // only the first posts.
    f.document->setValueForKey(QStringLiteral("Cy"), "creator");
    f.document->setValueForKey(QStringLiteral("tomorrow"), "creationDate");
    EXPECT_EQ(recorder.posted.size(), 1u);
    EXPECT_FALSE(f.document->creationDate().isValid());
    f.undo()->undo();
    EXPECT_EQ(f.document->creator(), "Unknown");
}

TEST(GraphDocumentSettings, UndoPastTheLastSaveAsksFirst)
{
    const Ref<ScriptedDocument> document = makeRef<ScriptedDocument>();
    KMModel* canvas = document->models().first().get();
    {
        UndoStep step(document.get());
        canvas->setRowSpacing(5);
    }
    // Closes the group of the edit, so that documentUndo() finds a finished step to take back.
    endEvent();
    document->documentUndo(); // unsaved changes: no question
    EXPECT_EQ(document->asked, 0);
    EXPECT_EQ(canvas->rowSpacing(), 36);
    // Brings the spacing back to 5 before the save, so the saved state lies after the edit and
    // undoing it would go past the save.
    document->documentRedo();
    document->markSaved();
    document->documentUndo(); // refused
    EXPECT_EQ(document->asked, 1);
    // A refused undo leaves the step in place: the spacing is still 5, and the next try asks again
    // and takes it back to 36.
    EXPECT_EQ(canvas->rowSpacing(), 5);
    document->answer = true;
    document->documentUndo();
    EXPECT_EQ(document->asked, 2);
    EXPECT_EQ(canvas->rowSpacing(), 36);
}
