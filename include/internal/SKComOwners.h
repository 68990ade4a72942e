#pragma once
// Owners for COM and OLE Automation resources: a COM pointer, a BSTR, a VARIANT and a locked
// safe array. Each releases what it holds when it goes out of scope, so no path skips a release.
#include "internal/SKUniqueResource.h"

#include <objbase.h>
#include <oleauto.h>

namespace sk {

template <class Interface>
struct ComReleaseTraits {
    using value_type = Interface*;
    static Interface* empty() noexcept { return nullptr; }
    static void close(Interface* p) noexcept { p->Release(); }
};

// One reference to a COM object. A pointer that a failed call has set anyway is released too.
template <class Interface>
class ComPtr : public UniqueResource<ComReleaseTraits<Interface>> {
public:
    using UniqueResource<ComReleaseTraits<Interface>>::UniqueResource;

    Interface* operator->() const noexcept { return this->get(); }
    // Lets go of the reference and answers the count the object gives back (0 when empty): for a
    // check that the object lets go of itself when its last reference goes.
    ULONG ReleaseCounting() noexcept
    {
        Interface* p = this->release();
        return p != nullptr ? p->Release() : 0;
    }
    // For CoCreateInstance and QueryInterface, which hand the new reference out as void**.
    void** put_void() noexcept { return reinterpret_cast<void**>(this->put()); }
};

struct BstrTraits {
    using value_type = BSTR;
    static BSTR empty() noexcept { return nullptr; }
    static void close(BSTR s) noexcept { ::SysFreeString(s); }
};
using UniqueBstr = UniqueResource<BstrTraits>;

struct SafeArrayTraits {
    using value_type = SAFEARRAY*;
    static SAFEARRAY* empty() noexcept { return nullptr; }
    static void close(SAFEARRAY* a) noexcept { ::SafeArrayDestroy(a); }
};
using UniqueSafeArray = UniqueResource<SafeArrayTraits>;

// COM initialised on the calling thread for the object's life; uninitialised only after an
// initialisation that succeeded (S_FALSE too: each success is matched by one CoUninitialize).
class ComInitialization {
public:
    explicit ComInitialization(DWORD model) noexcept : m_status(::CoInitializeEx(nullptr, model)) {}
    ~ComInitialization()
    {
        if (SUCCEEDED(m_status))
            ::CoUninitialize();
    }
    ComInitialization(const ComInitialization&) = delete;
    ComInitialization& operator=(const ComInitialization&) = delete;

    HRESULT status() const noexcept { return m_status; }

private:
    HRESULT m_status;
};

// A VARIANT prepared with VariantInit and cleared with VariantClear.
class UniqueVariant {
public:
    UniqueVariant() noexcept : m_value{} { ::VariantInit(&m_value); }
    ~UniqueVariant() { ::VariantClear(&m_value); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    VARIANT* get() noexcept { return &m_value; }
    // Clears what it holds, for the VARIANT to be filled again (VT_EMPTY afterwards).
    void clear() noexcept { ::VariantClear(&m_value); }
    const VARIANT* get() const noexcept { return &m_value; }

private:
    VARIANT m_value;
};

// Holds a lock on the array that `array` owns. Unlocking comes first; an array whose unlock
// fails is let go instead of destroyed, since the system refuses to destroy a locked array.
class SafeArrayLockGuard {
public:
    explicit SafeArrayLockGuard(UniqueSafeArray& array) noexcept
        : m_array(array), m_status(::SafeArrayLock(array.get())), m_locked(SUCCEEDED(m_status))
    {
    }
    ~SafeArrayLockGuard()
    {
        if (m_locked && FAILED(::SafeArrayUnlock(m_array.get())))
            m_array.release();
    }
    SafeArrayLockGuard(const SafeArrayLockGuard&) = delete;
    SafeArrayLockGuard& operator=(const SafeArrayLockGuard&) = delete;

    explicit operator bool() const noexcept { return m_locked; }
    // What SafeArrayLock answered.
    HRESULT status() const noexcept { return m_status; }

private:
    UniqueSafeArray& m_array;
    HRESULT m_status;
    bool m_locked;
};

}  // namespace sk
