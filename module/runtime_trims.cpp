// Linked into the module DLL only: stand-ins for pieces of the static C++
// runtime that would otherwise bring in far more than the module uses
// (scripts/dll-size.sh lists the largest contributors to the stripped DLL).
//
// - The runtime's default terminate handler prints the exception's demangled
//   type name, which links in the demangler and a printf family.
//   Nothing escapes the module's exports, so terminate is never reached here;
//   when it is, the process ends the same way, without the message.
// - The runtime's throw helpers for the standard library's logic errors carry
//   the message texts of std::length_error and its kin, and with them the old
//   reference-counted std::string and std::random_device. The
//   module never catches those types by name (only std::bad_alloc, and
//   everything else by `catch (...)`), so an exception of another type takes
//   exactly the same paths.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

struct LibraryLogicError final : std::exception {
    const char* what() const noexcept override { return "library logic error"; }
};

}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char*) { throw LibraryLogicError(); }
void __throw_logic_error(const char*) { throw LibraryLogicError(); }
void __throw_out_of_range_fmt(const char*, ...) { throw LibraryLogicError(); }
}  // namespace std
