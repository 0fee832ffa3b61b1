#pragma once
// A PDF array, and the parser's operand stack. Numbers are held inline as integers or reals,
// never as objects, so that a content stream's operands cost no allocation; other values are
// held retained (an entry may hold no object).
#include "PDFObject.h"

#include <QList>
#include <QRectF>

#include <vector>

class QColor;

class PDFArray final : public PDFObject {
public:
    PDFArray() = default;
    ~PDFArray() override;
    PDFArray(const PDFArray&) = delete;
    PDFArray& operator=(const PDFArray&) = delete;

    // Moves the entries above the topmost mark of stack into a new array and drops them and the
    // mark from the stack; null (the stack untouched) when the stack holds no mark.
    static Ref<PDFArray> createFromArray(PDFArray& stack);
    // The rectangle as [floor(x) floor(y) ceil(x + width) ceil(y + height)].
    static Ref<PDFArray> newFromRect(const QRectF& rect);

    int32_t objectType() const override { return ArrayKind; }
    PDFArray* array() override { return this; }
    int appendToData(QByteArray& data, int after) const override;
    QVariantMap debugDictionary() const override;

    uint32_t count() const { return uint32_t(m_entries.size()); }
    // Every index past the end raises "BoundsCheck Failed".
    Ref<PDFObject> objectAtIndex(uint32_t index) override;
    // A real entry truncated toward zero; an object entry (even a reference to a number) is 0.
    int32_t intAtIndex(uint32_t index) const;
    float floatAtIndex(uint32_t index) const;
    // Whether the entry is a number held inline (integer or real); raises past the end.
    bool isNumberAtIndex(uint32_t index) const { return entryAt(index).tag != ObjectTag; }
    Ref<PDFObject> lastObject();
    // The elements as objects, numbers as new number objects.
    QList<Ref<PDFObject>> objects();

    // Remove the last entry; an empty array raises "BoundsCheck Failed". popInt and popFloat
    // give an object entry as 0.
    Ref<PDFObject> pop();
    int32_t popInt();
    float popFloat();

    void addInt(int32_t value);
    void addFloat(float value);
    // A number is held inline by its type; anything else, also no object, as an object entry.
    void addObject(const Ref<PDFObject>& object);
    void addObjects(const QList<Ref<PDFObject>>& objects);
    // x, y, x + width, y + height; integral: floor, floor, ceil, ceil as integers, else reals.
    void addRect(const QRectF& rect, bool integral);

    // From the first four entries x0 y0 x1 y1 (unnormalised); the zero rectangle with fewer.
    QRectF rect() const;
    QRectF rectScaledBy(const QSizeF& scale) const;
    QColor color() const;
    void fillFloatBuffer(float* buffer, uint32_t length) const;
    void fillIntBuffer(int32_t* buffer, uint32_t length) const;

private:
    enum Tag : int32_t { RealTag = 0, IntegerTag = 1, ObjectTag = 2 };
    struct Entry {
        Tag tag;
        union {
            float real;
            int32_t integer;
            PDFObject* object; // retained
        };
    };

    const Entry& entryAt(uint32_t index) const;
    [[noreturn]] void failBoundsCheck(uint32_t index) const;
    Entry takeLast();
    static Ref<PDFObject> objectOf(const Entry& entry);
    static int32_t intOf(const Entry& entry);
    static float floatOf(const Entry& entry);
    void append(const Entry& entry);

    std::vector<Entry> m_entries;
};
