#pragma once
// Small owners for Windows handles: one template, one traits struct per kind. Shared by the
// library and the project's tools; project-internal: not installed.
#include <windows.h>

#include <utility>

namespace sk {

// Owns one value of a handle kind; Traits gives the kind's empty value and how to release it.
template <class Traits>
class UniqueResource {
public:
    using value_type = typename Traits::value_type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(value_type value) noexcept : m_value(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    value_type get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::empty(); }

    // Releases the current value (if any) and takes ownership of a new one.
    void reset(value_type value = Traits::empty()) noexcept
    {
        value_type old = std::exchange(m_value, value);
        if (old != Traits::empty())
            Traits::close(old);
    }

    value_type release() noexcept { return std::exchange(m_value, Traits::empty()); }

    // Where the value is kept, for a by-reference answer that points at what the owner keeps (a
    // COM server's VT_BYREF VARIANT): the owner still releases it.
    value_type* address() noexcept { return &m_value; }

    // For out-parameters: releases the current value and hands out the slot to fill.
    value_type* put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    value_type m_value = Traits::empty();
};

struct HandleTraits {
    using value_type = HANDLE;
    static HANDLE empty() noexcept { return nullptr; }
    static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using value_type = HKEY;
    static HKEY empty() noexcept { return nullptr; }
    static void close(HKEY h) noexcept { ::RegCloseKey(h); }
};

// A handle of the calls that fail with INVALID_HANDLE_VALUE rather than null: CreateFile,
// CreateToolhelp32Snapshot, CreateFileMapping's file.
struct InvalidHandleTraits {
    using value_type = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};

struct ModuleTraits {
    using value_type = HMODULE;
    static HMODULE empty() noexcept { return nullptr; }
    static void close(HMODULE h) noexcept { ::FreeLibrary(h); }
};

struct WindowTraits {
    using value_type = HWND;
    static HWND empty() noexcept { return nullptr; }
    static void close(HWND h) noexcept { ::DestroyWindow(h); }
};

// A process or thread handle (null when empty; these calls never yield INVALID_HANDLE_VALUE).
using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHKey = UniqueResource<RegKeyTraits>;
// An open file, and a toolhelp snapshot: empty is INVALID_HANDLE_VALUE, never null.
using UniqueFile = UniqueResource<InvalidHandleTraits>;
using UniqueSnapshot = UniqueResource<InvalidHandleTraits>;
// A module loaded by LoadLibrary (one of the calls' references to it).
using UniqueModule = UniqueResource<ModuleTraits>;
// A window this thread created; destroyed on this thread, as DestroyWindow requires.
using UniqueWindow = UniqueResource<WindowTraits>;

}  // namespace sk
