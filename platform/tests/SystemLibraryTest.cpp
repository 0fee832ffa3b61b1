/*
 * Checks that libraries can be opened by soname while the program runs, that their functions are
 * found by name, and that failures are reported with a reason. The last test also reads the
 * platform library's own dynamic section, to make sure that the libraries meant to be opened on
 * first use are not linked as well.
 */
#include "Foundation/SystemLibrary.h"
#include "Foundation/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <link.h>

namespace {

// The libraries the platform library names as needed, read from its loaded dynamic section.
QStringList neededByPlatformLibrary()
{
    Dl_info info{};
    // The address of a function known to live in the platform library leads to its file. If the
    // function was found elsewhere, for example linked into the test program, the list would
    // describe the wrong object, so it stays empty.
    if (dladdr(reinterpret_cast<void*>(&UserDefaults::standardUserDefaults), &info) == 0 || !info.dli_fname
        || !QString::fromLocal8Bit(info.dli_fname).endsWith(QLatin1String("/libPlatform.so")))
        return {};
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so looking at it loads
    // nothing.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return {};
    link_map* map = nullptr;
    QStringList needed;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
        const char* strings = nullptr;
        // Needed names are stored as offsets into the string table, whose entry may come after
        // them, so the table is found in a first pass.
        for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_STRTAB)
                strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
        for (const ElfW(Dyn)* entry = map->l_ld; strings && entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_NEEDED)
                needed.append(QString::fromLatin1(strings + entry->d_un.d_val));
    }
    // Gives back the reference taken by dlopen; the names were copied into QStrings before.
    dlclose(handle);
    return needed;
}

} // namespace

TEST(SystemLibrary, OpensALibraryByItsSonameAndFindsItsFunctions)
{
    SystemLibrary library("libm.so.6");
    ASSERT_TRUE(library.isOpen()) << qPrintable(library.failure());
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(library.resolve(cosine, "cos"));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(library.failure().isEmpty());

    // A function the library lacks is null and named in the failure; those found stay usable.
    double (*missing)(double) = cosine;
    // The pointer starts out holding a usable function, so the null below shows that a failed
    // lookup clears it.
    EXPECT_FALSE(library.resolve(missing, "no_such_function_in_libm"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(library.failure().contains(QLatin1String("no_such_function_in_libm")));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SystemLibrary, AMissingLibraryResolvesNothingAndSaysWhy)
{
    SystemLibrary library("libmorvane-no-such-library.so.7");
    EXPECT_FALSE(library.isOpen());
    EXPECT_FALSE(library.failure().isEmpty());
    int (*function)() = [] { return 1; };
    // Without an open library a lookup must fail and clear the pointer too, instead of leaving the
    // old function in it.
    EXPECT_FALSE(library.resolve(function, "anything"));
    EXPECT_EQ(function, nullptr);
}

TEST(SystemLibrary, TheLibrariesOpenedOnFirstUseOpenAndAreNotLinked)
{
    const QStringList sonames = QString::fromLatin1(MORVANE_ON_DEMAND_LIBRARIES).split(QLatin1Char(','));
    const QStringList needed = neededByPlatformLibrary();
    // An empty list is how the helper reports failure, and with it the "not linked" check below
    // would pass for every library.
    ASSERT_FALSE(needed.isEmpty()) << "the platform library's needed libraries could not be read";
    ASSERT_FALSE(sonames.isEmpty());
    for (const QString& soname : sonames) {
        const SystemLibrary library(soname.toLatin1().constData());
        EXPECT_TRUE(library.isOpen()) << qPrintable(soname) << ": " << qPrintable(library.failure());
        EXPECT_FALSE(needed.contains(soname)) << qPrintable(soname) << " is linked: every start loads it again";
    }
}
