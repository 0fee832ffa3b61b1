#include "PDFDictionary.h"

#include "PDFName.h"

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

int PDFDictionary::appendToData(QByteArray& data, int after) const
{
    Q_UNUSED(after);
    data += "<<";
    int last = '<';
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        last = PDFName::appendName(entry.key(), data, last);
        last = entry.value()->appendToData(data, last);
    }
    data += ">>";
    return '>';
}
