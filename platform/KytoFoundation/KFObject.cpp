#include "KytoFoundation/KFObject.h"

#include <typeinfo>

KFObject::~KFObject() = default;

QVariantMap KFObject::debugDictionary() const
{
    return {{QStringLiteral("class"), QString::fromLatin1(typeid(*this).name())},
            {QStringLiteral("retainCount"), qint64(retainCount())}};
}
