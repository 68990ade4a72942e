#pragma once
// Hands one import of one module (SKControl.dll, or the test program itself) to a handler for the
// lifetime of the hook, so a test can make a system call fail, fake its answer or count it. The
// hook is typed from the function's own declaration, which carries its calling convention
// (WINAPI and __cdecl differ in the 32-bit build):
//
//     ImportHook<decltype(&Sleep)> sleep(module, "kernel32.dll", "Sleep", [&](DWORD ms) { ... });
//
// The handler reaches the function the slot held before through original(). Hooks on one slot
// stack (each calls the one below through original()) and must go in the reverse order.
#include <windows.h>

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

namespace sktest {

namespace detail {

// The address of the import slot of `function` (by name) from `dll` in `module`, or null.
void** FindImportSlot(HMODULE module, const char* dll, const char* function);
// Writes a pointer into an import slot, lifting the page protection for the write.
void WriteImportSlot(void** slot, void* value);

// Live hooks of one function type at a time: stacked hooks, and functions of one type such as
// SafeArrayLock and SafeArrayUnlock, each take one.
constexpr std::size_t HOOKS_PER_TYPE = 8;

// The plain functions that stand in the slots: entry i calls the handler of hook i of its type.
template <class Fn>
struct Trampolines;

template <class R, class... A>
struct Trampolines<R(WINAPI*)(A...)> {
    using Fn = R(WINAPI*)(A...);
    using Handler = std::function<R(A...)>;
    static inline Handler* handlers[HOOKS_PER_TYPE] = {};
    template <std::size_t I>
    static R WINAPI Entry(A... args) { return (*handlers[I])(args...); }
    template <std::size_t... I>
    static constexpr std::array<Fn, HOOKS_PER_TYPE> Table(std::index_sequence<I...>) { return {&Entry<I>...}; }
    static constexpr std::array<Fn, HOOKS_PER_TYPE> entries = Table(std::make_index_sequence<HOOKS_PER_TYPE>());
};

#ifndef _WIN64
// In the 32-bit build the C runtime's functions (malloc, free...) are __cdecl, a type of its own.
template <class R, class... A>
struct Trampolines<R(__cdecl*)(A...)> {
    using Fn = R(__cdecl*)(A...);
    using Handler = std::function<R(A...)>;
    static inline Handler* handlers[HOOKS_PER_TYPE] = {};
    template <std::size_t I>
    static R __cdecl Entry(A... args) { return (*handlers[I])(args...); }
    template <std::size_t... I>
    static constexpr std::array<Fn, HOOKS_PER_TYPE> Table(std::index_sequence<I...>) { return {&Entry<I>...}; }
    static constexpr std::array<Fn, HOOKS_PER_TYPE> entries = Table(std::make_index_sequence<HOOKS_PER_TYPE>());
};
#endif

}  // namespace detail

template <class Fn>
class ImportHook {
    using Slots = detail::Trampolines<Fn>;

public:
    using Handler = typename Slots::Handler;

    // Hooks `function` from `dll` in `module`; check active() (a missing import is reported by
    // the test, not thrown).
    ImportHook(HMODULE module, const char* dll, const char* function, Handler handler)
        : m_handler(std::move(handler))
    {
        void** slot = detail::FindImportSlot(module, dll, function);
        if (!slot)
            return;
        for (std::size_t i = 0; i < detail::HOOKS_PER_TYPE; ++i) {
            if (Slots::handlers[i] != nullptr)
                continue;
            Slots::handlers[i] = &m_handler;
            m_index = i;
            // Known before the slot points at a handler that may call it.
            m_original = reinterpret_cast<Fn>(*slot);
            m_slot = slot;
            detail::WriteImportSlot(m_slot, reinterpret_cast<void*>(Slots::entries[i]));
            return;
        }
    }
    ~ImportHook()
    {
        if (!m_slot)
            return;
        detail::WriteImportSlot(m_slot, reinterpret_cast<void*>(m_original));
        Slots::handlers[m_index] = nullptr;
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool active() const { return m_slot != nullptr; }
    // What the slot held before: the system's function, or the hook below this one.
    Fn original() const { return m_original; }

private:
    Handler m_handler;
    std::size_t m_index = 0;
    void** m_slot = nullptr;
    Fn m_original = nullptr;
};

}  // namespace sktest
