#include "base/Thrown.h"

#include <exception>
#include <new>

namespace skctl {

std::string ThrownText()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "std::bad_alloc (out of memory)";
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    } catch (...) {
        return "an exception of a type that is no std::exception";
    }
}

}  // namespace skctl
