#include "Foundation/PropertyListReaders.h"

namespace PropertyListDetail {

QVariant readOpenStep(const QByteArray&, KMError* error)
{
    return fail(error, QStringLiteral("The OpenStep form is not supported yet."));
}

} // namespace PropertyListDetail
