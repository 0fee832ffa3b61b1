/*
 * Turns a broken check into one line of file, line number and text, and gives it to the installed
 * handler; without one, or should it return, the line goes to stderr and the process aborts.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace FuzzCheckDetail {

FuzzFailureHandler g_handler = nullptr;

} // namespace FuzzCheckDetail

void setFuzzFailureHandler(FuzzFailureHandler handler)
{
    FuzzCheckDetail::g_handler = handler;
}

void fuzzCheckFailed(const char* what, const char* file, int line)
{
    const std::string message = std::string(file) + ":" + std::to_string(line) + ": " + what;
    if (FuzzCheckDetail::g_handler)
        FuzzCheckDetail::g_handler(message.c_str());
    std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
    std::abort();
}
