#pragma once
// Base of every PDF value (the atoms): how a value is asked for its contents and how it writes
// itself back as PDF text. Each kind answers only the questions that fit it; the base answers
// with nothing.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class PDFArray;
class PDFDictionary;
class PDFObjectDecryptor;

class PDFObject : public KFObject {
public:
    // Kind codes of objectType().
    enum Kind : int32_t {
        BooleanKind = 1,
        NumberKind = 2,
        StringKind = 3,
        NameKind = 4,
        ArrayKind = 5,
        DictionaryKind = 6,
        StreamKind = 7,
        NullKind = 8,
        MarkKind = 9,
        ReferenceKind = 10,
        OtherKind = 11,
    };
    // The object number of a direct object.
    static constexpr uint32_t kDirectObjectNumber = 0xFFFFFFFF;

    virtual int32_t intValue() const { return 0; }
    virtual float floatValue() const { return 0; }
    // The bytes of a string or stream; null for the other kinds.
    virtual QByteArray data() { return {}; }
    // The bytes with every filter undone; null when a filter cannot be.
    virtual QByteArray unpackedData() { return data(); }
    bool isEqualToString(const QString& text) const;
    // Null where the kind has no text.
    virtual QString stringValue() const { return {}; }
    virtual PDFDictionary* dictionary() { return nullptr; }
    // The stored value (a reference is not followed), or null.
    virtual PDFObject* objectForKey(const QString& key) const;
    virtual PDFArray* array() { return nullptr; }
    // The element (a number of an array comes as a new number object), or null.
    virtual Ref<PDFObject> objectAtIndex(uint32_t index);
    // The value itself; a reference answers what it refers to (null when that cannot be read).
    virtual PDFObject* realObject() { return this; }
    virtual uint32_t objectNumber() const { return kDirectObjectNumber; }
    virtual uint32_t generationNumber() const { return kDirectObjectNumber; }
    virtual void setDecryptor(PDFObjectDecryptor* decryptor);
    virtual int32_t objectType() const { return OtherKind; }

    // Appends the PDF text of the value; `after` is the last character already written (a
    // separator is added only where the two would run together). Answers the last character
    // written.
    virtual int appendToData(QByteArray& data, int after) const = 0;

protected:
    // Whether after, the character written last, is one of those in set (a NUL-terminated
    // list); a negative after never is.
    static bool isOneOf(int after, const char* set);
};
