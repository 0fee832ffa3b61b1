#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

// Something of an object built by whichever thread first needs it, drawing on the pool included:
// one thread claims the building and the others wait for it. A building that throws leaves the
// claim to the next asker, so a waiter then claims it itself rather than wait for nobody.
namespace DeferredBuild {

enum State : quint8 { Ready, Deferred, Building };

template <class Build>
void buildOnce(std::atomic<quint8>& state, Build&& build)
{
    for (;;) {
        quint8 expected = Deferred;
        if (state.compare_exchange_strong(expected, Building, std::memory_order_acquire)) {
            struct Claim {
                std::atomic<quint8>& state;
                bool built = false;
                ~Claim() { state.store(built ? Ready : Deferred, std::memory_order_release); }
            } claim{state};
            build();
            claim.built = true;
            return;
        }
        if (expected == Ready)
            return;
        std::this_thread::yield();
    }
}

} // namespace DeferredBuild
