#pragma once
// Checks that source files include only their own layer and the layers below it: the platform
// folders in the order platform/README.md gives, and the libraries in their build order.
#include <QString>
#include <QStringList>

namespace TestSupport {

// One line per include that breaks the order, as "file:line: includes \"X\" (why)", with the
// file relative to root. Also reports an unreadable or order-less platform/README.md.
QStringList includeLayeringViolations(const QString& root);

} // namespace TestSupport
