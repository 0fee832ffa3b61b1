#pragma once
// Class set-up hooks: a class registers the set-up it needs once per process (what the platform
// runs after loading a class), and the program runs them all once at start-up, when the
// application object exists. A hook registered after that runs at its registration.
#include <functional>

// Registers hook under className; a second registration under the same name is ignored. True
// when the hook was taken (for use in a static initializer).
bool KBRegisterDidLoad(const char* className, std::function<void()> hook);
// Runs every hook not run yet, in registration order; later calls run only newer hooks.
void KBRunDidLoadHooks();
// Whether the start-up run has happened.
bool KBDidLoadHooksHaveRun();

// A method a higher layer may replace at start-up: the owner calls it, the replacing layer
// installs its own implementation and gets the previous one back to call on to.
template <typename Signature>
class KBReplaceableMethod {
public:
    using Implementation = std::function<Signature>;
    explicit KBReplaceableMethod(Implementation original) : m_implementation(std::move(original)) {}

    // Installs implementation; answers the one it replaces.
    Implementation replaceImplementation(Implementation implementation)
    {
        std::swap(m_implementation, implementation);
        return implementation;
    }
    template <typename... Args>
    auto operator()(Args&&... args) const
    {
        return m_implementation(std::forward<Args>(args)...);
    }

private:
    Implementation m_implementation;
};

// The free-function spelling of replaceImplementation.
template <typename Signature>
typename KBReplaceableMethod<Signature>::Implementation
KBReplaceMethodImplementationWithSelector(KBReplaceableMethod<Signature>& method,
                                          typename KBReplaceableMethod<Signature>::Implementation implementation)
{
    return method.replaceImplementation(std::move(implementation));
}
