#pragma once
// fmt's type-erased formatting core, detail::vformat_to<char>, is what every log line with
// arguments and every format into a buffer goes through. Left to fmt's header, every such file
// compiled its own copy, with the writer of every argument type (floating point included), only
// for the linker to keep one: about a third of such a file's compile time. Declared here as
// instantiated elsewhere, it is compiled once, in fmt_instances.cpp: the same code, once.
// The build hands this header to every C++ file ahead of its own text (cmake/build_speed.cmake).
// (The shared fmt library holds a copy too, but under a name only the compiler that built it
// spells the same way, so the program keeps its own.)
#include <fmt/format.h>

#if !defined(FMT_HEADER_ONLY) && FMT_VERSION >= 90000 && FMT_VERSION < 100000
#define TOLVARIUM_FMT_INSTANCES_DECLARED 1
FMT_BEGIN_NAMESPACE
namespace detail {
extern template void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                      basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>, locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
