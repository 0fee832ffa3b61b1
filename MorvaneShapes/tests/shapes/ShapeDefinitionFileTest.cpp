/*
 * Exercises loading shape and arrowhead definitions from property-list files, both the library's
 * own file and small fixtures. Definitions go into registries behind Shape and LineEnd that the
 * tests of one process share, so the tests compare names or counts before and after a load instead
 * of expecting fixed totals. LogCapture collects what is logged meanwhile: silence shows that a
 * load had no complaints, and captured messages show which entries were turned down. The library
 * file is also read directly as a property list, which yields the names that the registries must
 * then answer.
 */
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/ShapeRegistry.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"

#include <gtest/gtest.h>


namespace ShapeDefinitionFileTestDetail {

QString fixture(const char* name)
{
    return TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("shapes/") + QLatin1String(name));
}

// A read error is only a non-fatal expectation, so the caller goes on. A root that is not a
// dictionary becomes an empty map through toMap(), which the minimum sizes checked by the caller
// then reveal.
QVariantMap readRoot(const QString& path)
{
    KMError error;
    const QVariant root = PropertyList::readFile(path, &error);
    EXPECT_TRUE(error.isNull()) << error.displayString().toStdString();
    return root.toMap();
}

QString libraryFile()
{
    return Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier)
        ->pathForResource(QStringLiteral("Morvane"), QStringLiteral("morvaneshapes"));
}

} // namespace ShapeDefinitionFileTestDetail

TEST(ShapeDefinitionFile, TheLibrarysOwnFileLoadsCleanlyAndRoundTrips)
{
    using namespace ShapeDefinitionFileTestDetail;
    {
        LogCapture log;
        // The capture has to exist before this call, so that messages logged while the registry
        // fills count against the final check for an empty log.
        Shape::initialize();
        // Read again: every entry is already there, equal, so nothing changes.
        const QStringList listed = Shape::allShapeNames();
        EXPECT_TRUE(Shape::loadShapesInFile(libraryFile()));
        EXPECT_EQ(Shape::allShapeNames(), listed);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
    // These entries are the raw dictionaries of the file, independent of the registry, so an entry
    // that the loader dropped is still asked for below.
    const QVariantMap root = readRoot(libraryFile());
    const QVariantList shapes = root.value("shapes").toList();
    const QVariantList arrowheads = root.value("arrowheads").toList();
    EXPECT_GE(shapes.size(), 40);
    EXPECT_GE(arrowheads.size(), 20);
    // The library's arrowheads come first, in file order.
    for (qsizetype i = 0; i < arrowheads.size(); ++i)
        EXPECT_EQ(LineEnd::allLineEnds()[i]->lineEndName(), arrowheads[i].toMap().value("Name").toString());

    for (const QVariant& entry : shapes) {
        const QString name = entry.toMap().value("ShapeName").toString();
        SCOPED_TRACE(name.toStdString());
        // Looking up by index requires the shape to be listed. shapeWithShapeName would answer an
        // unknown name with a fallback shape and so hide a missing entry.
        const Ref<Shape> prototype = Shape::shapeAtIndex(Shape::indexForShapeName(name));
        const auto* loadable = dynamic_cast<const LoadableShape*>(prototype.get());
        ASSERT_NE(loadable, nullptr);
        Ref<LoadableShape> back = makeRef<LoadableShape>();
        // Writes the registered shape to a property list and loads that into a blank one; a key
        // that is written but not read back, or the reverse, makes the two unequal.
        back->loadPropertyListRepresentation(loadable->propertyListRepresentation());
        EXPECT_TRUE(back->isEqual(*loadable));
        EXPECT_EQ(back->shapeName(), name);
        EXPECT_NE(Shape::shortHumanReadableDescriptionForShapeName(name), QString()) << "no display name";
    }
    // Only the library's own arrowheads: other tests in this process register line ends of their own.
    for (const QVariant& entry : arrowheads) {
        const QString name = entry.toMap().value("Name").toString();
        SCOPED_TRACE(name.toStdString());
        const Ref<LineEnd> end = LineEnd::lineEndWithName(name);
        const auto* loadable = dynamic_cast<const LoadableLineEnd*>(end.get());
        ASSERT_NE(loadable, nullptr);
        // A missing path must end the test here, because the comparison below dereferences both
        // paths.
        ASSERT_TRUE(loadable->lineEndPath()) << "an arrowhead of the library without a path";
        Ref<LoadableLineEnd> back = makeRef<LoadableLineEnd>();
        back->loadPropertyListRepresentation(loadable->propertyListRepresentation());
        ASSERT_TRUE(back->lineEndPath());
        EXPECT_EQ(*back->lineEndPath(), *loadable->lineEndPath());
        EXPECT_EQ(back->lineEndName(), loadable->lineEndName());
        EXPECT_EQ(back->gap(), loadable->gap());
        EXPECT_EQ(back->lineGap(), loadable->lineGap());
        EXPECT_EQ(back->unscaledWidth(), loadable->unscaledWidth());
        EXPECT_EQ(back->isFilled(), loadable->isFilled());
    }
}

TEST(ShapeDefinitionFile, HoldsTheNamesOtherCodeAsksFor)
{
    const char* const shapes[] = {"Rectangle", "Circle", "Diamond", "Octagon", "Hexagon", "Pentagon", "Parallelogram",
                                  "VerticalTriangle", "HorizontalTriangle", "RightTriangle", "Cylinder", "Document",
                                  "House", "Trapazoid", "HorizontalArrow", "VerticalArrow", "ParallelLines"};
    for (const char* name : shapes)
        EXPECT_TRUE(Shape::knownShapeName(name)) << name;
    // The first listed shape is also what the registry gives for unknown names, so its place at
    // index 0 matters beyond the order of the list.
    EXPECT_EQ(Shape::shapeNameAtIndex(0), "Rectangle");
    // Type numbers that importers rely on.
    const struct {
        qint32 type;
        const char* name;
    } types[] = {{1, "FilledArrow"}, {2, "Arrow"}, {3, "FilledBall"}, {4, "Ball"}, {5, "FilledDoubleArrow"},
                 {7, "FilledBox"}, {8, "Box"}, {9, "FilledDiamond"}, {10, "Diamond"}, {11, "CrowsFeet"}, {16, "Bar"}};
    for (const auto& t : types) {
        // Looks up by number and compares the name, so two arrowheads with swapped numbers fail
        // even though both exist. Numbers absent from the table, such as 6, are not checked.
        const Ref<LineEnd> end = LineEnd::lineEndForType(t.type);
        ASSERT_TRUE(end) << t.type;
        EXPECT_EQ(end->lineEndName(), t.name);
    }
    const char* const ends[] = {"StickArrow", "FilledArrow", "SharpArrow", "HalfStickArrow", "FilledBall",
                                "FilledBox", "UMLInheritance", "Arrow", "Ball", "Box", "Diamond", "Bar",
                                "DoubleBar", "CrowsFeet", "CrowBar", "CrowBall", "BarBall", "FilledDoubleArrow",
                                "DoubleArrow", "DoubleStickArrow"};
    for (const char* name : ends)
        EXPECT_TRUE(LineEnd::lineEndWithName(name)) << name;
}

TEST(ShapeDefinitionFile, EveryEncodingLoadsAlike)
{
    using namespace ShapeDefinitionFileTestDetail;
    LogCapture log;
    ASSERT_TRUE(Shape::loadShapesInFile(fixture("Sample-xml.morvaneshapes")));
    // The snapshot is taken after the XML file has added its entries. The other two encodings are
    // then measured against it: a value that they decode differently would make an unequal shape,
    // which is registered under a new name and lengthens the list.
    const QStringList listed = Shape::allShapeNames();
    const qsizetype ends = LineEnd::allLineEnds().size();
    for (const char* other : {"Sample-binary.morvaneshapes", "Sample-openstep.morvaneshapes"}) {
        SCOPED_TRACE(other);
        // Equal shapes under the same names: nothing new is registered.
        ASSERT_TRUE(Shape::loadShapesInFile(fixture(other)));
        EXPECT_EQ(Shape::allShapeNames(), listed);
        EXPECT_EQ(LineEnd::allLineEnds().size(), ends);
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    const Ref<Shape> wedge = Shape::shapeWithShapeName("SampleWedge");
    EXPECT_EQ(wedge->shapeName(), "SampleWedge");
    EXPECT_TRUE(wedge->shouldExport());
    // The float literal carries float rounding into the double coordinates. The double -0.1667
    // differs from it by about 5e-9, more than the fuzzy comparison of QPointF allows.
    EXPECT_EQ(wedge->connectionCenter(), QPointF(-0.1667f, 0));
    const auto* loadable = dynamic_cast<const LoadableShape*>(wedge.get());
    ASSERT_TRUE(loadable && loadable->unitFillPath());
    EXPECT_EQ(loadable->unitFillPath()->windingRule(), NSEvenOddWindingRule);
    EXPECT_EQ(Shape::shapeWithShapeName("SampleBlob")->imageShapeRect(), QRectF(1, 1, 16, 16));
    const Ref<LineEnd> tick = LineEnd::lineEndWithName("SampleTick");
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->oldIndex(), 901);
    EXPECT_TRUE(tick->isFilled());
    EXPECT_EQ(tick->gap(), 1);
}

TEST(ShapeDefinitionFile, LogsBadEntriesAndLoadsTheOthers)
{
    using namespace ShapeDefinitionFileTestDetail;
    LogCapture log;
    const QString path = fixture("BadEntries.morvaneshapes");
    // Bad entries do not make the load as a whole fail: the answer stays true, and the shape
    // BadFileLast must be there despite the entries that were refused.
    ASSERT_TRUE(Shape::loadShapesInFile(path));
    for (const char* name : {"BadFileFirst", "BadFileLast"})
        EXPECT_TRUE(Shape::knownShapeName(name)) << name;
    EXPECT_FALSE(Shape::knownShapeName("BadFilePath"));
    EXPECT_TRUE(LineEnd::lineEndWithName("BadFileTick"));
    // One message is expected per refused entry. The size is asserted first because the lines are
    // then indexed; their order, three for shapes and then one for arrowheads, shows that shapes
    // are read before arrowheads.
    ASSERT_EQ(log.lines().size(), 4) << log.lines().join('\n').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.lines()[i].startsWith("Error reading shapes from " + path + ": ")) << i;
    EXPECT_TRUE(log.lines()[3].startsWith("Error reading arrowheads from " + path + ": "));
}

TEST(ShapeDefinitionFile, AnswersWhetherTheFileWasADictionary)
{
    using namespace ShapeDefinitionFileTestDetail;
    const qsizetype listed = Shape::allShapeNames().size();
    const qsizetype ends = LineEnd::allLineEnds().size();
    // The answer is false when no dictionary could be read, whether the path is null, the file is
    // absent, the root is an array or the content is no property list. A dictionary that adds
    // nothing still answers true.
    const struct {
        QString path;
        bool loaded;
    } cases[] = {
        {QString(), false},
        {fixture("Absent.morvaneshapes"), false},
        {fixture("ArrayRoot.morvaneshapes"), false},
        {fixture("../path-builders.png"), false},
        {fixture("NoEntries.morvaneshapes"), true},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(Shape::loadShapesInFile(c.path), c.loaded);
    }
    // Even the successful load must leave both registries at their earlier size, and none of the
    // failures may log anything; the return value alone reports them.
    EXPECT_EQ(Shape::allShapeNames().size(), listed);
    EXPECT_EQ(LineEnd::allLineEnds().size(), ends);
    EXPECT_TRUE(log.lines().isEmpty());
}
