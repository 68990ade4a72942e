#pragma once
// The library of a session, loaded on first need, and its account of its most recent failure.
#include "Answer.h"
#include "Json.h"

#include "SKControlLoader.h"

#include <memory>
#include <string>

namespace skctl {

// Why the library's most recent call failed, as far as it says.
struct Failure {
    bool known = false;  // false: the library gave no cause (an older one)
    skcontrol::LastFailure last;
};

class SessionLibrary {
public:
    explicit SessionLibrary(std::string path) : m_path(std::move(path)) {}

    // The library at the path (UTF-8), loaded on first need. False with the reason when it does
    // not load.
    bool Load(std::string& error);
    // Marks `a` failed (no library) when the library does not load.
    bool Need(Answer& a);
    bool loaded() const { return m_lib != nullptr; }
    // The library's exports and its module, once Load has succeeded.
    const skcontrol::Exports& exports() const { return *m_lib; }
    HMODULE module() const { return m_library->module(); }
    // The client's file beside the library, that the library launches.
    std::wstring ClientProgram() const;
    // Why the library's most recent call failed, once Load has succeeded.
    Failure LastFailure() const;

private:
    std::string m_path;
    std::unique_ptr<skcontrol::Library> m_library;
    const skcontrol::Exports* m_lib = nullptr;
};

// Marks `a` failed with the library's cause; `fallback` says it when the library gives none.
void FailWith(Answer& a, const Failure& why, const std::string& fallback);
// The cause as skctl shows it: "CLIENT_LAUNCH: cannot launch ...".
std::string CauseText(const Failure& why);
JsonObject CauseFields(const Failure& why);

}  // namespace skctl
