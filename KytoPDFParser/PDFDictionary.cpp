/*
 * Builds dictionaries from the parser's stack, looks entries up and writes them back as PDF text.
 * An entry is never null, because setObject removes the key instead; writing relies on that.
 */
#include "PDFDictionary.h"

#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFException.h"
#include "PDFName.h"

#include <algorithm>

// Takes pairs off the top of the stack, value before key, down to and including the mark. The last
// pair is stored first, so for a key written twice the earlier value replaces the later one.
Ref<PDFDictionary> PDFDictionary::createFromArray(PDFArray& stack)
{
    Ref<PDFDictionary> dictionary = makeRef<PDFDictionary>();
    PDFConstant* const mark = PDFConstant::mark();
    for (;;) {
        const Ref<PDFObject> value = stack.pop();
        if (value == mark)
            break;
        const Ref<PDFObject> key = stack.pop();
        // An odd number of items leaves one without a partner next to the mark; it is dropped.
        if (key == mark)
            break;
        const QString text = key ? key->stringValue() : QString();
        // Tests for a null string, not an empty one, so an empty name is accepted as a key.
        if (text.isNull())
            PDFException::raise(PDFCorruptException, QStringLiteral("Dictionary key is not a name"));
        dictionary->setObject(text, value);
    }
    return dictionary;
}

// Returns the entry as stored, which may be a reference; the pointer is borrowed and the
// dictionary keeps ownership.
PDFObject* PDFDictionary::objectForKey(const QString& key) const
{
    const auto found = m_entries.constFind(key);
    return found == m_entries.cend() ? nullptr : found->get();
}

PDFObject* PDFDictionary::resolvedObjectForKey(const QString& key) const
{
    PDFObject* object = objectForKey(key);
    return object ? object->realObject() : nullptr;
}

void PDFDictionary::setObject(const QString& key, const Ref<PDFObject>& object)
{
    if (object)
        m_entries.insert(key, object);
    else
        m_entries.remove(key);
}

bool PDFDictionary::sillyComparison(const QString& a, const QString& b)
{
    // Type sorts first and Subtype second, the rest by name, so the same entries are written in
    // the same order each time.
    const auto rank = [](const QString& key) { return key == QLatin1String("Type") ? 0 : key == QLatin1String("Subtype") ? 1 : 2; };
    const int rankA = rank(a), rankB = rank(b);
    return rankA != rankB ? rankA < rankB : a < b;
}

int PDFDictionary::appendToData(QByteArray& data, int after) const
{
    if (!isOneOf(after, " \n\r[]>)"))
        data += ' ';
    data += "<<";
    QStringList keys = m_entries.keys();
    std::sort(keys.begin(), keys.end(), sillyComparison);
    int last = '<';
    for (const QString& key : keys) {
        last = PDFName::appendName(key, data, last);
        last = m_entries.value(key)->appendToData(data, last);
    }
    // The closing marks may follow a digit directly, as in "5>>", but a name needs a space before
    // them. A nested dictionary ends in ">" and also gets one, giving ">> >>".
    data += isOneOf(last, " \n\r])0123456789") ? ">>" : " >>";
    return '>';
}

QVariantMap PDFDictionary::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    QVariantMap entries;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        entries.insert(entry.key(), entry.value()->debugDictionary());
    dictionary.insert(QStringLiteral("dictionary"), entries);
    return dictionary;
}
