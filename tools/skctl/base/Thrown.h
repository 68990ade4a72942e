#pragma once
// A failure inside skctl's own code (an exception) ends only the command, doctor check or
// conformance clause it happened in: that line says what was thrown, and the rest runs.
#include <string>
#include <utility>

namespace skctl {

// What the exception being handled is, in words: "std::bad_alloc" for an allocation that failed,
// the text of any other std::exception, or that it is of a type skctl does not know. Only inside a
// catch block.
std::string ThrownText();

// Runs `body`; when it throws, `onThrow` is given ThrownText() instead. Nothing escapes but what
// `onThrow` itself throws.
template <class Body, class OnThrow>
void RunGuarded(Body&& body, OnThrow&& onThrow)
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        std::forward<OnThrow>(onThrow)(ThrownText());
    }
}

}  // namespace skctl
