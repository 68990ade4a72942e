#pragma once
// Swaps one entry of a module's import address table for the lifetime of the object, so a test
// can make a system call inside SKControl.dll (or any module) fail or count its calls.
#include <windows.h>

namespace sktest {

// The address of the import slot of function `function` from `dll` in `module`, or null.
void** FindImportSlot(HMODULE module, const char* dll, const char* function);

class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool active() const { return m_slot != nullptr; }
    // The function the slot held before (the real system function).
    template <class F>
    F original() const { return reinterpret_cast<F>(m_original); }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

// Writes a pointer into an import slot, lifting the page protection for the write.
void WriteImportSlot(void** slot, void* value);

}  // namespace sktest
