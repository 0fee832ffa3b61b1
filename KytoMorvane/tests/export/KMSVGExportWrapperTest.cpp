// The SVG export of a document: one canvas as one file, several (or images) as a folder whose
// files name one another; layers, shadows, links across canvases, text and fonts as written; any
// text a document holds gives well-formed XML; exporting changes nothing in the document.
#include "../ShellTestSupport.h"
#include "SVGExportTestSupport.h"

#include "export/KMSVGExportFilter.h"
#include "export/KMSVGExportWrapper.h"
#include "shell/KMExportWriters.h"
#include "shell/KMPreferences.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/UndoManager.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageReference.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;
using namespace SVGExportTestSupport;

namespace {

// The export of every canvas (or of one) as the package writer makes it.
std::shared_ptr<FileWrapper> exportCanvases(const QList<KMModel*>& canvases)
{
    // Every canvas is added before anything is written, because a jump in an early canvas can lead
    // to the file of a later one. The area runs from the origin over the whole canvas size.
    KMSVGExportWrapper wrapper;
    for (KMModel* canvas : canvases)
        wrapper.addModel(canvas, std::optional<QRectF>(QRectF(QPointF(), canvas->canvasSize())));
    wrapper.writeEntireModels();
    return wrapper.fileWrapper();
}

// The pointers are borrowed: the document keeps the canvases alive, so it has to outlive the list.
// Each test holds it in a Ref for that reason.
QList<KMModel*> canvasesOf(const KMMorvaneDocument& document)
{
    QList<KMModel*> canvases;
    for (const Ref<KMModel>& canvas : document.models())
        canvases.append(canvas.get());
    return canvases;
}

QString memberText(const FileWrapper& folder, const QString& name)
{
    // A name the folder lacks gives a null member and so an empty string. The caller's text check
    // then fails with a message instead of dereferencing null.
    const auto member = folder.fileWrappers().value(name);
    return member ? QString::fromUtf8(member->regularFileContents()) : QString();
}

// Gives the first graphic, in the order of allGraphics, that is a ShapedGraphic, and null when the
// canvas has none. Callers assert on the result before they change the shape.
ShapedGraphic* firstShape(KMModel* canvas)
{
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        if (auto* shape = dynamic_cast<ShapedGraphic*>(graphic.get()))
            return shape;
    return nullptr;
}

} // namespace

// Three documents go through the same helper: one plain canvas, one canvas with an image, and
// three canvases. The first must come back as a regular file, the other two as a directory.
TEST(KMSVGExportWrapper, OneCanvasIsOneFileAndImagesOrMoreCanvasesMakeAFolder)
{
    Ref<KMMorvaneDocument> plain = documentWithCanvases(1);
    const auto single = exportCanvases(canvasesOf(*plain));
    ASSERT_TRUE(single && single->isRegularFile());
    EXPECT_TRUE(single->regularFileContents().startsWith("<?xml version=\"1.0\"?>"));
    EXPECT_EQ(xmllintErrors(single->regularFileContents()), QString());

    Ref<KMMorvaneDocument> pictured = documentWithCanvases(1);
    // One image is enough to turn the single file into a folder, which then holds two members: the
    // canvas's SVG and the image.
    addImageGraphic(pictured->models().first().get(), 8);
    const auto folder = exportCanvases(canvasesOf(*pictured));
    ASSERT_TRUE(folder && folder->isDirectory());
    const QStringList names = folder->fileWrappers().keys();
    ASSERT_EQ(names.size(), 2) << names.join(QLatin1Char(' ')).toStdString();
    const QString svgName = pictured->models().first()->safeTitle() + QStringLiteral(".svg");
    ASSERT_TRUE(names.contains(svgName)) << names.join(QLatin1Char(' ')).toStdString();
    // Of exactly two names, this takes the one that is not the SVG, whichever order the keys come
    // in. The size check above keeps both indexes in range.
    QString imageName = names.at(names.at(0) == svgName ? 1 : 0);
    EXPECT_TRUE(imageName.endsWith(QLatin1String(".png"))) << imageName.toStdString();
    const QString svg = memberText(*folder, svgName);
    EXPECT_TRUE(svg.contains(QStringLiteral("<image xl:href=\"%1\"").arg(imageName))) << qPrintable(svg);
    // The match stops after "#path", so the rest of the referenced id is left open while the id of
    // the clip path itself is pinned.
    EXPECT_TRUE(svg.contains(QStringLiteral("<clipPath id=\"clip_path\"><use xl:href=\"#path")) ) << qPrintable(svg);
    EXPECT_EQ(xmllintErrors(svg.toUtf8()), QString());

    Ref<KMMorvaneDocument> three = documentWithCanvases(3);
    const auto all = exportCanvases(canvasesOf(*three));
    ASSERT_TRUE(all && all->isDirectory());
    QStringList expected;
    for (const Ref<KMModel>& canvas : three->models())
        expected.append(canvas->safeTitle() + QStringLiteral(".svg"));
    // Both lists are sorted before they are compared, since canvas order need not be the order of
    // the folder's keys.
    QStringList written = all->fileWrappers().keys();
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
}

TEST(KMSVGExportWrapper, FileNamesKeepSafeCharactersAndDifferWithoutRegardToCase)
{
    // One wrapper serves all the cases, so the names it has given out add up and the order of the
    // rows matters. "Image 1" becomes Image_1.tiff; "image_1" then clashes with it when case is
    // ignored and gets -1, and "IMAGE_1" gets -2. In the same way the empty base falls back to
    // "r", which the accented letters have already taken as r.png, and becomes r-1.png.
    KMSVGExportWrapper wrapper;
    const struct {
        QString base, extension;
        const char* name;
    } cases[] = {
        {QStringLiteral("Image 1"), QStringLiteral("tiff"), "Image_1.tiff"},
        {QStringLiteral("image_1"), QStringLiteral("tiff"), "image_1-1.tiff"},
        {QStringLiteral("IMAGE_1"), QStringLiteral("tiff"), "IMAGE_1-2.tiff"},
        {QStringView(u"\x00E9\x00E8").toString(), QStringLiteral("png"), "r.png"},
        {QString(), QStringLiteral("png"), "r-1.png"},
        {QStringLiteral("_lead"), QStringLiteral("png"), "r_lead.png"},
        {QStringLiteral("a(1)+b=c;d,e-f"), QStringLiteral("gif"), "a(1)+b=c;d,e-f.gif"},
        // Neither the name nor the extension reaches out of the folder.
        {QStringLiteral("../../etc/passwd"), QStringLiteral("/x/../y"), "r_etc_passwd._x_y"},
        {QStringLiteral("a/b"), QStringLiteral("."), "a_b._"},
        {QString(200, QLatin1Char('x')) + QStringLiteral("!"), QStringLiteral("png"), nullptr},
    };
    // The row with a null name is the long one: 200 letters and a "!" must be cut to 150 letters.
    // The extension comes after the cut and does not count towards the 150.
    for (const auto& c : cases) {
        const QString name = wrapper.uniqueFilename(c.base, c.extension);
        if (c.name)
            EXPECT_EQ(name, QLatin1String(c.name)) << c.base.toStdString();
        else
            EXPECT_EQ(name, QString(150, QLatin1Char('x')) + QStringLiteral(".png"));
        EXPECT_TRUE(FileWrapper::isSafeFilename(name)) << name.toStdString();
    }
}

// An image is stored in the folder only with data of its own: a linked image whose path now names
// a folder, or nothing, gets no file and no reference.
TEST(KMSVGExportWrapper, ImagesWithoutDataOfTheirOwnAreNotStored)
{
    // The directory really exists while the test runs, so its own path names a folder. Nothing is
    // created in it, so gone.png names nothing.
    QTemporaryDir linked;
    KMSVGExportWrapper wrapper;
    Ref<ImageReference> folder = makeRef<ImageReference>();
    folder->setAliasPath(linked.path());
    Ref<ImageReference> gone = makeRef<ImageReference>();
    gone->setAliasPath(linked.filePath(QStringLiteral("gone.png")));
    Ref<ImageReference> empty = makeRef<ImageReference>();
    // Four inputs must give a null reference: a path to a folder, a path to nothing, an image with
    // neither path nor data, and a null pointer. The cast gives nullptr the same type as the
    // others, without which the type of the braced list could not be deduced.
    for (ImageReference* image : {folder.get(), gone.get(), empty.get(), static_cast<ImageReference*>(nullptr)})
        EXPECT_TRUE(wrapper.referenceToImage(image).isNull());

    Ref<ImageReference> stored = makeRef<ImageReference>();
    // These six bytes are just a GIF signature with no picture behind it. Having data is what
    // earns the image a file, and the type given here shows up as the extension.
    stored->setOriginalData(QByteArray("GIF89a"), QStringLiteral("gif"), {});
    const QString reference = wrapper.referenceToImage(stored.get());
    EXPECT_TRUE(reference.endsWith(QLatin1String(".gif"))) << reference.toStdString();
    // Asking again for the same image must return the same name. A second name would mean that an
    // image used twice is stored twice.
    EXPECT_EQ(wrapper.referenceToImage(stored.get()), reference);
}

// Shapes with jumps are spread over three canvases and all three are exported together. The links
// found in each file are then compared with a list worked out from the table, so a missing link
// and a surplus one both fail.
TEST(KMSVGExportWrapper, JumpsLinkToTheOtherCanvasesFilesAndViews)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(3);
    document->undoManager()->disableUndoRegistration();
    KMModel* first = document->models().at(0).get();
    KMModel* second = document->models().at(1).get();
    KMModel* third = document->models().at(2).get();
    const QList<Ref<Graphic>> onFirst = first->allGraphics();
    ASSERT_GE(onFirst.size(), 2);
    // The jump to this graphic is written on the first canvas, yet the id it names has to appear
    // in the third canvas's file. That is checked at the end of the test.
    Graphic* target = third->allGraphics().first().get();
    // Each row gives a jump, the canvas its shape is put on, and the part of the link after the
    // file name. Null and "" differ: there is no canvas before the first or after the third, so
    // those rows expect no link, while "next" from the second leads to the third file as a whole,
    // with nothing after its name.
    const struct {
        Ref<DocumentJump> jump;
        KMModel* from;
        const char* href; // null: no link
    } cases[] = {
        {DocumentJump::createWithViewPoint(QPointF(50, 60), second), first, "#svgView(viewTarget(Anchor))"},
        {DocumentJump::createWithSelectedGraphic(target), first, "#svgView(viewTarget(id%1_Graphic))"},
        {Ref<DocumentJump>(DocumentJump::previousModelJump()), first, nullptr},
        {Ref<DocumentJump>(DocumentJump::nextModelJump()), third, nullptr},
        {Ref<DocumentJump>(DocumentJump::nextModelJump()), second, ""},
        {DocumentJump::createWithZoomRect(QRectF(1, 2, 30, 40), first),
         second, "#svgView(viewBox(1,2,30,40);preserveAspectRatio(xMidYMid);zoomAndPan(magnify))"},
    };
    QList<Graphic*> linked;
    for (const auto& c : cases) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(5, 5, 10, 10));
        shape->setLink(Link::createWithDocumentJump(c.jump));
        c.from->addGraphicToLayerIndex(shape, 0);
        linked.append(shape.get());
    }
    KMSVGExportWrapper wrapper;
    // All three canvases are known to the wrapper before it writes, so the first can link forward
    // and the second back.
    for (KMModel* canvas : {first, second, third})
        wrapper.addModel(canvas, std::optional<QRectF>(QRectF(0, 0, 400, 300)));
    wrapper.writeEntireModels();
    const auto folder = wrapper.fileWrapper();
    ASSERT_TRUE(folder && folder->isDirectory());
    QHash<const KMModel*, QString> svg;
    for (KMModel* canvas : {first, second, third}) {
        svg.insert(canvas, memberText(*folder, canvas->safeTitle() + QStringLiteral(".svg")));
        EXPECT_EQ(xmllintErrors(svg.value(canvas).toUtf8()), QString());
    }
    // Each canvas links exactly where its jumps lead to a canvas of the export.
    const QRegularExpression links(QStringLiteral("<a xl:href=\"([^\"]*)\">"));
    for (KMModel* canvas : {first, second, third}) {
        QStringList expected;
        for (const auto& c : cases) {
            // "Previous" and "next" have meaning only from a starting canvas, so that canvas is
            // passed along. The check stands before the filter below and must hold for every row:
            // no canvas is found exactly where no link is expected.
            KMModel* to = wrapper.modelForJump(c.jump.get(), c.from);
            EXPECT_EQ(to == nullptr, c.href == nullptr);
            if (c.from != canvas || !c.href)
                continue;
            QString view = QString::fromLatin1(c.href);
            // Only one row has a place for the graphic's id, and calling arg on the others would
            // make Qt warn of a missing marker. The file name is joined on after this step because
            // its percent-encoding could look like a marker: a space in a title becomes %20.
            if (view.contains(QLatin1String("%1")))
                view = view.arg(target->uniqueID());
            expected.append(QString::fromLatin1(QUrl::toPercentEncoding(to->safeTitle() + QStringLiteral(".svg"))) + view);
        }
        QStringList written;
        // The whole set of links in the file is collected. The first canvas should have two, the
        // second two and the third none.
        for (const QRegularExpressionMatch& link : links.globalMatch(svg.value(canvas)))
            written.append(link.captured(1));
        // The order of the links in the file follows the graphics, not the table, so both lists
        // are sorted.
        expected.sort();
        written.sort();
        EXPECT_EQ(written, expected) << qPrintable(svg.value(canvas));
    }
    // The targets carry the ids and anchors the links name, ahead of the layers.
    EXPECT_TRUE(svg.value(second).contains(QStringLiteral(
        "<rect visibility=\"hidden\" width=\"0.2\" height=\"0.2\" x=\"49.9\" y=\"59.9\" id=\"Anchor\"/><g>")))
        << qPrintable(svg.value(second));
    EXPECT_TRUE(svg.value(third).contains(QStringLiteral("<g id=\"id%1_Graphic\">").arg(target->uniqueID())))
        << qPrintable(svg.value(third));
}

// This test drives the filter directly instead of going through the wrapper, so that the
// background can be switched off and the order of the elements compared as exact text.
TEST(KMSVGExportWrapper, ShadowsBeneathTheLayerAreUsedAndTheirGraphicsGrouped)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    // An empty sheet title keeps a title element from coming between the canvas group and the
    // layer group, which the exact match below does not allow for.
    canvas->internalSetSheetTitle(QString());
    ShapedGraphic* shape = firstShape(canvas);
    ASSERT_TRUE(shape);
    ShadowStyleElement* shadow = shape->style()->shadowStyle();
    ASSERT_TRUE(shadow);
    shadow->setDraws(true);
    // With this off, the shadow is drawn at the bottom of the layer as a copy of the shape instead
    // of directly under it. That copy is what the test looks for.
    shadow->setDrawImmediatelyBeneath(false);
    // The expected text has a single copy in the shadow group, so the shadow of every other
    // graphic is turned off. A graphic may have no style or no shadow style, hence the checks.
    for (const Ref<Graphic>& other : canvas->allGraphics())
        if (other.get() != shape && other->style() && other->style()->shadowStyle())
            other->style()->shadowStyle()->setDraws(false);

    // The calls follow a fixed course: settings, set-up for the area, begin the canvas, write its
    // graphics, end the canvas, and only then take the data.
    KMSVGExportFilter filter;
    filter.setDrawBackground(false);
    filter.setupForRect(QRectF(0, 0, 400, 300), canvas, document.get());
    filter.beginModel(canvas);
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        graphics.append(graphic.get());
    filter.writeGraphics(graphics);
    filter.endModel();
    const QString xml = QString::fromUtf8(filter.xmlData());
    const QString id = QStringLiteral("id%1_Graphic").arg(shape->uniqueID());
    // No title, background or anchor: the canvas group starts with the layer's, which starts with
    // the shadow copies.
    EXPECT_TRUE(xml.contains(QStringLiteral("fill-opacity=\"1\"><g><title>%1</title><g><use xl:href=\"#%2\" filter=\"url(#Shadow)\"/></g>")
                                 .arg(canvas->layers().first()->name(), id)))
        << qPrintable(xml);
    // The shadow copy refers to the shape's group by id before that group is written. The id must
    // therefore stand on exactly one group, or the reference would be ambiguous.
    EXPECT_EQ(xml.count(QStringLiteral("<g id=\"%1\">").arg(id)), 1) << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());

    // Graphics without a unique ID share the kind as their base name.
    KMSVGExportFilter numbering;
    // These two are never put on a canvas, so their names come from the numbering: the first gets
    // the bare kind and the second gets _2.
    Ref<ShapedGraphic> loose = Graphic::create<ShapedGraphic>();
    Ref<ShapedGraphic> alsoLoose = Graphic::create<ShapedGraphic>();
    EXPECT_EQ(numbering.forwardReferenceToGraphic(loose.get()), QStringLiteral("Graphic"));
    EXPECT_EQ(numbering.forwardReferenceToGraphic(alsoLoose.get()), QStringLiteral("Graphic_2"));
    // A graphic keeps the name it was first given, even after another has been numbered.
    // References made earlier would otherwise point at the wrong element.
    EXPECT_EQ(numbering.forwardReferenceToGraphic(loose.get()), QStringLiteral("Graphic"));
}

// A shape's fill and stroke follow one outline, each in the simplest element it allows: a dashed
// stroke keeps the path where the fill is a rectangle, and the next shape's outline is its own.
TEST(KMSVGExportWrapper, FillAndStrokeOfAnOutlineEachTakeTheElementTheyAllow)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    // The three shapes differ only in place and line pattern: in the checks below, 1 gives a
    // stroke with a dash array and 0 one without.
    const auto rectangleAt = [&](const QRectF& bounds, qint32 dashes) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
        shape->reallySetBounds(bounds);
        shape->style()->strokeStyle()->setLinePattern(dashes);
        canvas->addGraphicToLayerIndex(shape, 0);
    };
    rectangleAt(QRectF(300, 20, 40, 30), 1);
    // This shape and the next have the same bounds but different patterns. A choice of element
    // carried over from one to the other would change the counts below.
    rectangleAt(QRectF(400, 20, 40, 30), 0);
    rectangleAt(QRectF(400, 20, 40, 30), 1);

    const auto file = exportCanvases({canvas});
    ASSERT_TRUE(file && file->isRegularFile());
    const QString xml = QString::fromUtf8(file->regularFileContents());
    const auto count = [&](const QString& pattern) { return xml.count(QRegularExpression(pattern)); };
    // The dashed shape at 300 splits in two: its fill is a rect, and its stroke is a path that
    // carries the dash array.
    EXPECT_EQ(count(QStringLiteral("<rect x=\"300\" y=\"20\" width=\"40\" height=\"30\" fill=")), 1) << qPrintable(xml);
    EXPECT_EQ(count(QStringLiteral("<path d=\"M [^\"]*\\b300\\b[^\"]*\" stroke=[^>]*stroke-dasharray")), 1) << qPrintable(xml);
    // Both shapes at 400 are filled as a rect, hence two. Only the solid one may also be stroked
    // as a rect, hence one; the dashed one's path is recognised by its right edge, 400 + 40 = 440.
    EXPECT_EQ(count(QStringLiteral("<rect x=\"400\" y=\"20\" width=\"40\" height=\"30\" fill=")), 2) << qPrintable(xml);
    EXPECT_EQ(count(QStringLiteral("<rect x=\"400\" y=\"20\" width=\"40\" height=\"30\" stroke=")), 1) << qPrintable(xml);
    EXPECT_EQ(count(QStringLiteral("<path d=\"M [^\"]*\\b440\\b[^\"]*\" stroke=[^>]*stroke-dasharray")), 1) << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
}

// The text has three runs in three fonts, one of them unknown, and should give three spans and
// three font descriptions.
TEST(KMSVGExportWrapper, TextRunsArePositionedSpansWithTheirFontsDescribedOnce)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    ShapedGraphic* shape = firstShape(canvas);
    ASSERT_TRUE(shape);
    // The shape is made wide so that neither line has to wrap. A wrapped run would be split and
    // give more than three spans.
    shape->reallySetBounds(QRectF(10, 10, 380, 120));
    AttributedString text;
    const Font bold = Font::fontWithName(QStringLiteral("Helvetica-Bold"), 14);
    const Font regular = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    const Font unknown = Font::fontWithName(QStringLiteral("NoSuchFamilyAtAll-Heavy"), 10);
    // Each call appends a run with the font as its one attribute, so runs and fonts match one to
    // one.
    const auto append = [&](const QString& characters, const Font& font) {
        text.appendAttributedString(AttributedString(characters, {{NSFontAttributeName, QVariant::fromValue(font)}}));
    };
    append(QStringLiteral("Bold <&>"), bold);
    // The line end belongs to the second run and puts "other" on a line of its own.
    append(QStringLiteral(" plain\n"), regular);
    append(QStringLiteral("other"), unknown);
    shape->setTextContents(text);

    const auto file = exportCanvases({canvas});
    ASSERT_TRUE(file && file->isRegularFile());
    const QString xml = QString::fromUtf8(file->regularFileContents());
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
    EXPECT_EQ(xml.count(QStringLiteral("<font-face ")), 3) << qPrintable(xml);
    EXPECT_EQ(xml.count(QStringLiteral("<tspan ")), 3) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("font-weight=\"bold\""))) << qPrintable(xml);
    // The expected number is taken from the font itself, a hundred times its weight, because a
    // font that is not bold is written with a number rather than a word.
    EXPECT_TRUE(xml.contains(QStringLiteral("font-weight=\"%1\"").arg(regular.weight() * 100))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("font-family=\"NoSuchFamilyAtAll\""))) << qPrintable(xml);
    // The three markup characters are escaped inside the span, and the run still ends exactly at
    // the closing tag.
    EXPECT_TRUE(xml.contains(QStringLiteral(">Bold &lt;&amp;&gt;</tspan>"))) << qPrintable(xml);
    // The line end is not shown: it is in no span.
    EXPECT_TRUE(xml.contains(QStringLiteral("> plain</tspan>"))) << qPrintable(xml);
    EXPECT_FALSE(xml.contains(QStringLiteral("plain\n"))) << qPrintable(xml);
    // Every span must have its own x, y and textLength, in this order and as plain numbers. A
    // position may be negative or have an exponent; a length has no sign.
    const QRegularExpression span(QStringLiteral("<tspan [^>]*x=\"[-0-9.e]+\" y=\"[-0-9.e]+\" textLength=\"[0-9.e]+\">"));
    EXPECT_EQ(xml.count(span), 3) << qPrintable(xml);
}

// Titles, names, link addresses and font names come from documents: whatever they hold, the file
// is well-formed XML.
TEST(KMSVGExportWrapper, HostileTextsInTheDocumentStillGiveWellFormedXML)
{
    // The text joins what XML treats specially: markup characters, both quotes, "]]>", which may
    // not stand in character data, and "--", which may not stand in a comment. The two control
    // characters cannot appear in XML 1.0 at all, not even as references.
    const QString hostile = QStringLiteral("a<b&c\"d'e\x01\x1f]]>--");
    // Two canvases and an image make the export a folder, so the title also has to pass through
    // the making of file names.
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    canvas->internalSetSheetTitle(hostile);
    canvas->layers().first()->setName(hostile);
    ShapedGraphic* shape = firstShape(canvas);
    ASSERT_TRUE(shape);
    shape->setLink(Link::createWithURLString(QStringLiteral("https://example.org/?q=") + hostile));
    // The suffix makes the text the family part of a font name, so it reaches the font description
    // as well as the span.
    const Font hostileFont = Font::fontWithName(hostile + QStringLiteral("-Bold"), 12);
    shape->setTextContents(AttributedString(hostile, {{NSFontAttributeName, QVariant::fromValue(hostileFont)}}));
    addImageGraphic(canvas, 4);

    const auto folder = exportCanvases(canvasesOf(*document));
    ASSERT_TRUE(folder && folder->isDirectory());
    // The names are checked for every member, images included; only the SVG files are parsed as
    // XML.
    for (const auto& [name, member] : folder->fileWrappers().asKeyValueRange()) {
        EXPECT_TRUE(FileWrapper::isSafeFilename(name)) << name.toStdString();
        if (name.endsWith(QLatin1String(".svg"))) {
            EXPECT_EQ(xmllintErrors(member->regularFileContents()), QString()) << name.toStdString();
        }
    }
    const QString svg = memberText(*folder, canvas->safeTitle() + QStringLiteral(".svg"));
    // In element text "&", "<" and ">" are escaped and the quotes stay as they are. The two
    // control characters are dropped, so "e" is followed directly by "]]".
    EXPECT_TRUE(svg.contains(QStringLiteral("<title>a&lt;b&amp;c\"d'e]]&gt;--</title>"))) << qPrintable(svg);
}

// Save To ▸ SVG through the document, as the program does it: the document stays as it was.
TEST(KMSVGExportWrapper, ExportingLeavesTheDocumentUnchanged)
{
    // Installed as the program installs it at start, and taken away (with the area put back)
    // however the test ends.
    struct InstalledForThisTest {
        // A failed ASSERT returns from the test at once, so the clean-up sits in a destructor,
        // which runs on that way out too.
        InstalledForThisTest() { KMSVGExportWrapper::install(); }
        ~InstalledForThisTest()
        {
            KMExportWriters::installSVGExportFactory(nullptr);
            KMPreferences::setExportAreaType(area);
        }
        // Members are initialised before the constructor's body runs, so this holds the setting as
        // it was before the test, for the destructor to put back.
        int area = KMPreferences::exportAreaType();
    } installed;
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    addImageGraphic(document->models().first().get(), 8);
    Ref<ShapedGraphic> texted = Graphic::create<ShapedGraphic>();
    texted->reallySetBounds(QRectF(10, 10, 80, 40));
    texted->setTextContents(AttributedString(QStringLiteral("Page <%p>")));
    document->models().at(1)->addGraphicToLayerIndex(texted, 0);
    // The set-up above counts as editing. Clearing the undo stack and marking the document saved
    // makes both states start out false, so that true at the end can only come from the export.
    document->clearUndo();
    document->markSaved();
    const QVariantMap before = ShellTestSupport::undoableArchive(*document);
    // If the archive were empty, comparing it with another empty one at the end would prove
    // nothing.
    ASSERT_FALSE(before.isEmpty());
    KMError error;

    KMPreferences::setExportAreaType(KMPreferences::ExportAllCanvases);
    // The document reaches the SVG writer through the factory installed above, not through a
    // wrapper made by the test.
    const auto exported = document->fileWrapperOfType(KMAbstractDocument::SVGType, &error);
    ASSERT_TRUE(exported && exported->isDirectory());
    // Two canvases and one image make three members.
    EXPECT_EQ(exported->fileWrappers().size(), 3);

    // The archive is compared as a whole, so a change to any value it holds fails here even if it
    // left no undo step and no edited mark.
    EXPECT_EQ(ShellTestSupport::undoableArchive(*document), before);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
}

// Documents nobody wrote for this test: every canvas of each exports as well-formed XML.
TEST(KMSVGExportWrapper, EveryFixtureExportsAsWellFormedXML)
{
    const char* const fixtures[] = {
        MORVANE_TEST_DATA "/Sample.morvane",
        MORVANE_TEST_DATA "/window-sample.morvane",
        MORVANE_SOURCE_DIR "/KytoMorvane/resources/Templates/Blank.mvtemplate",
        MORVANE_SOURCE_DIR "/KytoMorvane/resources/InternalStencils/Shapes.mvstencil",
        MORVANE_SOURCE_DIR "/KytoMorvane/resources/InternalStencils/Flowchart/Flowchart.mvstencil",
    };
    for (const char* path : fixtures) {
        // Adds the path to each failure message inside the loop, since the checks below look alike
        // for every fixture.
        SCOPED_TRACE(path);
        Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
        KMError error;
        // A fixture that cannot be read ends the whole test here, and those after it are not
        // tried.
        ASSERT_TRUE(document->readFromURL(QUrl::fromLocalFile(QString::fromUtf8(path)), GraphDocument::FormatTypeName, &error))
            << error.displayString().toStdString();
        const auto exported = exportCanvases(canvasesOf(*document));
        ASSERT_TRUE(exported);
        QList<QByteArray> documents;
        // A single canvas without images comes back as the file itself; otherwise the SVG files
        // are picked out of the folder by their extension.
        if (exported->isRegularFile())
            documents.append(exported->regularFileContents());
        for (const auto& [name, member] : exported->fileWrappers().asKeyValueRange())
            if (name.endsWith(QLatin1String(".svg")))
                documents.append(member->regularFileContents());
        // The loop below checks only the files that were found, so the count is what catches a
        // canvas that was left out.
        EXPECT_EQ(documents.size(), document->models().size());
        for (const QByteArray& svg : std::as_const(documents))
            EXPECT_EQ(xmllintErrors(svg), QString());
    }
}
