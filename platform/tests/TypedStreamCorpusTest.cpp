// Archives written by other programs (interface files of two platforms, both byte orders): the
// reader's primitives must walk every value of them to the last byte, and the unarchiver must
// refuse their classes by name rather than call them damaged.
#include "AppKit/ArchivedTextClasses.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/TypedStreamFormat.h"
#include "Foundation/TypedStreamReader.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace TypedStreamCorpusTestDetail {

// An empty path means that no corpus is available, and the test then skips itself.
const QString kCorpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("nib"));

// Reads values by their type encodings alone, knowing no class.
struct Skimmer {
    // Borrowed, so the reader must outlive the skimmer. The position in the data belongs to the
    // reader, and each call here moves it forward.
    TypedStreamReader& reader;
    QSet<QByteArray> classes;
    int objects = 0;
    // The groups of each object of the classes whose layout this system shares, in order.
    struct Shape {
        QByteArray className;
        QList<QByteArray> encodings;
        qint64 firstInteger = 0; // the first integer value read inside the object
        QByteArray lastBytes;    // the last byte array read inside the object
    };
    QList<Shape> shapes;
    // An index and not a pointer, because a nested object may append to the list and move its
    // elements. It is -1 while no recorded object's group is being read.
    qsizetype current = -1; // index of the shape whose group is being read

    // The end of the one type that starts at `pos`.
    static qsizetype typeEnd(QByteArrayView encoding, qsizetype pos)
    {
        // A type without brackets is one character long. For a bracketed one, depth is counted
        // over all three kinds of bracket, so "[4{P=ff}]" from 0 ends at 9. The result is -1 when
        // the bracket never closes or is closed by one of another kind.
        const char open = encoding[pos];
        if (open != '[' && open != '{' && open != '(')
            return pos + 1;
        const char close = open == '[' ? ']' : open == '{' ? '}' : ')';
        int depth = 0;
        for (qsizetype i = pos; i < encoding.size(); ++i) {
            if (encoding[i] == '[' || encoding[i] == '{' || encoding[i] == '(')
                ++depth;
            else if (encoding[i] == ']' || encoding[i] == '}' || encoding[i] == ')')
                if (--depth == 0)
                    return encoding[i] == close ? i + 1 : -1;
        }
        return -1;
    }

    // Reads one group, whose encoding may hold several types in a row: "ffff" is four floats. An
    // empty encoding reads nothing and succeeds.
    bool values(QByteArrayView encoding)
    {
        for (qsizetype pos = 0; pos < encoding.size();) {
            const qsizetype end = typeEnd(encoding, pos);
            if (end < 0)
                return reader.fail(QStringLiteral("Bad encoding"));
            if (!value(encoding.sliced(pos, end - pos)))
                return false;
            pos = end;
        }
        return true;
    }

    bool value(QByteArrayView type)
    {
        qint64 s = 0;
        quint64 u = 0;
        float f = 0;
        double d = 0;
        std::optional<QByteArray> string;
        // While the first group of a recorded object is read, its integer is kept, since the test
        // derives the expected shape of the later groups from it. Only 'c' and 'i' are caught
        // here; other types go on to the switch.
        if (current >= 0 && shapes[current].encodings.size() == 1 && (type[0] == 'c' || type[0] == 'i')) {
            const bool ok = reader.readSigned(type[0] == 'c' ? 8 : 32, &s);
            shapes[current].firstInteger = s;
            return ok;
        }
        switch (type[0]) {
        case 'c': return reader.readSigned(8, &s);
        case 'C': return reader.readUnsigned(8, &u);
        case 's': return reader.readSigned(16, &s);
        case 'S': return reader.readUnsigned(16, &u);
        // 'l' is read at 32 bits like 'i', whatever the size of long on the host; only 'q' and 'Q'
        // take 64.
        case 'i': case 'l': return reader.readSigned(32, &s);
        case 'I': case 'L': return reader.readUnsigned(32, &u);
        case 'q': return reader.readSigned(64, &s);
        case 'Q': return reader.readUnsigned(64, &u);
        case 'f': return reader.readFloat(&f);
        case 'd': return reader.readDouble(&d);
        case '*': return reader.readCString(&string);
        case '+': return reader.readUnsharedString(&string);
        case '%': case ':': return reader.readSharedString(&string);
        case '#': {
            QList<TypedStreamReader::ClassInfo> chain;
            return reader.readClassChain(&chain);
        }
        case '@': return object();
        case '{': {
            // Skips the name up to '=' and drops the closing brace: in "{P=ff}" the '=' is at 2,
            // so two characters from 3 are left, "ff".
            const qsizetype equals = type.indexOf('=');
            return equals > 0 && values(type.sliced(equals + 1, type.size() - equals - 2));
        }
        case '[': {
            qsizetype i = 1;
            qint64 count = 0;
            // In "[12c]" the digits give a count of 12 and leave i at 3, so the element is the
            // single "c" before the closing bracket.
            while (i < type.size() && type[i] >= '0' && type[i] <= '9')
                count = count * 10 + (type[i++] - '0');
            const QByteArrayView element = type.sliced(i, type.size() - i - 1);
            // Character arrays are read as one block, and the bytes are kept because a font's name
            // is later taken from them. Other elements are read one by one, as they may be
            // structures or objects.
            if (element == "c" || element == "C") {
                QByteArray bytes;
                const bool ok = reader.readRawBytes(count, &bytes);
                if (current >= 0)
                    shapes[current].lastBytes = bytes;
                return ok;
            }
            for (qint64 k = 0; k < count; ++k)
                if (!values(element))
                    return false;
            return true;
        }
        default:
            return reader.fail(QStringLiteral("Unexpected type %1").arg(QString::fromLatin1(type)));
        }
    }

    // Reads one object and, through values(), the objects nested in it. Only a new object has a
    // class and contents to walk; with any other head there is nothing more to read here.
    bool object()
    {
        TypedStreamReader::ObjectHead head;
        qsizetype slot = 0;
        if (!reader.readObjectHead(&head, &slot))
            return false;
        if (head != TypedStreamReader::ObjectHead::New)
            return true;
        QList<TypedStreamReader::ClassInfo> chain;
        if (!reader.readClassChain(&chain))
            return false;
        for (const auto& c : chain)
            classes.insert(c.name);
        ++objects;
        // Only the first name of the chain is compared with these, so an object that merely has
        // one of them further up its chain is counted but not recorded.
        static const QSet<QByteArray> shared{"NSFont", "NSColor", "NSString", "NSDictionary", "NSMutableArray"};
        // The outer object's group may continue after this one, as in "@@@". Its index is put
        // aside so that nested values are not recorded as its own, and is restored once this
        // object's groups are read.
        const qsizetype outer = current;
        current = -1;
        qsizetype shape = -1;
        if (shared.contains(chain[0].name)) {
            shapes.append(Shape{chain[0].name, {}, 0, {}});
            shape = shapes.size() - 1;
        }
        // The number of groups is not known beforehand, so they are read until the end mark, which
        // readEndOfObject then consumes.
        while (!reader.atEndOfObject() && !reader.failed()) {
            QByteArray encoding;
            if (!reader.readEncoding(&encoding))
                return false;
            if (shape >= 0) {
                shapes[shape].encodings.append(encoding);
                current = shape;
            }
            const bool ok = values(encoding);
            current = -1;
            if (!ok)
                return false;
        }
        current = outer;
        if (!reader.readEndOfObject())
            return false;
        // No real object is built, so the slot handed out with the head is completed with an empty
        // value.
        reader.finishObject(slot, QVariant());
        return true;
    }
};

TEST(TypedStreamCorpus, ArchivesWrittenElsewhereAreWalkedToTheEnd)
{
    if (kCorpus.isEmpty())
        GTEST_SKIP() << "no corpus";
    QStringList files;
    for (QDirIterator it(kCorpus, {QStringLiteral("objects.nib")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(it.next());
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus";
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();

        TypedStreamReader reader(data);
        Skimmer skimmer{reader, {}, 0, {}, -1};
        ASSERT_TRUE(reader.readHeader()) << reader.error().displayString().toStdString();
        // Top-level groups are read the same way as those inside objects. The results are not
        // checked here; the loop stops on the reader's failed state, which is examined right after
        // it.
        while (!reader.atEnd() && !reader.failed()) {
            QByteArray encoding;
            if (reader.readEncoding(&encoding))
                skimmer.values(encoding);
        }
        EXPECT_FALSE(reader.failed()) << reader.error().displayString().toStdString() << " at byte "
                                      << reader.position() << " of " << data.size();
        EXPECT_TRUE(skimmer.classes.contains("NSIBObjectData"));
        // Guards against a walk that ends without failure but has met hardly any objects.
        EXPECT_GT(skimmer.objects, 10);

        // The classes whose layout the archive of text shares hold their groups as it writes them.
        QSet<QString> fontNames;
        for (const Skimmer::Shape& shape : skimmer.shapes) {
            const QByteArray all = shape.encodings.join(' ');
            if (shape.className == "NSFont") {
                // The array length must equal the integer read before it: after 36 the second
                // group has to be "[36c]".
                EXPECT_EQ(all, "i [" + QByteArray::number(shape.firstInteger) + "c] f c c c c");
                const std::optional<QString> name = ArchivedText::fontNameFromBlob(shape.lastBytes);
                ASSERT_TRUE(name);
                fontNames.insert(*name);
            } else if (shape.className == "NSColor") {
                // The leading code decides which groups follow, so 3 calls for "c ff" and 6 for "c
                // @@@", three nested objects. A code not listed yields a text that matches no
                // encoding, and the check fails with the code printed.
                static const QHash<qint64, QByteArray> byCode{
                    {1, "c ffff"}, {2, "c ffff"}, {3, "c ff"}, {4, "c ff"}, {5, "c fffff"}, {6, "c @@@"}};
                EXPECT_EQ(all, byCode.value(shape.firstInteger, "unknown code")) << shape.firstInteger;
            } else if (shape.className == "NSString") {
                EXPECT_EQ(all, "+");
            } else {
                EXPECT_EQ(shape.encodings.value(0), "i");
                // One group holds the count, then come two groups per dictionary entry or one per
                // array element: a count of 3 gives 7 groups for a dictionary and 4 for an array.
                EXPECT_EQ(shape.encodings.size(), 1 + (shape.className == "NSDictionary" ? 2 : 1) * shape.firstInteger);
            }
        }
        // Shows that the names taken from the font bytes are real ones and not just decodable; one
        // familiar font per archive is enough.
        EXPECT_TRUE(fontNames.contains(QStringLiteral("Helvetica")) || fontNames.contains(QStringLiteral("LucidaGrande")))
            << fontNames.values().join(QLatin1Char(' ')).toStdString();

        // None of these classes is archived text: refused by name, not as damage.
        KMError error;
        EXPECT_FALSE(unarchiveObjectWithData(data, &error).isValid());
        EXPECT_EQ(error.code(), TypedStreamUnsupportedClassError);
        EXPECT_TRUE(error.displayString().contains(QStringLiteral("NSIBObjectData")))
            << error.displayString().toStdString();
    }
}

} // namespace TypedStreamCorpusTestDetail
