#pragma once
// The classes an archive of attributed text may hold, and what each of them writes inside its
// object. Nothing outside this list is ever made from archive data.
//
// Group by group (a group is a type encoding and its values; "@" is one object, nil where the
// text says so). Strings are UTF-8 and lengths of text count UTF-16 code units, as the
// platform's strings do. Reals are 32-bit unless "d".
//
//   NSString (version 1; NSMutableString reads alike)   "+" the characters
//   NSAttributedString (0; NSMutableAttributedString and NSTextStorage, and the document
//   model's "KOTextStorage", read alike)
//       "@" the string; then, run after run until the runs cover the string:
//       "iI" the run's dictionary number (1 for the first dictionary of this string) and its
//       length; a number one past the dictionaries met so far is followed by "@" that new
//       attribute dictionary, a smaller number reuses an earlier one
//   NSDictionary (0; NSMutableDictionary)   "i" count, then "@" key and "@" value per entry;
//       keys are strings, values are never nil
//   NSArray (0; NSMutableArray)             "i" count, then "@" per element, never nil
//   NSNumber (0, below NSValue 0)           "*" the value's own type ("c" for booleans, "i",
//       "I", "s", "S", "C", "q", "Q", "f", "d"), then one group of that type with the value
//   NSData (0; NSMutableData)               "i" length, then "[<length>c]" the bytes
//   NSURL (0)                               "@" base URL or nil, "@" the string
//   NSColor (0)                             "c" colour space code, then
//       1 calibrated RGB, 2 device RGB      "ffff" red green blue alpha
//       3 calibrated white, 4 device white  "ff" white alpha
//       5 device CMYK                       "fffff" cyan magenta yellow black alpha
//       6 named                             "@@@" list name, entry name, and the colour it
//                                           stands for (an NSColor)
//       7 pattern                           "@" data: the pattern image as PNG
//   NSFont (30)                             "i" length of the name blob, "[<length>c]" the
//       name blob (fontNameBlob below), "f" size in points, then four "c" flag bytes, each its
//       own group
//   NSParagraphStyle (0; NSMutableParagraphStyle)
//       "c" alignment; "fffffffffff" line spacing, paragraph spacing after and before, head,
//       tail and first-line head indents, minimum and maximum line height, line height
//       multiple, default tab interval, hyphenation factor; "cc" line break mode and base
//       writing direction; "@" array of NSTextTab
//   NSTextTab (0)                           "cf" tab type, location in points
//   NSShadow (0)                            "{_NSSize=ff}" offset, "f" blur radius, "@" colour
//   NSTextAttachment (0)                    "@" file wrapper or nil
//   NSFileWrapper (0)                       "@" file name or nil, "@" contents (data) or nil
// Every class chain ends in NSObject (0).
#include <QByteArray>
#include <QString>

#include <optional>

namespace ArchivedText {

// A regular file as the archive keeps an attachment's file; only ever made inside an attachment.
struct FileWrapperValue {
    QString fileName;
    QByteArray contents;
};

// Pattern colours are decoded only up to this many pixels.
constexpr qint64 kMaxPatternPixels = 4096 * 4096;

enum class ArchivedClass {
    String, AttributedString, TextStorage, Dictionary, Array, Number, Data, URL, Color, Font,
    ParagraphStyle, TextTab, Shadow, TextAttachment, FileWrapper,
};

struct ClassName {
    const char* name;
    ArchivedClass kind;
};

// Every class name that is read; nothing else is made from archive data.
inline constexpr ClassName kReadableClasses[] = {
    {"NSString", ArchivedClass::String},
    {"NSMutableString", ArchivedClass::String},
    {"NSAttributedString", ArchivedClass::AttributedString},
    {"NSMutableAttributedString", ArchivedClass::AttributedString},
    {"NSTextStorage", ArchivedClass::TextStorage},
    // The document model's text storage keeps its text as the platform's does.
    {"KOTextStorage", ArchivedClass::TextStorage},
    {"NSDictionary", ArchivedClass::Dictionary},
    {"NSMutableDictionary", ArchivedClass::Dictionary},
    {"NSArray", ArchivedClass::Array},
    {"NSMutableArray", ArchivedClass::Array},
    {"NSNumber", ArchivedClass::Number},
    {"NSData", ArchivedClass::Data},
    {"NSMutableData", ArchivedClass::Data},
    {"NSURL", ArchivedClass::URL},
    {"NSColor", ArchivedClass::Color},
    {"NSFont", ArchivedClass::Font},
    {"NSParagraphStyle", ArchivedClass::ParagraphStyle},
    {"NSMutableParagraphStyle", ArchivedClass::ParagraphStyle},
    {"NSTextTab", ArchivedClass::TextTab},
    {"NSShadow", ArchivedClass::Shadow},
    {"NSTextAttachment", ArchivedClass::TextAttachment},
    {"NSFileWrapper", ArchivedClass::FileWrapper},
};

// Colour space codes of NSColor.
enum ColorCode : qint64 {
    kCalibratedRGBCode = 1,
    kDeviceRGBCode = 2,
    kCalibratedWhiteCode = 3,
    kDeviceWhiteCode = 4,
    kDeviceCMYKCode = 5,
    kNamedCode = 6,
    kPatternCode = 7,
};

constexpr int kParagraphFloatCount = 11;

// Fonts: the class version written, and the four flag bytes after the size (what archives
// written elsewhere hold in them varies; nothing here depends on them).
constexpr qint64 kFontVersion = 30;
constexpr int kFontFlagCount = 4;
constexpr qint64 kFontFlags[kFontFlagCount] = {0, 1, 0, 0};

// A font's name as the font keeps it inside its archive: a 32-bit little-endian kind (5: one
// byte per character; 6: UTF-16 after a byte-order mark), a 32-bit little-endian byte count,
// the bytes, and zeros up to a multiple of four. Names are written as kind 6, big-endian.
QByteArray fontNameBlob(const QString& name);
// The name, or nothing when the blob is damaged.
std::optional<QString> fontNameFromBlob(const QByteArray& blob);

} // namespace ArchivedText
