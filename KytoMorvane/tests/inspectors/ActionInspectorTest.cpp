// The action pane and its small parts: the address normaliser, the script view's keys, the drop
// area's one question per drag; which action a selection shows (shared objects, mixed in either
// order, locked graphics), storing addresses, files, jumps and layer actions as one undo step,
// drags that show before they store, checking and running scripts through a fake engine, and
// selections whose stored actions went stale being shown without changing the document.
#include "PaneFixture.h"

#include "inspectors/ActionInspector.h"
#include "inspectors/KMAbstractTextField.h"
#include "inspectors/KMActionInspectorDropView.h"
#include "inspectors/KMActionTextView.h"
#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMURLFormatter.h"

#include "shell/KMApplication.h"

#include "document/KMLayer.h"
#include "graphics/DocumentJump.h"
#include "graphics/LayerActionItem.h"
#include "graphics/LayersActionLink.h"
#include "graphics/Link.h"
#include "images/FileReference.h"

#include "AppKit/TextStorage.h"
#include "AppKit/Workspace.h"

#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Puts the pane on the wanted number of shapes and lets the tests read it as a user would: which
// page is up, what the address field says, what the script view holds. The tests then compare that
// with the links stored on the shapes, so a pane that shows one thing and stores another is
// caught.
struct Fixture : PaneFixture<ActionInspector> {
    explicit Fixture(int count = 2) : PaneFixture<ActionInspector>(count, QStringLiteral("test.Action")) {}
    ActionInspector& p() { return *pane; }
    Graphic* shape(int i) const { return shapes[i].get(); }
    int page() { return pane->tabView()->currentIndex(); }
    QString field() { return pane->urlTextField()->text(); }
    QString script() { return pane->sourceTextView()->textStorage()->string(); }
    // The user picks the item of the pop-up with that tag.
    void choose(KMPopUpButton* popUp, int tag)
    {
        // The lookup goes by the item's tag, not by its row, so reordering a pop-up does not
        // disturb the tests. A tag that no item carries gives -1. The assertion then leaves only
        // this helper; the calling test goes on with the failure recorded.
        const int index = popUp->findData(tag);
        ASSERT_GE(index, 0) << tag;
        popUp->setCurrentIndex(index);
        // Qt's combo boxes emit activated for a user's choice only, not when code sets the index,
        // so it is emitted by hand. Without it the pane would see a changed pop-up but no choice
        // to act on.
        emit popUp->activated(index);
        settle();
    }
    // The indexes keep their order in the selection, so {1, 0} and {0, 1} are different cases for
    // a pane that looks at the first graphic.
    void inspect(std::initializer_list<int> indexes)
    {
        QList<Graphic*> graphics;
        for (int i : indexes)
            graphics.append(shape(i));
        // The base must be named here: this overload hides the inherited one, and a list of
        // graphics does not convert to a list of indexes.
        PaneFixture<ActionInspector>::inspect(graphics);
    }
};

// A script engine of the test's own: "bad" anywhere fails to compile with the error at that
// word; running fails when told to, and notes the clicked graphic it ran for.
struct FakeEngine : LinkScriptRunner {
    // The compiled form is simply the source as UTF-8, which lets sourceOfScript turn it back. On
    // failure the range is the place of the word and its three characters: "say bad" gives {4, 3},
    // which ends exactly at the text's length of 7. Failed attempts are counted too.
    std::optional<QByteArray> compile(const QString& source, QVariantMap* error) override
    {
        ++compiles;
        const qsizetype at = source.indexOf(QLatin1String("bad"));
        if (at < 0)
            return source.toUtf8();
        *error = {{LinkScriptErrorMessageKey, QStringLiteral("Expected end of line")},
                  {LinkScriptRunner::ErrorRangeKey, QVariantList{at, 3}}};
        return std::nullopt;
    }
    // The clicked graphic is noted during the call because it is set only while a script runs;
    // reading it afterwards would find null. The note is made before the result is decided, so a
    // failing run is recorded as well.
    bool execute(const QByteArray&, QVariantMap* error) override
    {
        ranFor.append(KMApplication::clickedGraphic());
        if (failRun)
            *error = {{LinkScriptErrorMessageKey, QStringLiteral("The script failed")}};
        return !failRun;
    }
    // Undoes compile. It also means a test can make a script link straight from the bytes of "say
    // hi" and expect that same text in the pane.
    QString sourceOfScript(const QByteArray& compiled) override { return QString::fromUtf8(compiled); }
    int compiles = 0;
    bool failRun = false;
    QList<Graphic*> ranFor;
};

// The runner is set for the whole process through a static, so it is taken back in the destructor,
// which also runs when an assertion leaves the test early. The destructor body runs before the
// engine member dies, so Link is not left with a dangling pointer. It resets to null rather than
// to an earlier runner, so two of these must not overlap.
struct InstalledEngine {
    InstalledEngine() { Link::setScriptRunner(&engine); }
    ~InstalledEngine() { Link::setScriptRunner(nullptr); }
    FakeEngine engine;
};

} // namespace

TEST(KMURLFormatter, WebLikeTextsGetTheWebSchemeOthersAreOnlyEncoded)
{
    const struct {
        QVariant typed;
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {QStringLiteral("example.com"), QStringLiteral("http://example.com")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("com"), QStringLiteral("com")}, // three characters never count
        {QStringLiteral("mailto:someone@example.com"), QStringLiteral("mailto:someone@example.com")},
        {QStringLiteral("WWW.X"), QStringLiteral("WWW.X")},
        {QStringLiteral("example.COM"), QStringLiteral("example.COM")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("www.example.org/a b"), QStringLiteral("http://www.example.org/a%20b")},
        {QStringLiteral("http://[broken"), std::nullopt},
        {QString(), std::nullopt},
        {QVariant(42), std::nullopt},
    };
    const KMURLFormatter formatter;
    for (const auto& c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(c.typed), c.stored) << c.typed.toString().toStdString();
    QVariant object;
    // The other direction hands the text back as typed: the space in "x y" is not encoded here,
    // only in stringForObjectValue.
    EXPECT_TRUE(formatter.getObjectValue(&object, QStringLiteral("x y"), nullptr));
    EXPECT_EQ(object.toString(), QStringLiteral("x y"));
}

TEST(KMActionTextView, KeypadEnterChecksAndTypesNothingOptionReturnTypesTheContinuationMark)
{
    struct Target : KMActionTextViewTarget {
        void checkScript(QObject* sender) override { senders.append(sender); }
        QList<QObject*> senders;
    } target;
    QWidget box;
    box.resize(200, 100);
    KMActionTextView view(&box);
    view.setCheckTarget(&target);
    box.show();
    view.setText(AttributedString(QStringLiteral("say hello")));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    // An assertion rather than an expectation, because taking the first element of an empty list
    // on the next line would bring the whole run down.
    ASSERT_EQ(target.senders.size(), 1);
    EXPECT_EQ(target.senders.first(), &view);
    EXPECT_EQ(view.textStorage()->string(), QStringLiteral("say hello"));

    // Offsets 3 to 8 of the nine characters are selected, so the typed mark must replace them:
    // "say" stays, followed by U+00AC and a line break.
    view.setSelectedRange({3, 6}); // " hello"
    QTest::keyClick(&view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(view.textStorage()->string(), QStringLiteral("say\u00AC\n"));
    // Return without the modifier adds a bare line break and no second mark. The count below shows
    // that neither Return key was taken for a check; only the keypad's Enter is.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.textStorage()->string(), QStringLiteral("say\u00AC\n\n"));
    EXPECT_EQ(target.senders.size(), 1);
}

TEST(KMActionInspectorDropView, ADragRefusedOnEnteringStaysRefusedWhileItMoves)
{
    struct Delegate : KMActionInspectorDropDelegate {
        QStringList dragTypesAccepted() const override { return {Pasteboard::FilenamesType}; }
        // Zero refuses the drag, anything else accepts it. The counter tells whether the view asks
        // again while the drag moves.
        int draggingEntered(const Pasteboard&) override { ++asked; return answer; }
        void draggingExited() override {}
        bool performDragOperation(const Pasteboard&) override { return true; }
        int asked = 0;
        int answer = 0;
    } delegate;
    KMActionInspectorDropView view;
    view.setDropDelegate(&delegate);
    view.resize(100, 100);
    view.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/file.txt"))});
    // The refused drag comes first and the accepted one follows on the same view, so the second
    // round also shows that an old refusal does not stick to the next drag.
    for (int answer : {0, 2}) {
        delegate.answer = answer;
        delegate.asked = 0;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), answer != 0);
        for (QPoint at : {QPoint(20, 20), QPoint(30, 30)}) {
            // The moves must repeat the answer given on entering, in both directions. One enter
            // and two moves therefore still make a single question to the delegate.
            QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
            EXPECT_EQ(move.isAccepted(), answer != 0) << answer;
        }
        EXPECT_EQ(delegate.asked, 1) << "asked once per drag";
        // Leaving ends the drag, so the view has to ask afresh when the next round enters.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&view, &leave);
    }
}

TEST(ActionInspector, ActionsAreComparedByIdentityAndAnyDifferenceIsMixedInEitherOrder)
{
    Fixture f(3);
    const Ref<Link> shared = Link::createWithURLString(QStringLiteral("http://example.org"));
    f.shape(0)->setLink(shared);
    f.shape(1)->setLink(shared);
    // The same address in a separate Link object. Since actions are compared by identity, this
    // graphic does not match the other two, although the text would look the same.
    f.shape(2)->setLink(Link::createWithURLString(QStringLiteral("http://example.org")));
    f.inspect({0, 1});
    EXPECT_EQ(f.page(), ActionInspector::URLPage);
    EXPECT_EQ(ActionInspector::selectedTag(f.p().actionTypePopup()), ActionInspector::URLTag);
    EXPECT_EQ(f.field(), QStringLiteral("http://example.org"));
    EXPECT_TRUE(f.p().followLinkButton()->isEnabled());

    f.inspect({0, 2});
    EXPECT_EQ(f.page(), ActionInspector::MixedPage);
    EXPECT_EQ(f.field(), ActionInspector::multipleText());
    EXPECT_EQ(f.script(), ActionInspector::multipleText());
    EXPECT_FALSE(f.p().urlTextField()->isEnabled());
    // A tag of -1 means no item is selected, as none of the kinds would be true of the whole
    // selection.
    EXPECT_EQ(ActionInspector::selectedTag(f.p().actionTypePopup()), -1);

    // Without an action first, or last: the selection differs either way.
    f.shape(1)->setLink({});
    for (auto order : {std::initializer_list<int>{1, 0}, std::initializer_list<int>{0, 1}}) {
        f.inspect(order);
        EXPECT_EQ(f.page(), ActionInspector::MixedPage);
        EXPECT_EQ(f.field(), ActionInspector::multipleText());
    }

    // A locked graphic is neither shown nor changed.
    f.shape(1)->setIsLocked(true);
    // The locked graphic has no action and comes first, which would make the selection mixed if it
    // counted. It is skipped, so the address of the other one shows.
    f.inspect({1, 0});
    EXPECT_EQ(f.field(), QStringLiteral("http://example.org"));
    f.choose(f.p().actionTypePopup(), ActionInspector::NoActionTag);
    EXPECT_EQ(f.shape(0)->link(), nullptr);
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Remove Action")));
    f.inspect({1});
    // With only a locked graphic selected nothing is left to show or change, so the pane falls
    // back to the empty page and the pop-up is disabled.
    EXPECT_EQ(f.page(), ActionInspector::NoActionPage);
    EXPECT_FALSE(f.p().actionTypePopup()->isEnabled());
}

TEST(ActionInspector, TypedAddressesAreNormalisedAndFilesKeepTheirPathsAbsoluteOrRelative)
{
    Fixture f;
    const QByteArray before = f.archive();
    f.choose(f.p().actionTypePopup(), ActionInspector::URLTag);
    EXPECT_EQ(f.shape(0)->link(), nullptr) << "choosing the kind stores nothing";
    Fixture::type(f.p().urlTextField(), QStringLiteral("www.example.org/a b"));
    ASSERT_NE(f.shape(0)->link(), nullptr);
    // Both shapes get the same Link object, not two equal ones. With two, the pane would compare
    // them by identity and show the selection it had just changed as mixed.
    EXPECT_EQ(f.shape(0)->link(), f.shape(1)->link());
    EXPECT_EQ(f.shape(0)->link()->url(), QStringLiteral("http://www.example.org/a%20b"));
    f.expectOneStep("Set Link", before);

    QTemporaryDir folder;
    const QString absolute = folder.filePath(QStringLiteral("my file.txt"));
    QFile file(absolute);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    f.choose(f.p().actionTypePopup(), ActionInspector::FileTag);
    const struct {
        // The flag picks what is compared: an absolute path through the link's full path, a
        // relative one through the file reference, which must keep "notes/my file.txt" as typed.
        QString typed;
        bool absolute;
    } files[] = {{absolute, true}, {QStringLiteral("notes/my file.txt"), false}};
    for (const auto& c : files) {
        Fixture::type(f.p().urlTextField(), c.typed);
        // The second shape is read here, so a pane that stored the file only on the first graphic
        // would fail.
        Link* link = f.shape(1)->link();
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(link->linkType(), Link::FileReferenceType) << c.typed.toStdString();
        if (c.absolute)
            EXPECT_EQ(link->fullPath(), absolute);
        else
            EXPECT_EQ(link->fileReference()->path(), c.typed);
        EXPECT_FALSE(link->displayString().contains(QLatin1String("%20"))) << "a space stays a space";
    }
    // A file URL chosen again as open-URL becomes a file URL of the same path.
    Fixture::type(f.p().urlTextField(), absolute);
    // The loop ended on the relative path, which is why the absolute one was typed once more
    // before the kind is switched. The stored path must survive the switch, space included.
    f.choose(f.p().actionTypePopup(), ActionInspector::URLTag);
    ASSERT_EQ(f.shape(0)->link()->linkType(), Link::URL);
    EXPECT_EQ(f.shape(0)->link()->fullPath(), absolute);
}

TEST(ActionInspector, ChoosingAJumpStoresTheDefaultTargetOfItsType)
{
    Fixture f;
    KMModel* canvas = f.canvas();
    const QSizeF size = canvas->canvasSize();
    const struct {
        int jumpType;
        // The stored type differs from the chosen one in the last row: no graphic has been picked,
        // so select-a-graphic falls back to a jump to the canvas itself.
        int storedType;
    } cases[] = {{DocumentJump::ViewPoint, DocumentJump::ViewPoint},
                 {DocumentJump::ZoomRect, DocumentJump::ZoomRect},
                 {DocumentJump::SelectGraphic, DocumentJump::ArbitraryModel}};
    for (const auto& c : cases) {
        // Each round starts by removing the action, so the link found afterwards comes from this
        // round's choice and not from the one before.
        f.choose(f.p().actionTypePopup(), ActionInspector::NoActionTag);
        // The jump type has to be in place first, because choosing the jump kind builds the link
        // from the type its pop-up shows at that moment.
        ActionInspector::selectTag(f.p().jumpTypePopUp(), c.jumpType);
        f.choose(f.p().actionTypePopup(), ActionInspector::JumpTag);
        Link* link = f.shape(0)->link();
        ASSERT_NE(link, nullptr) << c.jumpType;
        EXPECT_EQ(link, f.shape(1)->link());
        DocumentJump* jump = link->documentJump();
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->type(), c.storedType);
        EXPECT_EQ(jump->model(), canvas);
        if (c.jumpType == DocumentJump::ViewPoint) {
            // The default view point is the middle of the canvas: for a canvas of 600 by 800 it
            // would be (300, 400).
            EXPECT_EQ(jump->centerPoint(), QPointF(size.width() * 0.5, size.height() * 0.5));
        }
        if (c.jumpType == DocumentJump::ZoomRect) {
            // The default rectangle is the middle half of each side with a quarter left around it:
            // 600 by 800 would give an origin of (150, 200) and a size of 300 by 400.
            EXPECT_EQ(jump->zoomRect(), QRectF(size.width() * 0.25, size.height() * 0.25, size.width() * 0.5, size.height() * 0.5));
        }
        EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Jump")));
    }
    // Choosing select-a-graphic in the jump pop-up itself clears the pick and stores nothing.
    Link* before = f.shape(0)->link();
    f.choose(f.p().jumpTypePopUp(), DocumentJump::SelectGraphic);
    EXPECT_EQ(f.shape(0)->link(), before);
    EXPECT_EQ(f.p().selectedGraphic(), nullptr);
    // A relative jump needs no canvas.
    f.choose(f.p().jumpTypePopUp(), DocumentJump::NextModel);
    EXPECT_EQ(f.shape(0)->link()->documentJump(), DocumentJump::nextModelJump());
    EXPECT_FALSE(f.p().modelPopUp()->isEnabled());
}

TEST(ActionInspector, ADraggedFileShowsUnstoredLeavingRestoresDroppingStores)
{
    Fixture f;
    f.shape(0)->setLink(Link::createWithURLString(QStringLiteral("http://example.org")));
    // The link is shared on purpose; two separate links would show as mixed, and there would be no
    // address for the pane to restore after the drag.
    f.shape(1)->setLink(f.shape(0)->link());
    f.inspect({0, 1});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dropped file.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    KMActionInspectorDropView* area = f.p().dropView();
    const QByteArray before = f.archive();

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The field already shows the dragged path while both graphics still hold the web address, so
    // here the pane and the document differ until the drag leaves or drops.
    EXPECT_EQ(f.field(), path);
    EXPECT_EQ(ActionInspector::selectedTag(f.p().actionTypePopup()), ActionInspector::FileTag);
    EXPECT_EQ(f.archive(), before) << "nothing stored while the drag is over the pane";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(area, &leave);
    f.settle();
    EXPECT_EQ(f.field(), QStringLiteral("http://example.org"));
    EXPECT_EQ(ActionInspector::selectedTag(f.p().actionTypePopup()), ActionInspector::URLTag);

    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The first drag ended with its leave event, so the drop needs an entering of its own before
    // it.
    QCoreApplication::sendEvent(area, &again);
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    for (int i : {0, 1}) {
        ASSERT_NE(f.shape(i)->link(), nullptr);
        EXPECT_EQ(f.shape(i)->link()->linkType(), Link::FileReferenceType);
        EXPECT_EQ(f.shape(i)->link()->fullPath(), path);
    }
    // The archive was taken before the first drag, so the step is measured across both drags: the
    // abandoned one must not have added anything to the undo history.
    f.expectOneStep("Set Link", before);
}

TEST(ActionInspector, ShowingStaleJumpsAndChangedLayersLeavesTheDocumentAlone)
{
    Fixture f(3);
    // A jump to a graphic that then left the canvas, and a layer action over the old layers.
    f.shape(0)->setLink(Link::createWithDocumentJump(DocumentJump::createWithSelectedGraphic(f.shape(2))));
    // The test keeps its own reference because the graphic gives this object up further down when
    // a new action replaces it, and the last check still reads it.
    const Ref<LayersActionLink> layers = makeRef<LayersActionLink>(f.canvas()->combinedLayers());
    layers->layers().first()->setType(LayerActionItem::Hide);
    f.shape(1)->setLink(Link::createWithLayersActionLink(layers));
    f.canvas()->removeGraphic(f.shape(2));
    // The new layer goes in front of the old one, so a pane that matched stored items to layers by
    // position would give Hide to the wrong layer.
    const Ref<KMLayer> added = f.canvas()->addLayerAtIndex(0);
    f.settle();
    // The preparations are dropped from the undo history and the archive is taken after them, so
    // any later difference comes from showing the selection alone.
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();

    f.inspect({0});
    EXPECT_EQ(f.page(), ActionInspector::NoActionPage);
    f.inspect({1});
    EXPECT_EQ(f.page(), ActionInspector::LayersPage);
    ASSERT_EQ(f.p().layerActionItems().size(), 2);
    // The shown list follows the current layers: the added one appears first with None, the old
    // one second with the Hide it had stored.
    EXPECT_EQ(f.p().layerActionItems().at(0)->layer(), added.get());
    EXPECT_EQ(f.p().layerActionItems().at(0)->type(), LayerActionItem::None);
    EXPECT_EQ(f.p().layerActionItems().at(1)->type(), LayerActionItem::Hide);
    EXPECT_EQ(f.p().layersTable()->rowCount(), 2);
    // Compared as text so that a failure prints readable archives rather than raw bytes.
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(layers->layers().size(), 1) << "the stored action is not rewritten";

    // The user's choice of a type stores a new action over the current layers, one step.
    auto* popUp = dynamic_cast<KMPopUpButton*>(f.p().layersTable()->cellWidget(0, 1));
    ASSERT_NE(popUp, nullptr);
    f.choose(popUp, LayerActionItem::Show);
    LayersActionLink* stored = f.shape(1)->link()->layersActionLink();
    ASSERT_NE(stored, nullptr);
    // The choice must build a new action instead of editing the stored one in place. The item
    // nobody touched is carried over with its Hide, and the replaced object still holds its own
    // setting at the end.
    EXPECT_NE(stored, layers.get());
    EXPECT_EQ(stored->layers().at(0)->type(), LayerActionItem::Show);
    EXPECT_EQ(stored->layers().at(1)->type(), LayerActionItem::Hide);
    f.expectOneStep("Set Layers", before);
    EXPECT_EQ(layers->layers().first()->type(), LayerActionItem::Hide);
}

TEST(ActionInspector, CheckingAScriptShowsErrorsAtTheirRangeAndStoresTheCompiledScriptOnSuccess)
{
    Fixture f;
    f.choose(f.p().actionTypePopup(), ActionInspector::ScriptTag);
    EXPECT_EQ(f.page(), ActionInspector::ScriptPage);
    // Without an engine the sheet says none is installed.
    f.p().sourceTextView()->setText(AttributedString(QStringLiteral("beep")));
    // Called directly, since the keypad's Enter has its turn below. The engine is installed only
    // after this part, because a check without one is the case wanted here.
    f.p().checkScript(nullptr);
    ASSERT_NE(f.p().errorSheet(), nullptr);
    EXPECT_TRUE(f.p().errorSheet()->text().contains(QLatin1String("no script engine"), Qt::CaseInsensitive));
    f.p().errorSheet()->close();
    f.settle();

    InstalledEngine installed;
    KMActionTextView* view = f.p().sourceTextView();
    view->setText(AttributedString(QStringLiteral("say bad")));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    f.settle();
    EXPECT_EQ(installed.engine.compiles, 1);
    EXPECT_EQ(view->textStorage()->string(), QStringLiteral("say bad"));
    // The engine reports {4, 3} for a text of 7 characters. The range ends exactly at the text's
    // end, so a bounds check that demanded a character after it would wrongly drop the selection.
    EXPECT_EQ(view->selectedRange(), NSMakeRange(4, 3)) << "an error ending at the text's end is selected";
    ASSERT_NE(f.p().errorSheet(), nullptr);
    EXPECT_TRUE(f.p().errorSheet()->isVisible());
    EXPECT_EQ(f.p().errorSheet()->text(), QStringLiteral("Expected end of line"));
    EXPECT_EQ(f.shape(0)->link(), nullptr) << "a failed check changes no graphic";
    // The sheet is closed and the pane settled before the next check, so that an old error is not
    // still standing when the script compiles.
    f.p().errorSheet()->close();
    f.settle();

    view->setText(AttributedString(QStringLiteral("say hi")));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    f.settle();
    ASSERT_NE(f.shape(0)->link(), nullptr);
    EXPECT_EQ(f.shape(0)->link()->linkType(), Link::CompiledScript);
    EXPECT_EQ(f.shape(0)->link(), f.shape(1)->link());
    EXPECT_TRUE(f.p().scriptRunButton()->isEnabled());
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Script")));
}

TEST(ActionInspector, RunningAsksFirstAndClearsTheClickedGraphicEvenWhenTheScriptFails)
{
    Fixture f;
    InstalledEngine installed;
    // These bytes are already what the fake engine would compile, and it is installed before the
    // selection is shown because the pane needs it to get the source text back.
    f.shape(0)->setLink(Link::createWithScript(QByteArrayLiteral("say hi")));
    f.shape(1)->setLink(f.shape(0)->link());
    f.inspect({0, 1});
    EXPECT_EQ(f.script(), QStringLiteral("say hi"));
    ASSERT_TRUE(f.p().scriptRunButton()->isEnabled());
    Workspace& workspace = Workspace::sharedWorkspace();
    QStringList asked;
    bool agrees = false;
    // The answer is captured by reference, so setting agrees later changes what the same
    // confirmation returns without installing a second one.
    workspace.setConfirmation([&](const QString& subject) {
        asked.append(subject);
        return agrees;
    });
    QTest::mouseClick(f.p().scriptRunButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{QStringLiteral("say hi")});
    EXPECT_TRUE(installed.engine.ranFor.isEmpty()) << "refused: nothing runs";

    agrees = true;
    installed.engine.failRun = true;
    QTest::mouseClick(f.p().scriptRunButton(), Qt::LeftButton);
    f.settle();
    ASSERT_EQ(installed.engine.ranFor.size(), 1);
    // Both graphics share the script, yet it runs once, with the first of them as the clicked
    // graphic.
    EXPECT_EQ(installed.engine.ranFor.first(), f.shape(0)) << "the first graphic only";
    // The engine saw the graphic during the run, so null here means the pane cleared it
    // afterwards, although the run reported an error.
    EXPECT_EQ(KMApplication::clickedGraphic(), nullptr);
    ASSERT_NE(f.p().errorSheet(), nullptr);
    EXPECT_EQ(f.p().errorSheet()->text(), QStringLiteral("The script failed"));
    f.p().errorSheet()->close();
    // The workspace is shared by the whole process while the confirmation refers to local
    // variables of this test, so it must not outlive them.
    workspace.setConfirmation({});
}
