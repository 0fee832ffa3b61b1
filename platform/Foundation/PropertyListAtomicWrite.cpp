// The property-list writer's atomic write: the one safe file write of the Foundation layer, with
// the property-list error domain's error.
#include "Foundation/PropertyList.h"

#include "Foundation/AtomicFileWrite.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace PropertyList {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, KMError* error)
{
    QString reason;
    if (AtomicFileWrite::writeFile(path, bytes, &reason))
        return true;
    return setError(error, KMError(PropertyListErrorDomain, FileWriteError,
                                   QCoreApplication::translate("PropertyList", "The file \"%1\" couldn't be saved.")
                                       .arg(QFileInfo(path).fileName()),
                                   reason));
}

} // namespace PropertyList
