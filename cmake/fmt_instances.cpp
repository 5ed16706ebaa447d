// The one compiled copy of what cmake/fmt_instances.hpp declares as instantiated elsewhere.
#include "fmt_instances.hpp"

#ifdef TOLVARIUM_FMT_INSTANCES_DECLARED
FMT_BEGIN_NAMESPACE
namespace detail {
template void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                               basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>, locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
