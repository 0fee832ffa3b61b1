/*
 * Holds what the font classes share: choosing the class for a font dictionary, and turning its
 * Encoding entry into 256 glyph names with their Mac OS Roman codes. The named encodings come from
 * resource files, read together into one table at first use. getEncodingName reads the entry,
 * setNativeEncodingToName applies it, and computeNativeToMacOSRomanEncoding derives the Roman
 * codes from the result. Encoding lists here have exactly 256 entries, which the indexing by code
 * relies on.
 */
#include "PDFFont.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFFontType1.h"
#include "PDFFontType3.h"
#include "PDFNumber.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Graphics/GraphicsContext.h"
#include "KytoBase/KBAssert.h"

#include <QHash>
#include <QPainter>

// Must stay above kBundleRegistered: statics of one file are made in the order of their
// definition, and the registration uses this string.
const QString KytoPDFParserBundleIdentifier = QStringLiteral("com.morvane.KytoPDFParser");

namespace PDFFontDetail {
// Registered when the library is loaded, so that its encodings are found by identifier.
const bool kBundleRegistered = Bundle::registerBundle(KytoPDFParserBundleIdentifier, QStringLiteral("KytoPDFParser"),
                                                      QStringLiteral(MORVANE_PDF_PARSER_RESOURCES));

constexpr int kEncodingLength = 256; // codes of a simple font
const QString kNotDefined = QStringLiteral(".notdef");

// Reads one encoding from the library's resources: a property-list array of 256 glyph names.
QStringList readEncodingNamed(const QString& name)
{
    const Bundle* bundle = Bundle::bundleWithIdentifier(KytoPDFParserBundleIdentifier);
    if (!bundle || bundle->resourcePath().isEmpty())
        KBRaise(NSInternalInconsistencyException, QStringLiteral("Cannot determine bundle for class %1.").arg(QStringLiteral("PDFFont")));
    const QString path = bundle->pathForResource(name, QStringLiteral("array"));
    if (path.isEmpty())
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("Cannot determine path for encoding array file '%1.%2'.").arg(name, QStringLiteral("array")));
    const QVariantList list = PropertyList::readFile(path).toList();
    QStringList names;
    names.reserve(kEncodingLength);
    for (const QVariant& entry : list) {
        // Entries past 256 are ignored, and the loop after this one pads a short list, so callers
        // can index the result by any code without a check.
        if (names.size() == kEncodingLength)
            break;
        // An entry that is not a string still takes its place, so that the names after it keep
        // their codes.
        names.append(entry.typeId() == QMetaType::QString ? entry.toString() : kNotDefined);
    }
    while (names.size() < kEncodingLength)
        names.append(kNotDefined);
    return names;
}

// The encodings by name, together with the reverse lookups derived from them.
struct Tables {
    QHash<QString, QStringList> encodings;
    QHash<QString, uchar> macRomanCodes;
    QHash<QString, QString> digitNames;
    std::array<uchar, 256> pdfToMacRoman{};
};

const Tables& tables()
{
    // Made once, on the first call. The encodings are read first because the reverse lookup is
    // built from one of them.
    static const Tables made = [] {
        Tables t;
        for (const QString& name : PDFFont::kEncodingNames)
            t.encodings.insert(name, readEncodingNamed(name));
        const QStringList& macRoman = t.encodings[QStringLiteral("MacRomanEncoding")];
        // A glyph listed at two codes keeps the lower one, since the codes are visited upwards and
        // a name already present is skipped.
        for (int code = 0; code < kEncodingLength; ++code)
            if (macRoman[code] != kNotDefined && !t.macRomanCodes.contains(macRoman[code]))
                t.macRomanCodes.insert(macRoman[code], uchar(code));
        const char* const spelled[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
        // Maps "7" to "seven", for example, for fonts that name their digit glyphs by the digit
        // itself.
        for (int digit = 0; digit < 10; ++digit)
            t.digitNames.insert(QString::number(digit), QString::fromLatin1(spelled[digit]));
        return t;
    }();
    return made;
}

// Tries the glyph name as it is, then as a digit: "7" is not found directly, becomes "seven" and
// gives that glyph's code. The result 0 means that there is no equivalent, and callers test for
// it.
uchar macRomanCode(const Tables& t, const QString& glyph)
{
    if (const auto it = t.macRomanCodes.constFind(glyph); it != t.macRomanCodes.cend())
        return *it;
    if (const auto digit = t.digitNames.constFind(glyph); digit != t.digitNames.cend())
        return t.macRomanCodes.value(*digit, 0);
    return 0;
}
} // namespace PDFFontDetail

// tables() loads an encoding for each name here and looks up MacRomanEncoding among them, so that
// name has to stay in the list. The list must be constructed before tables() is first called.
const QStringList PDFFont::kEncodingNames = {
    QStringLiteral("StandardEncoding"), QStringLiteral("MacRomanEncoding"), QStringLiteral("MacExpertEncoding"),
    QStringLiteral("WinAnsiEncoding"),  QStringLiteral("SymbolEncoding"),   QStringLiteral("PDFDocEncoding"),
};

PDFFont::PDFFont(const QString& name, PDFObject* object) : PDFResource(name)
{
    PDFObject* real = object ? object->realObject() : nullptr;
    m_fontDictionary = Ref<PDFDictionary>(real ? real->dictionary() : nullptr);
    if (!m_fontDictionary)
        m_fontDictionary = makeRef<PDFDictionary>();
    // Fills the encoding with 256 undefined glyphs, so that indexing by code is valid even before
    // setNativeEncodingToName has run.
    for (int code = 0; code < PDFFontDetail::kEncodingLength; ++code)
        m_nativeEncoding.append(PDFFontDetail::kNotDefined);
}

PDFFont::~PDFFont() = default;

PDFDictionary* PDFFont::resourceFromPDFResourcesDictionary(PDFDictionary* resources)
{
    PDFObject* entry = resources ? resources->resolvedObjectForKey(QStringLiteral("Font")) : nullptr;
    return entry ? entry->dictionary() : nullptr;
}

void PDFFont::loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable, PDFResourceTable& context)
{
    // The base class gets the Font sub-dictionary, which may be null, and calls the lambda to make
    // the font for an entry.
    PDFResource::loadFromPDFResourcesDictionary(
        resourceFromPDFResourcesDictionary(resources), pageTable, context, Kind::Font,
        [](const QString& name, PDFObject* object) { return Ref<PDFResource>(resourceName(name, object)); });
}

Ref<PDFFont> PDFFont::resourceName(const QString& name, PDFObject* object)
{
    PDFObject* real = object ? object->realObject() : nullptr;
    PDFDictionary* dictionary = real ? real->dictionary() : nullptr;
    if (!dictionary)
        return {};
    PDFObject* subtype = dictionary->resolvedObjectForKey(QStringLiteral("Subtype"));
    // A missing or unknown Subtype falls through to PDFFontType1. The unresolved object is passed
    // on, as the constructor resolves it itself.
    if (subtype && subtype->stringValue() == QLatin1String("Type3"))
        return makeRef<PDFFontType3>(name, object);
    return makeRef<PDFFontType1>(name, object);
}

const std::array<uchar, 256>& PDFFont::pdfToMacOSRomanConversionArray()
{
    static const std::array<uchar, 256> conversion = [] {
        const PDFFontDetail::Tables& t = PDFFontDetail::tables();
        const QStringList& pdfDoc = t.encodings[QStringLiteral("PDFDocEncoding")];
        std::array<uchar, 256> made{};
        // Goes through glyph names: the PDFDocEncoding code gives a name, and the name gives the
        // Mac OS Roman code.
        for (int code = 0; code < PDFFontDetail::kEncodingLength; ++code)
            made[code] = PDFFontDetail::macRomanCode(t, pdfDoc[code]);
        return made;
    }();
    return conversion;
}

const QStringList* PDFFont::encodingWithName(const QString& name)
{
    const PDFFontDetail::Tables& t = PDFFontDetail::tables();
    const auto it = t.encodings.constFind(name);
    // The pointer leads into the static table, so it stays valid and must not be freed.
    return it == t.encodings.cend() ? nullptr : &*it;
}

uchar PDFFont::macOSRomanCodeForGlyphName(const QString& glyphName)
{
    return PDFFontDetail::macRomanCode(PDFFontDetail::tables(), glyphName);
}

PDFFont::EncodingChoice PDFFont::getEncodingName() const
{
    EncodingChoice choice;
    PDFObject* encoding = m_fontDictionary->resolvedObjectForKey(QStringLiteral("Encoding"));
    if (!encoding)
        return choice;
    // The entry is already resolved here, so an indirect reference is judged by the kind of its
    // target.
    switch (encoding->objectType()) {
    case PDFObject::NameKind:
    case PDFObject::StringKind:
        choice.name = encoding->stringValue();
        break;
    case PDFObject::DictionaryKind: {
        PDFDictionary* dictionary = encoding->dictionary();
        // Without a BaseEncoding the name stays empty while the differences are still returned, so
        // the caller has to pick the base encoding.
        if (PDFObject* base = dictionary->resolvedObjectForKey(QStringLiteral("BaseEncoding")))
            choice.name = base->stringValue();
        PDFObject* differences = dictionary->resolvedObjectForKey(QStringLiteral("Differences"));
        choice.differences = Ref<PDFArray>(differences ? differences->array() : nullptr);
        break;
    }
    default:
        break;
    }
    return choice;
}

// Starts from a copy of the named encoding, so the shared table is not changed. In the differences
// a number sets the current code, and each name after it takes that code and moves on by one: [39
// /quotesingle 96 /grave /acute] sets 39 to quotesingle, 96 to grave and 97 to acute. Names before
// the first number start at code 0.
void PDFFont::setNativeEncodingToName(const QString& name, PDFArray* differences)
{
    const QStringList* named = encodingWithName(name);
    QStringList encoding = named ? *named : QStringList(PDFFontDetail::kEncodingLength, PDFFontDetail::kNotDefined);
    if (differences) {
        uint32_t code = 0;
        const QList<Ref<PDFObject>> entries = differences->objects();
        for (const Ref<PDFObject>& entry : entries) {
            PDFObject* value = entry ? entry->realObject() : nullptr;
            // Null entries, and those of other kinds, are passed over without moving the code.
            if (!value)
                continue;
            if (value->objectType() == PDFObject::NumberKind) {
                const auto* number = static_cast<PDFNumber*>(value);
                // A real truncated, negatives as 0.
                code = number->isReal() ? uint32_t(std::max(0.0f, number->floatValue())) : uint32_t(std::max(0, number->intValue()));
            } else if (value->objectType() == PDFObject::NameKind) {
                // A number may set a code beyond the table, such as 300; the names after it are
                // then dropped until another number brings the code back into range.
                if (code < uint32_t(PDFFontDetail::kEncodingLength))
                    encoding[int(code)] = value->stringValue();
                if (code < 256) // stays past the end: later names are dropped too
                    ++code;
            }
        }
    }
    m_nativeEncoding = encoding;
    // Has to follow the assignment above, because it reads m_nativeEncoding.
    computeNativeToMacOSRomanEncoding();
    // The lowest code that shows a space is taken, so differences that put one at code 3 give 3.
    // An encoding without a space falls back to 32.
    const qsizetype space = m_nativeEncoding.indexOf(QStringLiteral("space"));
    m_spaceCharacterInFontEncoding = space < 0 ? 32 : uchar(space);
}

void PDFFont::computeNativeToMacOSRomanEncoding()
{
    const PDFFontDetail::Tables& t = PDFFontDetail::tables();
    for (int code = 0; code < PDFFontDetail::kEncodingLength; ++code)
        m_nativeToMacOSRomanEncoding[code] = PDFFontDetail::macRomanCode(t, m_nativeEncoding[code]);
}

// Does nothing here; a font class that can be drawn overrides this and drawCharacter.
void PDFFont::executeWithSize(QPainter&, qreal) const
{
}

void PDFFont::drawCharacter(uchar, QTransform&, GraphicsContext&) const
{
}

QVariantMap PDFFont::debugDictionary() const
{
    QVariantMap map = PDFResource::debugDictionary();
    map.insert(QStringLiteral("spaceCharacter"), int(m_spaceCharacterInFontEncoding));
    return map;
}
