#include "Foundation/SystemLibrary.h"

#include <dlfcn.h>

SystemLibrary::SystemLibrary(const char* soname) : m_soname(QString::fromLocal8Bit(soname))
{
    // Its functions are all bound now, so that a missing one shows here and not at a first call;
    // its names stay its own, so that nothing else in the process binds to them by chance.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        m_failure = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("%1 could not be opened").arg(m_soname);
    }
    // Never closed: the functions resolved from it are kept for the rest of the run.
}

void* SystemLibrary::address(const char* name)
{
    if (!m_handle)
        return nullptr;
    (void)dlerror();
    void* found = dlsym(m_handle, name);
    if (!found && m_failure.isEmpty())
        m_failure = QStringLiteral("%1 has no function %2").arg(m_soname, QString::fromLatin1(name));
    return found;
}
