#pragma once
// A library of the system that the program opens when it first needs it instead of linking it.
// Every linked library is found, mapped and bound before main runs, in every start, whether or
// not the run ever uses it; one used only for some documents or commands (spelling, hyphenation,
// bzip2 data, colour profiles) costs a start nothing this way. Opened by the name of the interface
// version the program was built against (its soname) and kept open for the rest of the run.
#include <QString>

#include <optional>

class SystemLibrary {
public:
    // Opens the library; isOpen() says whether that worked and failure() why not.
    explicit SystemLibrary(const char* soname);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    // Empty while nothing has failed.
    const QString& failure() const { return m_failure; }

    // Points function at the library's function of that name. False, with failure() naming what
    // is missing, when the library is not open or has no such function.
    template <typename Function>
    bool resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(address(name));
        return function != nullptr;
    }

private:
    void* address(const char* name);

    QString m_soname;
    void* m_handle = nullptr;
    QString m_failure;
};

// The table of a library's functions, opened and resolved on the first call of a run and kept:
// resolveAll(library, functions) fills it and says whether every function was found. Null when the
// library or one of its functions is missing, with the reason in *failure when asked.
template <typename Functions, typename ResolveAll>
const Functions* systemLibraryFunctions(const char* soname, ResolveAll resolveAll, QString* failure = nullptr)
{
    struct Loaded {
        std::optional<Functions> functions;
        QString reason;
    };
    static const Loaded loaded = [&] {
        Loaded result;
        SystemLibrary library(soname);
        Functions functions;
        if (resolveAll(library, functions))
            result.functions = functions;
        else
            result.reason = library.failure();
        return result;
    }();
    if (!loaded.functions && failure)
        *failure = loaded.reason;
    return loaded.functions ? &*loaded.functions : nullptr;
}
