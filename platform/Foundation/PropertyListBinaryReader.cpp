#include "Foundation/PropertyListReaders.h"

namespace PropertyListDetail {

QVariant readBinary(const QByteArray&, KMError* error)
{
    return fail(error, QStringLiteral("The binary form is not supported yet."));
}

} // namespace PropertyListDetail
