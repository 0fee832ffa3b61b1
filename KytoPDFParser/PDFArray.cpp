#include "PDFArray.h"

#include "PDFConstant.h"
#include "PDFNumber.h"

#include <cmath>
#include <limits>

namespace PDFArrayDetail {

int32_t clampedInt(float value)
{
    if (!std::isfinite(value))
        return 0;
    const float limit = float(std::numeric_limits<int32_t>::max());
    return value >= limit ? std::numeric_limits<int32_t>::max()
                          : value <= -limit ? std::numeric_limits<int32_t>::min() : int32_t(value);
}

} // namespace PDFArrayDetail

Ref<PDFArray> PDFArray::newFromRect(const QRectF& rect)
{
    Ref<PDFArray> array = makeRef<PDFArray>();
    array->addRect(rect, true);
    return array;
}

PDFObject* PDFArray::objectAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_objects.size() ? m_objects[index].get() : nullptr;
}

void PDFArray::addObject(const Ref<PDFObject>& object)
{
    m_objects.append(object ? object : Ref<PDFObject>(PDFConstant::null()));
}

void PDFArray::addObjects(const QList<Ref<PDFObject>>& objects)
{
    for (const Ref<PDFObject>& object : objects)
        addObject(object);
}

void PDFArray::addInt(int32_t value) { m_objects.append(makeRef<PDFNumber>(value)); }

void PDFArray::addFloat(float value) { m_objects.append(makeRef<PDFNumber>(value)); }

void PDFArray::addRect(const QRectF& rect, bool integral)
{
    const float x = float(rect.x()), y = float(rect.y());
    const float right = float(rect.x() + rect.width()), top = float(rect.y() + rect.height());
    if (integral) {
        using PDFArrayDetail::clampedInt;
        addInt(clampedInt(std::floor(x)));
        addInt(clampedInt(std::floor(y)));
        addInt(clampedInt(std::ceil(right)));
        addInt(clampedInt(std::ceil(top)));
    } else {
        addFloat(x);
        addFloat(y);
        addFloat(right);
        addFloat(top);
    }
}

int PDFArray::appendToData(QByteArray& data, int after) const
{
    Q_UNUSED(after);
    data += '[';
    int last = '[';
    for (const Ref<PDFObject>& object : m_objects)
        last = object->appendToData(data, last);
    data += ']';
    return ']';
}
