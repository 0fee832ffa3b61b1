// The export options: which groups each format shows, the area choices the document allows, the
// values the controls store (and the bad ones they refuse), that those values change the file
// an export writes, and that a locked file is not replaced.
#include "ShellTestSupport.h"

#include "export/KMExportHelper.h"
#include "inspectors/UnitTextField.h"
#include "shell/KMExportWriters.h"
#include "shell/KMPreferences.h"

#include "AppKit/Workspace.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "window/MorvaneWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Gives the same fixed bytes whatever it is handed, so the tests look at the options and not at an
// outline's contents.
class ExportOptionsOutliner : public KMOutlinerWriter {
public:
    QByteArray dataForGraphics(const QList<Graphic*>&, KMModel*) override { return "<outline/>"; }
    QByteArray dataForNodes(const QList<Ref<KMOutlineNode>>&) override { return "<outline/>"; }
};

// Like the outliner writer above, answers with fixed markup and ignores the extension it is told.
class ExportOptionsImageMap : public KMImageMapWriter {
public:
    void setHTMLExtension(const QString&) override {}
    QByteArray imageMapRepresentationOfGraphics(const QList<Graphic*>&, KMModel*) override { return "<map/>"; }
    QByteArray HTMLRepresentationOfGraphics(const QList<Graphic*>&, KMModel*, const QUrl&) override { return "<html/>"; }
};

// A shown one-canvas document with a save panel carrying the export options, as Export… makes
// it; the export preferences start from their defaults.
struct ExportPanelFixture {
    // The document and panel are already made when this body runs, but helper stays null until
    // open(). That lets a test set preferences first and see how the options start from them.
    ExportPanelFixture()
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Values stored by an earlier test have to go before the defaults are set up, or they
        // would be what the controls show.
        removeStoredExportOptions();
        KMPreferences::setUpMorvaneDefaults(defaults);
        KMPreferences::registerApplicationDefaults(defaults);
        // The writers, the alert presenter and the beep handler are set for the whole process, not
        // for this fixture, so the destructor has to take each of them out again.
        KMExportWriters::installOutlinerWriter(std::make_shared<ExportOptionsOutliner>());
        KMExportWriters::installImageMapWriter(std::make_shared<ExportOptionsImageMap>());
        // Alerts are recorded by title instead of being shown, which would stop the test; the
        // message text is dropped.
        KMExportHelper::setAlertPresenter([this](const QString& title, const QString&) { alerts.append(title); });
        Workspace::sharedWorkspace().setBeepHandler([this] { ++beeps; });
        // The options are Qt widgets put into the panel, which needs Qt's own dialog; a platform's
        // native one has no place for them.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setAcceptMode(QFileDialog::AcceptSave);
    }
    // The helper goes first, while the panel, the document and the handlers are still there, and
    // before the stored keys are removed, so nothing it might store on its way out outlives the
    // fixture. The presenter and beep handler capture this and must not stay installed after it.
    ~ExportPanelFixture()
    {
        helper.reset();
        KMExportHelper::setAlertPresenter({});
        Workspace::sharedWorkspace().setBeepHandler({});
        KMExportWriters::installOutlinerWriter(nullptr);
        KMExportWriters::installImageMapWriter(nullptr);
        removeStoredExportOptions();
    }
    // The installed handlers point at this very object; a copy would not receive their alerts and
    // beeps, and its destructor would take out the handlers of the original.
    ExportPanelFixture(const ExportPanelFixture&) = delete;
    ExportPanelFixture& operator=(const ExportPanelFixture&) = delete;

    // The tests of the other parts of the program start from the registered defaults too.
    static void removeStoredExportOptions()
    {
        // An option with a new key belongs in this list too, or its value leaks from one test into
        // the next. The last format is among them, so open() without a type starts from no
        // remembered choice unless the test made one.
        for (const QString& key : {ExportAreaTypeKey, ExportRegionKey, BorderSpaceKey, BorderAmountKey, PixelsPerPointKey, ExportScaleKey,
                                   ExportResolutionUnitsKey, HTMLImageTypeKey, JPEGCompressionKey, TIFFBackgroundKey, ExportOutlinerCompress,
                                   ExportNonPrintingLayers, EPSPreviewTypeKey, ExportMorvaneReadOnlyKey, ExportMorvaneCopyLinkedImagesKey,
                                   ExportMorvanePreferredFileType, ExportMorvaneCompress, ExportMorvaneQuickLook,
                                   QStringLiteral("LastExportType"), QStringLiteral("LastExportDirectory")})
            UserDefaults::standardUserDefaults().removeObject(key);
    }
    // Opens the options in the panel, then chooses type as a user would in the format pop-up.
    void open(const QString& type = {})
    {
        // make_unique builds the new helper before the assignment destroys an earlier one, so a
        // test that reopens the options resets helper first.
        helper = std::make_unique<KMExportHelper>(*shown.document);
        // The callback plays the part of the panel's owner: it turns the chosen type into the
        // default suffix, which tests read back from the panel.
        helper->setSavePanel(&panel, [this](const QString& chosen) { panel.setDefaultSuffix(KMAbstractDocument::extensionForType(chosen)); });
        if (!type.isEmpty())
            choose(type);
    }
    void choose(const QString& type)
    {
        // findData gives -1 for a type that is not offered. The ASSERT then leaves only this
        // function, not the calling test, which goes on with the format unchanged.
        const int index = helper->fileTypePopUp()->findData(type);
        ASSERT_GE(index, 0) << type.toStdString();
        // Setting the index from code does not send the pop-up's activated signal, so the action
        // is called by hand afterwards.
        helper->fileTypePopUp()->setCurrentIndex(index);
        helper->fileTypePopUpAction();
    }
    bool areaItemEnabled(int tag) const
    {
        // Items can be disabled one by one because a combo box keeps them in a QStandardItemModel.
        // The tag has to be one the pop-up holds: for another, findData gives -1 and there is no
        // item to ask.
        auto* model = qobject_cast<QStandardItemModel*>(helper->areaPopUp()->model());
        return model->item(helper->areaPopUp()->findData(tag))->isEnabled();
    }
    // Types text into a field and leaves it, as Tab would.
    static void type(QLineEdit* field, const QString& text)
    {
        // The order counts: setText clears the modified mark, so it is set after the text. Neither
        // call sends editingFinished, which is emitted last to commit the value.
        field->setText(text);
        field->setModified(true);
        emit field->editingFinished();
    }
    KMModel* canvas() const { return shown.document->models().first().get(); }

    // Members are destroyed in reverse order, so the panel and the helper, which refer to what
    // stands above them, never outlive it.
    ShownDocument shown;
    QFileDialog panel;
    std::unique_ptr<KMExportHelper> helper;
    QStringList alerts;
    int beeps = 0;
};

// Saves through the document and reads the file back. Nothing of the helper is passed along, so
// the picture can only reflect what the controls stored as preferences. A failed save is reported
// but does not stop the test; an unreadable file gives a null image.
QImage exportedImage(KMMorvaneDocument& document, const QString& path, const QString& type)
{
    KMError error;
    EXPECT_TRUE(document.saveToURL(QUrl::fromLocalFile(path), type, KMAbstractDocument::SaveToOperation, &error))
        << error.displayString().toStdString();
    return QImage(path);
}

} // namespace

TEST(KMExportHelper, EachFormatShowsOnlyTheGroupsThatApplyToIt)
{
    // The groups are compared as a list, so their order counts as well as their presence. A null
    // htmlImageType leaves the preference as it is.
    struct Case {
        const char* type;
        const char* htmlImageType; // for the image map: the picture written beside it
        QStringList groups;
    };
    const QString area = QStringLiteral("areaControlsView"), layers = QStringLiteral("nonPrintingLayersView"),
                  border = QStringLiteral("borderControlsView"), scale = QStringLiteral("scaleControlsView"),
                  resolution = QStringLiteral("resolutionControlsView"), transparency = QStringLiteral("transparencyControlsView");
    const Case cases[] = {
        {"PNG", nullptr, {area, layers, border, scale, resolution, transparency}},
        {"JPEG Format", nullptr, {area, layers, border, scale, resolution, QStringLiteral("compressionControlsView")}},
        {"PDF", nullptr, {area, layers, border, scale, transparency, QStringLiteral("notesControlsView")}},
        {"EPS Format", nullptr, {area, layers, border, scale, QStringLiteral("epsPreviewTypeControlsView"), transparency}},
        {"BMP", nullptr, {area, layers, border, resolution}},
        {"Photoshop", nullptr, {area, layers, border, resolution, transparency}},
        {"KytoMorvane Format", nullptr, {QStringLiteral("morvaneControlsView"), QStringLiteral("fileCompressionView"), QStringLiteral("quickLookView")}},
        {"KytoMorvane Template", nullptr, {}},
        {"KytoOutliner v3", nullptr, {area, QStringLiteral("fileCompressionView")}},
        {"HTML Image Map", "GIF Format", {area, layers, border, scale, transparency, QStringLiteral("imageTypeControlsView")}},
        {"HTML Image Map", "JPEG Format", {area, layers, border, scale, resolution, QStringLiteral("compressionControlsView"),
                                          QStringLiteral("imageTypeControlsView")}},
    };
    // One panel goes through all the cases in turn, so each switch also has to hide what the
    // format before it showed, as from the compressed native format to the template, which shows
    // no group at all.
    ExportPanelFixture fixture;
    fixture.open();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.type);
        // The picture type has to be stored before the format is chosen, since the choice decides
        // the groups from it: GIF brings the transparency group, JPEG the resolution and
        // compression groups in its place.
        if (test.htmlImageType)
            KMPreferences::setHTMLImageType(QLatin1String(test.htmlImageType));
        fixture.choose(QLatin1String(test.type));
        EXPECT_EQ(fixture.helper->shownGroups(), test.groups);
        EXPECT_EQ(fixture.helper->fileType(), QLatin1String(test.type));
        EXPECT_GE(fixture.panel.minimumHeight(), KMExportHelper::kMinimumPanelHeight);
    }
    // The choice is remembered for the next panel.
    EXPECT_EQ(KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(QStringLiteral("LastExportType")).toString(),
              QStringLiteral("HTML Image Map"));
}

TEST(KMExportHelper, TheNextPanelOpensOnTheLastFormatAndVisioBinaryTypesAreNeverOffered)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("EPS Format"));
    // The first helper is gone and open() gets no type this time, so the format can only come from
    // the stored choice.
    fixture.helper.reset();
    fixture.open();
    EXPECT_EQ(fixture.helper->fileType(), QStringLiteral("EPS Format"));
    EXPECT_EQ(fixture.panel.defaultSuffix(), QStringLiteral("eps"));
    // A negative index means the type is not in the pop-up.
    EXPECT_LT(fixture.helper->fileTypePopUp()->findData(QStringLiteral("VisioBinaryDrawingType")), 0);
    for (int index = 0; index < fixture.helper->fileTypePopUp()->count(); ++index)
        EXPECT_FALSE(fixture.helper->fileTypePopUp()->itemText(index).isEmpty()) << index;
}

TEST(KMExportHelper, TheAreaPopUpOffersOnlyWhatTheDocumentHas)
{
    ExportPanelFixture fixture;
    // Nothing selected and the selection asked for: all graphics, the selection item disabled.
    KMPreferences::setExportAreaType(KMExportHelper::AreaSelection);
    fixture.open(QStringLiteral("PNG"));
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaAllGraphics));
    EXPECT_FALSE(fixture.areaItemEnabled(KMExportHelper::AreaSelection));
    EXPECT_EQ(KMPreferences::exportAreaType(), int(KMExportHelper::AreaSelection)); // the preference is left alone

    // A selection enables its item.
    KMSelection* selection = fixture.shown.controller->selection();
    // The stored area is still the selection, so once something is selected updateUI alone brings
    // that choice back; nobody picks it again.
    selection->selectGraphic(fixture.canvas()->allGraphics().first().get());
    fixture.helper->updateUI();
    EXPECT_TRUE(fixture.areaItemEnabled(KMExportHelper::AreaSelection));
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaSelection));
    // Cleared so that the cases below do not run with a selection.
    selection->clearSelection();

    // One canvas never shows all canvases; an empty canvas never all graphics.
    KMPreferences::setExportAreaType(KMExportHelper::AreaAllCanvases);
    // The pop-up is only asked to show the stored area again. For all canvases it falls back to
    // the whole canvas, not to all graphics as the missing selection did above.
    fixture.helper->updateUI();
    EXPECT_FALSE(fixture.areaItemEnabled(KMExportHelper::AreaAllCanvases));
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaWholeCanvas));
    KMPreferences::setExportAreaType(KMExportHelper::AreaAllGraphics);
    for (const Ref<Graphic>& graphic : fixture.canvas()->allGraphics())
        fixture.canvas()->removeGraphic(graphic.get());
    fixture.helper->updateUI();
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaWholeCanvas));

    // The outliner has no region and no all-graphics choice.
    KMPreferences::setExportAreaType(KMExportHelper::AreaRegion);
    // Choosing the format works the areas out anew. The canvas was emptied above and stays empty,
    // so the whole canvas is what remains to fall back on.
    fixture.choose(QStringLiteral("KytoOutliner v3"));
    EXPECT_FALSE(fixture.areaItemEnabled(KMExportHelper::AreaRegion));
    EXPECT_FALSE(fixture.areaItemEnabled(KMExportHelper::AreaAllGraphics));
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaWholeCanvas));

    // A damaged stored area reads as the whole canvas.
    KMPreferences::setExportAreaType(97);
    // 97 is written straight into the preference and has no item in the pop-up; choosing the
    // format makes the helper read it.
    fixture.choose(QStringLiteral("PNG"));
    EXPECT_EQ(fixture.helper->areaPopUp()->currentData().toInt(), int(KMExportHelper::AreaWholeCanvas));
}

TEST(KMExportHelper, ChoosingAnAreaStoresItAndTheRegionFollowsIt)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    QComboBox* area = fixture.helper->areaPopUp();
    // As with the formats, setCurrentIndex sends no activated signal, so each area choice here is
    // followed by emitting it, which is what stores the area.
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaWholeCanvas)));
    emit area->activated(area->currentIndex());
    EXPECT_EQ(KMPreferences::exportAreaType(), int(KMExportHelper::AreaWholeCanvas));
    // Choosing the whole canvas also stores its rectangle as the region: the test document's
    // canvas is 400 by 300 points.
    EXPECT_EQ(KMPreferences::exportRegion(), QRectF(0, 0, 400, 300));
    EXPECT_FALSE(fixture.helper->shownGroups().contains(QStringLiteral("borderControlsView")));

    // Unlike a format change, this choice takes no new measure of the drawing: the custom region
    // shows its own fields, filled with the rectangle just stored.
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaRegion)));
    emit area->activated(area->currentIndex());
    EXPECT_TRUE(fixture.helper->shownGroups().contains(QStringLiteral("regionControlsView")));
    // The region starts from the area shown last.
    EXPECT_EQ(KMPreferences::exportRegion(), QRectF(0, 0, 400, 300));
}

TEST(KMExportHelper, TheControlsValuesChangeTheExportedPicture)
{
    QTemporaryDir folder;
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    QComboBox* area = fixture.helper->areaPopUp();
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaRegion)));
    emit area->activated(area->currentIndex());
    // The fields are x, y, width and height in that order, and each is committed by itself, so the
    // region is complete only after the fourth.
    const char* region[] = {"10 pt", "20 pt", "100 pt", "50 pt"};
    for (int index = 0; index < 4; ++index)
        ExportPanelFixture::type(fixture.helper->regionField(index), QLatin1String(region[index]));
    EXPECT_EQ(KMPreferences::exportRegion(), QRectF(10, 20, 100, 50));

    // With the default resolution and scale a point is one pixel, so the 100 by 50 point region
    // gives a picture of the same numbers.
    const QImage plain = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("plain.png")), QStringLiteral("PNG"));
    EXPECT_EQ(plain.size(), QSize(100, 50));

    // 144 pixels per inch is two pixels a point; a scale of 150 % makes it three.
    ExportPanelFixture::type(fixture.helper->pixelsPerUnitField(), QStringLiteral("144"));
    // The two factors multiply: 144 / 72 = 2 pixels a point, times 1.5, is 3, so 100 by 50 points
    // become 300 by 150 pixels.
    fixture.helper->scaleField()->setValue(150);
    EXPECT_FLOAT_EQ(KMPreferences::pixelsPerPoint(), 2.0f);
    EXPECT_FLOAT_EQ(KMPreferences::exportScale(), 1.5f);
    const QImage scaled = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("scaled.png")), QStringLiteral("PNG"));
    EXPECT_EQ(scaled.size(), QSize(300, 150));

    // Transparency: off draws the canvas's background into every pixel.
    QCheckBox* transparent = fixture.helper->backgroundCheckbox();
    // A checked box means transparent, while the preference says whether the background is drawn,
    // so the two are opposites. Clicking only when checked gives a known start, and the click
    // further down surely turns transparency on.
    if (transparent->isChecked())
        transparent->click();
    EXPECT_TRUE(KMPreferences::drawTIFFBackground());
    const QImage opaque = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("opaque.png")), QStringLiteral("PNG"));
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 255);
    transparent->click();
    EXPECT_FALSE(KMPreferences::drawTIFFBackground());
    // This needs the region's top left corner, the point (10, 20), to be free of graphics;
    // otherwise the pixel would not be clear.
    const QImage clear = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("clear.png")), QStringLiteral("PNG"));
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);

    // The border grows the all-graphics area on every side.
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaAllGraphics)));
    emit area->activated(area->currentIndex());
    // Back to one pixel a point, so that the border's points can be counted as pixels.
    fixture.helper->scaleField()->setValue(100);
    ExportPanelFixture::type(fixture.helper->pixelsPerUnitField(), QStringLiteral("72"));
    const QImage tight = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("tight.png")), QStringLiteral("PNG"));
    // The amount alone does not take effect; the checkbox turns the border on. 15 points on each
    // side add 15 + 15 = 30 pixels to both width and height.
    ExportPanelFixture::type(fixture.helper->borderAmountField(), QStringLiteral("15 pt"));
    fixture.helper->borderCheckbox()->click();
    EXPECT_TRUE(KMPreferences::borderSpace());
    const QImage bordered = exportedImage(*fixture.shown.document, folder.filePath(QStringLiteral("bordered.png")), QStringLiteral("PNG"));
    EXPECT_EQ(bordered.size(), tight.size() + QSize(30, 30));
}

TEST(KMExportHelper, BadValuesAreRefusedOrClamped)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    // Known values are stored directly and shown by updateUI, so a refused entry has something to
    // fall back to: 2 pixels a point reads as 2 × 72 = 144 per inch.
    KMPreferences::setPixelsPerPoint(2);
    KMPreferences::setBorderAmount(4);
    KMPreferences::setExportRegion(QRectF(1, 2, 30, 40));
    fixture.helper->updateUI();
    QComboBox* area = fixture.helper->areaPopUp();
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaRegion)));
    emit area->activated(area->currentIndex());
    // Read back after the area was chosen, because that choice may replace the region set above
    // with the area shown last.
    const QRectF region = KMPreferences::exportRegion();

    int expectedBeeps = 0;
    // Qt's number parsing accepts "inf" and "nan", so a check that the text is a number would let
    // them through; they have to be refused as values. Each bad entry beeps exactly once, which
    // the running count checks.
    for (const char* text : {"0", "-72", "abc", "", "inf", "nan"}) {
        SCOPED_TRACE(text);
        ExportPanelFixture::type(fixture.helper->pixelsPerUnitField(), QLatin1String(text));
        EXPECT_EQ(fixture.beeps, ++expectedBeeps);
        EXPECT_FLOAT_EQ(KMPreferences::pixelsPerPoint(), 2.0f);
        EXPECT_EQ(fixture.helper->pixelsPerUnitField()->text(), QStringLiteral("144")); // shown as stored again
    }
    // Field 2 is the width, which has to be above zero. The whole region is compared, so a refused
    // width may not disturb the other three values either.
    for (const char* text : {"0", "-5", "wide", "12 parsecs"}) {
        SCOPED_TRACE(text);
        ExportPanelFixture::type(fixture.helper->regionField(2), QLatin1String(text));
        EXPECT_EQ(fixture.beeps, ++expectedBeeps);
        EXPECT_EQ(KMPreferences::exportRegion(), region);
    }
    ExportPanelFixture::type(fixture.helper->borderAmountField(), QStringLiteral("-3"));
    EXPECT_EQ(fixture.beeps, ++expectedBeeps);
    EXPECT_FLOAT_EQ(KMPreferences::borderAmount(), 4.0f);

    // The scale stays within what can be drawn.
    fixture.helper->scaleField()->setValue(1e6);
    EXPECT_FLOAT_EQ(KMPreferences::exportScale(), float(KMExportHelper::kMaximumScalePercent / 100));
    fixture.helper->scaleField()->setValue(-10);
    EXPECT_FLOAT_EQ(KMPreferences::exportScale(), float(KMExportHelper::kMinimumScalePercent / 100));
}

TEST(KMExportHelper, ATypedResolutionKeepsTheUnitItWasTypedIn)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    QLineEdit* field = fixture.helper->pixelsPerUnitField();
    // The text is typed but not committed: no editingFinished is sent before the unit changes, so
    // the unit change itself has to take the value in.
    field->setText(QStringLiteral("300"));
    field->setModified(true);
    QComboBox* unit = fixture.helper->unitPopUp();
    unit->setCurrentIndex(unit->findData(int(KMExportHelper::ResolutionPerCentimeter)));
    emit unit->activated(unit->currentIndex());
    // The 300 counts as pixels per inch, the unit shown while it was typed: 300 / 72 = 4.1667 a
    // point. The field then shows the same resolution per centimetre, 300 / 2.54 = 118.11.
    EXPECT_FLOAT_EQ(KMPreferences::pixelsPerPoint(), float(300.0 / 72.0));
    EXPECT_EQ(KMPreferences::exportResolutionUnits().toString(), QStringLiteral("Centimeters"));
    EXPECT_EQ(field->text(), QStringLiteral("118.11"));

    // And a value typed in centimetres is stored as such.
    ExportPanelFixture::type(field, QStringLiteral("100"));
    // A centimetre is 72 / 2.54 = 28.35 points, so 100 pixels to the centimetre are about 3.53 a
    // point.
    EXPECT_NEAR(KMPreferences::pixelsPerPoint(), 100 / (72 / 2.54), 1e-5);
}

TEST(KMExportHelper, AValueBeingTypedIsKeptWhenItsGroupGoesAway)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    // A field gets the keyboard focus only in a shown, active window, and the loss of that focus
    // is what this test is about, so the panel is really opened here.
    fixture.panel.show();
    activateWindow(&fixture.panel);
    QLineEdit* field = fixture.helper->pixelsPerUnitField();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->setText(QStringLiteral("216"));
    // Marked as typed but left uncommitted: the test sends no editingFinished, so only the format
    // change can store it.
    field->setModified(true);
    // PDF has no resolution: hiding the group takes the focus from the field being typed in.
    fixture.choose(QStringLiteral("PDF"));
    // 216 pixels per inch are 216 / 72 = 3 a point.
    EXPECT_FLOAT_EQ(KMPreferences::pixelsPerPoint(), 3.0f);
    EXPECT_FALSE(fixture.helper->shownGroups().contains(QStringLiteral("resolutionControlsView")));
    fixture.choose(QStringLiteral("PNG"));
    EXPECT_EQ(field->text(), QStringLiteral("216"));
}

TEST(KMExportHelper, FormatsWithoutTransparencyStoreTheBackgroundAsDrawn)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    // Clicked only when it is off, so the test starts from transparency on whatever the default
    // is.
    if (!fixture.helper->backgroundCheckbox()->isChecked())
        fixture.helper->backgroundCheckbox()->click();
    EXPECT_FALSE(KMPreferences::drawTIFFBackground());
    // Choosing a format that cannot be transparent changes the stored preference itself, not only
    // what the checkbox shows.
    fixture.choose(QStringLiteral("JPEG Format"));
    EXPECT_TRUE(KMPreferences::drawTIFFBackground());

    // The native family shows the box on without touching the preference.
    KMPreferences::setDrawTIFFBackground(false);
    fixture.choose(QStringLiteral("KytoMorvane Format"));
    EXPECT_TRUE(fixture.helper->backgroundCheckbox()->isChecked());
    EXPECT_FALSE(KMPreferences::drawTIFFBackground());
}

TEST(KMExportHelper, AHugePDFPageIsWarnedAboutOncePerPanel)
{
    ExportPanelFixture fixture;
    // The canvas is widened before the options open, so the page is already too large when they
    // first appear. PNG does not mind; the warning comes with PDF.
    fixture.canvas()->setCanvasSize(QSizeF(15000, 300));
    KMPreferences::setExportAreaType(KMExportHelper::AreaWholeCanvas);
    fixture.open(QStringLiteral("PNG"));
    EXPECT_TRUE(fixture.alerts.isEmpty());
    fixture.choose(QStringLiteral("PDF"));
    EXPECT_EQ(fixture.alerts, QStringList{QStringLiteral("Warning: Page Size Too Large")});
    QComboBox* area = fixture.helper->areaPopUp();
    // Leaving the large area and coming back to it makes the page too large a second time, and
    // still only the first warning may be there.
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaAllGraphics)));
    emit area->activated(area->currentIndex());
    area->setCurrentIndex(area->findData(int(KMExportHelper::AreaWholeCanvas)));
    emit area->activated(area->currentIndex());
    EXPECT_EQ(fixture.alerts.size(), 1);
}

TEST(KMExportHelper, ChecksAndChoicesStoreTheirKeys)
{
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("KytoMorvane Format"));
    // Each checkbox is paired with the function that reads its stored value, so one loop can check
    // them all.
    const struct {
        QCheckBox* box;
        bool (*stored)();
    } checks[] = {
        {fixture.helper->readOnlyCheckbox(), &KMPreferences::exportMorvaneReadOnly},
        {fixture.helper->copyImagesCheckbox(), &KMPreferences::exportMorvaneCopyLinkedImages},
        {fixture.helper->exportCompressedCheckbox(), &KMPreferences::exportMorvaneCompress},
        {fixture.helper->exportQuickLookCheckbox(), &KMPreferences::exportMorvaneQuickLook},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.box->text().toStdString());
        // Compared with the value before the click, so the check holds whatever the default is.
        const bool before = check.stored();
        check.box->click();
        EXPECT_EQ(check.stored(), !before);
    }
    QComboBox* form = fixture.helper->exportPreferredTypePopUp();
    form->setCurrentIndex(form->findData(2));
    emit form->activated(form->currentIndex());
    EXPECT_EQ(KMPreferences::exportMorvanePreferredFileType(), 2);

    // The same compress box stores the outliner's own key for the outliner.
    const bool nativeCompress = KMPreferences::exportMorvaneCompress();
    fixture.choose(QStringLiteral("KytoOutliner v3"));
    // The chosen format decides which key the click goes to. The native value was read before the
    // switch and has to be the same after it.
    fixture.helper->exportCompressedCheckbox()->click();
    EXPECT_TRUE(KMPreferences::exportOutlinerCompress());
    EXPECT_EQ(KMPreferences::exportMorvaneCompress(), nativeCompress);

    fixture.choose(QStringLiteral("HTML Image Map"));
    fixture.helper->HTMLTypeMatrix()->button(KMExportHelper::HTMLImageTIFF)->click();
    // The preference holds a pasteboard type name, while requiredFileType gives the file extension
    // for the picture, so the two strings differ for the same choice.
    EXPECT_EQ(KMPreferences::HTMLImageType(), QStringLiteral("NSTIFFPboardType"));
    EXPECT_EQ(fixture.helper->requiredFileType(), QStringLiteral("tiff"));

    fixture.choose(QStringLiteral("EPS Format"));
    QComboBox* preview = fixture.helper->epsPreviewTypePopUp();
    preview->setCurrentIndex(preview->findData(1));
    // Setting the index alone would store nothing; the signal carries the choice to the
    // preference.
    emit preview->activated(preview->currentIndex());
    EXPECT_EQ(KMPreferences::exportEPSPreview(), 1);
}

TEST(KMExportHelper, ALockedFileIsNotReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("locked.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ExportPanelFixture fixture;
    fixture.open(QStringLiteral("PNG"));
    // Neither an existing file that is not locked nor a name not yet used may raise an alert; the
    // single alert expected at the end relies on that.
    EXPECT_TRUE(fixture.helper->isValidFilename(path));
    EXPECT_TRUE(fixture.helper->isValidFilename(folder.filePath(QStringLiteral("new.png"))));

    // The lock is a flag on the file itself, read and set through an open descriptor; opening for
    // reading is enough for that.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The present flags are read first and the immutable bit added to them, so the file's other
    // flags survive. If reading fails, nothing is set. Setting the bit usually needs a privilege
    // an ordinary user lacks.
    const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!locked) {
        ::close(fd);
        // This leaves the test at once, so the descriptor is closed before it.
        GTEST_SKIP() << "this file system or user cannot lock files";
    }
    // The answer is kept and checked only after the lock is off again. An immutable file cannot be
    // deleted, so the temporary folder could not be removed while the flag is set.
    const bool valid = fixture.helper->isValidFilename(path);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(valid);
    EXPECT_EQ(fixture.alerts, QStringList{QStringLiteral("Save")});
}

TEST(KMExportHelper, ExportFromTheMenuChoosesTheFormatAndItsOptionsInThePanel)
{
    QTemporaryDir folder;
    ExportPanelFixture fixture;
    // Stored before the export starts, so the panel opens in the temporary folder and not wherever
    // the last export went.
    KFPreferenceWrapper::sharedPreferenceWrapper().setObject(folder.path(), QStringLiteral("LastExportDirectory"));
    KMPreferences::setExportAreaType(KMExportHelper::AreaWholeCanvas);
    bool sawOptions = false;
    // saveDocumentTo does not return until its panel closes, so the user's steps are queued
    // beforehand and run from the panel's own event loop.
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // An ASSERT in here leaves only the lambda. The panel would then stay open with nobody to
        // close it.
        ASSERT_NE(panel, nullptr);
        // This panel is made by the document, not by the fixture, so its controls are reached by
        // object name instead of through helper.
        auto* format = panel->findChild<QComboBox*>(QStringLiteral("myFileTypePopUp"));
        ASSERT_NE(format, nullptr);
        format->setCurrentIndex(format->findData(QStringLiteral("PNG")));
        emit format->activated(format->currentIndex());
        auto* options = panel->findChild<QWidget*>(QStringLiteral("resolutionControlsView"));
        // Visibility is asked relative to the panel, so the answer is about the group itself and
        // not about whether the window is on screen yet.
        sawOptions = options && options->isVisibleTo(panel);
        auto* resolution = options ? options->findChild<QLineEdit*>() : nullptr;
        if (resolution) {
            resolution->setText(QStringLiteral("36")); // typed, not yet committed when Save is pressed
            resolution->setModified(true);
        }
        // The name is given without an extension; the file read back below has .png, which comes
        // from the chosen format.
        panel->selectFile(folder.filePath(QStringLiteral("From Menu")));
        // accept is protected in QFileDialog, so it is called by name through the meta-object,
        // which does not check access.
        QMetaObject::invokeMethod(panel, "accept");
    });
    EXPECT_TRUE(fixture.shown.document->saveDocumentTo());
    EXPECT_TRUE(sawOptions);
    const QImage written(folder.filePath(QStringLiteral("From Menu.png")));
    // 36 pixels per inch are 36 / 72 = 0.5 a point, so this size also shows that the uncommitted
    // resolution was taken in when the panel was accepted.
    EXPECT_EQ(written.size(), QSize(200, 150)); // the 400 by 300 canvas at half a pixel a point
}

TEST(KMExportHelper, EncodersByNameAreOfferedWithTheirExtensionsAndWriteTheirFiles)
{
    ExportPanelFixture f;
    f.open();
    // The type names are gathered from the items' data, not from their titles.
    QStringList offered;
    for (int i = 0; i < f.helper->fileTypePopUp()->count(); ++i)
        offered << f.helper->fileTypePopUp()->itemData(i).toString();
    // Exactly one, not at least one: a format with a type of its own may not appear again under
    // its encoder's name.
    EXPECT_EQ(offered.count(QStringLiteral("Photoshop")), 1);
    EXPECT_TRUE(offered.contains(QStringLiteral("PPM"))) << offered.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("JPEG"))) << "JPEG files are offered once, by their own type";
    EXPECT_FALSE(offered.contains(QStringLiteral("TIF"))) << "so are TIFF files, whatever their extension";

    // An encoder's name serves as the type from here on: it gives the suffix, is remembered as the
    // last format, and is what the document is asked to save as.
    f.choose(QStringLiteral("PPM"));
    EXPECT_EQ(f.panel.defaultSuffix(), QStringLiteral("ppm"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("LastExportType")).toString(), QStringLiteral("PPM"));

    QTemporaryDir folder;
    const QImage written = exportedImage(*f.shown.document, folder.filePath(QStringLiteral("drawing.ppm")), QStringLiteral("PPM"));
    EXPECT_FALSE(written.isNull());
    KMError error;
    // A type that names no encoder has to make the save fail and fill in the error, not write a
    // file in some other format.
    EXPECT_FALSE(f.shown.document->saveToURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("drawing.x"))), QStringLiteral("No Such Encoder"),
                                             KMAbstractDocument::SaveToOperation, &error));
    EXPECT_FALSE(error.isNull());
}

TEST(KMExportHelper, ThePanelKeepsTheFrameTheUserLeftItAt)
{
    ExportPanelFixture f;
    // The frame is kept as text: x, y, width and height in screen pixels. It has to be stored
    // before open(), which applies it to the panel.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("140 120 820 1010"), QStringLiteral("NSWindow Frame ExportPaneFrame"));
    f.panel.show();
    f.open();
    EXPECT_EQ(f.panel.geometry(), QRect(140, 120, 820, 1010));
    f.panel.setGeometry(QRect(100, 90, 840, 1040));
    // Cancelling stores the frame just as well, so the panel's place does not depend on anything
    // being exported.
    f.panel.reject();
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("NSWindow Frame ExportPaneFrame")).toString(),
              QStringLiteral("100 90 840 1040"));
    // This key is not among those the fixture removes, so the test takes it out itself; otherwise
    // later panels would open with this frame.
    UserDefaults::standardUserDefaults().removeObject(QStringLiteral("NSWindow Frame ExportPaneFrame"));
}
