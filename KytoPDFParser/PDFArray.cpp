/*
 * Stores PDF values as tagged entries and converts them on the way in and out. Numbers are kept by
 * value and become temporary PDFNumber objects where an object is needed. An object entry owns one
 * retain, taken in addObject and given back when the destructor or a pop removes the entry.
 * Indexed reads go through entryAt, and reads of the last entry test for an empty array first, so
 * a bad access raises instead of running past the end.
 */
#include "PDFArray.h"

#include "PDFConstant.h"
#include "PDFException.h"
#include "PDFNumber.h"

#include <QColor>

#include <cmath>

PDFArray::~PDFArray()
{
    for (const Entry& entry : m_entries)
        if (entry.tag == ObjectTag && entry.object)
            entry.object->release();
}

Ref<PDFArray> PDFArray::createFromArray(PDFArray& stack)
{
    // Marks are recognised by pointer identity, not by kind or value.
    PDFConstant* const mark = PDFConstant::mark();
    std::vector<Entry>& entries = stack.m_entries;
    // Searching from the top closes the innermost open array first: with mark 1 mark 2 3 on the
    // stack, the new array is 2 3 and the stack keeps mark 1. The test comes before the decrement,
    // so the unsigned index stops after 0 without wrapping inside the loop.
    for (size_t at = entries.size(); at-- > 0;) {
        if (entries[at].tag != ObjectTag || entries[at].object != mark)
            continue;
        Ref<PDFArray> array = makeRef<PDFArray>();
        array->m_entries.assign(entries.begin() + qsizetype(at) + 1, entries.end()); // the retains move along
        // Only the mark's retain is given back. Erasing an Entry releases nothing, and the entries
        // above the mark now belong to the new array.
        mark->release();
        entries.erase(entries.begin() + qsizetype(at), entries.end());
        return array;
    }
    return {};
}

Ref<PDFArray> PDFArray::newFromRect(const QRectF& rect)
{
    Ref<PDFArray> array = makeRef<PDFArray>();
    array->addRect(rect, true);
    return array;
}

void PDFArray::failBoundsCheck(uint32_t index) const
{
    PDFException::raise(PDFBoundsCheckException, QStringLiteral("Array length %1 indexed by %2!").arg(count()).arg(index));
}

const PDFArray::Entry& PDFArray::entryAt(uint32_t index) const
{
    if (index >= m_entries.size())
        failBoundsCheck(index);
    return m_entries[index];
}

Ref<PDFObject> PDFArray::objectOf(const Entry& entry)
{
    switch (entry.tag) {
    case RealTag: return makeRef<PDFNumber>(entry.real);
    case IntegerTag: return makeRef<PDFNumber>(entry.integer);
    case ObjectTag: break;
    }
    // The result takes a retain of its own and the entry keeps its one; an entry with no object
    // gives a null result.
    return Ref<PDFObject>(entry.object);
}

int32_t PDFArray::intOf(const Entry& entry)
{
    return entry.tag == IntegerTag ? entry.integer : entry.tag == RealTag ? PDFNumber::truncated(entry.real) : 0;
}

float PDFArray::floatOf(const Entry& entry)
{
    // A float holds whole numbers exactly only up to 24 bits, so the integer 16777217 comes back
    // as 16777216.
    return entry.tag == RealTag ? entry.real : entry.tag == IntegerTag ? float(entry.integer) : 0.0f;
}

Ref<PDFObject> PDFArray::objectAtIndex(uint32_t index) { return objectOf(entryAt(index)); }

int32_t PDFArray::intAtIndex(uint32_t index) const { return intOf(entryAt(index)); }

float PDFArray::floatAtIndex(uint32_t index) const { return floatOf(entryAt(index)); }

Ref<PDFObject> PDFArray::lastObject()
{
    // back() on an empty vector is undefined, so this raises first, reporting length 0 and index
    // 0.
    if (m_entries.empty())
        failBoundsCheck(0);
    return objectOf(m_entries.back());
}

QList<Ref<PDFObject>> PDFArray::objects()
{
    QList<Ref<PDFObject>> objects;
    objects.reserve(qsizetype(m_entries.size()));
    for (const Entry& entry : m_entries)
        objects.append(objectOf(entry));
    return objects;
}

// Hands the entry's retain to the caller, who must release an object entry or pass it on, or the
// object leaks.
PDFArray::Entry PDFArray::takeLast()
{
    if (m_entries.empty())
        failBoundsCheck(0);
    const Entry entry = m_entries.back();
    m_entries.pop_back();
    return entry;
}

Ref<PDFObject> PDFArray::pop()
{
    const Entry entry = takeLast();
    if (entry.tag != ObjectTag)
        return objectOf(entry);
    // The result takes its retain before the array's is released; in the other order the object
    // could be destroyed in between.
    Ref<PDFObject> object(entry.object);
    if (entry.object)
        entry.object->release(); // the array's retain passes to the result
    return object;
}

int32_t PDFArray::popInt()
{
    const Entry entry = takeLast();
    if (entry.tag == ObjectTag && entry.object)
        entry.object->release();
    // For an object entry intOf looks at the tag alone and gives 0, so the object just released
    // isn't touched.
    return intOf(entry);
}

float PDFArray::popFloat()
{
    const Entry entry = takeLast();
    if (entry.tag == ObjectTag && entry.object)
        entry.object->release();
    return floatOf(entry);
}

// Takes over the retain of an object entry, so callers retain before they append. One entry at a
// time, the capacity grows 1, 2, 4, 8.
void PDFArray::append(const Entry& entry)
{
    // Exactly the first count, then doubling.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.empty() ? 1 : m_entries.capacity() * 2);
    m_entries.push_back(entry);
}

void PDFArray::addInt(int32_t value)
{
    Entry entry{IntegerTag, {}};
    entry.integer = value;
    append(entry);
}

void PDFArray::addFloat(float value)
{
    Entry entry{RealTag, {}};
    entry.real = value;
    append(entry);
}

void PDFArray::addObject(const Ref<PDFObject>& object)
{
    // A number object is unpacked and not retained, which keeps the rule that an ObjectTag entry
    // is never a direct number; isNumberAtIndex relies on it.
    if (object && object->objectType() == NumberKind) {
        const auto* number = static_cast<const PDFNumber*>(object.get());
        if (number->isReal())
            addFloat(number->floatValue());
        else
            addInt(number->intValue());
        return;
    }
    Entry entry{ObjectTag, {}};
    entry.object = object.get();
    if (entry.object)
        entry.object->retain();
    append(entry);
}

void PDFArray::addObjects(const QList<Ref<PDFObject>>& objects)
{
    for (const Ref<PDFObject>& object : objects)
        addObject(object);
}

void PDFArray::addRect(const QRectF& rect, bool integral)
{
    // The far edges are summed in double and then narrowed to float, before any rounding. With
    // integral set, a rectangle at 1.2, 2.5 of size 3.5 by 2 has its far corner at 4.7, 4.5 and is
    // stored as 1 2 5 5, which encloses it.
    const float x = float(rect.x()), y = float(rect.y());
    const float right = float(rect.x() + rect.width()), top = float(rect.y() + rect.height());
    if (integral) {
        addInt(PDFNumber::truncated(std::floor(x)));
        addInt(PDFNumber::truncated(std::floor(y)));
        addInt(PDFNumber::truncated(std::ceil(right)));
        addInt(PDFNumber::truncated(std::ceil(top)));
    } else {
        addFloat(x);
        addFloat(y);
        addFloat(right);
        addFloat(top);
    }
}

QRectF PDFArray::rect() const
{
    if (m_entries.size() < 4)
        return {};
    // The corners aren't sorted, so 10 10 4 6 gives a width of -6 and a height of -4.
    const float x = floatAtIndex(0), y = floatAtIndex(1);
    return QRectF(x, y, floatAtIndex(2) - x, floatAtIndex(3) - y);
}

QRectF PDFArray::rectScaledBy(const QSizeF& scale) const
{
    const QRectF r = rect();
    return QRectF(r.x() * scale.width(), r.y() * scale.height(), r.width() * scale.width(), r.height() * scale.height());
}

QColor PDFArray::color() const
{
    // Fewer than three entries raise. Out-of-range values are clamped, so 1.5 counts as 1 and -0.2
    // as 0.
    const auto component = [this](uint32_t index) { return std::clamp(double(floatAtIndex(index)), 0.0, 1.0); };
    return QColor::fromRgbF(float(component(0)), float(component(1)), float(component(2)), 1.0f);
}

void PDFArray::fillFloatBuffer(float* buffer, uint32_t length) const
{
    // A length beyond count() raises partway: with three entries and a length of 4, the first
    // three are already written.
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = floatAtIndex(i);
}

void PDFArray::fillIntBuffer(int32_t* buffer, uint32_t length) const
{
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = intAtIndex(i);
}

// Each writer is given the last character written and returns its own last one, so a neighbour can
// decide on a separating space without looking back into data.
int PDFArray::appendToData(QByteArray& data, int after) const
{
    if (!isOneOf(after, " \n\r]<>)"))
        data += ' ';
    data += '[';
    int last = '[';
    for (const Entry& entry : m_entries) {
        if (entry.tag != ObjectTag)
            last = objectOf(entry)->appendToData(data, last);
        else if (entry.object)
            last = entry.object->appendToData(data, last);
    }
    // An opening bracket isn't in this set, so an empty array is written as [ ] with a space
    // inside.
    if (!isOneOf(last, " \n\r<>)0123456789"))
        data += ' ';
    data += ']';
    return ']';
}

QVariantMap PDFArray::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    QVariantList stack;
    for (const Entry& entry : m_entries) {
        // An entry with no object becomes an invalid QVariant instead of being left out, so list
        // positions match array indexes.
        const Ref<PDFObject> object = objectOf(entry);
        stack.append(object ? QVariant(object->debugDictionary()) : QVariant());
    }
    dictionary.insert(QStringLiteral("stack"), stack);
    return dictionary;
}
