# tolvarium_embed(TARGET name SYMBOL sym FILE path [COMPRESS])
# Turns one file into a generated C++ source that defines
#   extern const std::span<const unsigned char> sym;
# declared in the generated header "embedded/<sym>.hpp". COMPRESS stores it zlib-compressed.
function(tolvarium_embed)
  cmake_parse_arguments(E "COMPRESS" "TARGET;SYMBOL;FILE" "" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/generated/embedded)
  set(out_cpp ${out_dir}/${E_SYMBOL}.cpp)
  set(compress 0)
  if(E_COMPRESS)
    set(compress 1)
  endif()
  add_custom_command(
    OUTPUT ${out_cpp} ${out_dir}/${E_SYMBOL}.hpp ${out_dir}/${E_SYMBOL}.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/embed_file.py ${E_FILE} ${E_SYMBOL} ${out_dir} ${compress}
    DEPENDS ${E_FILE} ${CMAKE_SOURCE_DIR}/scripts/embed_file.py
    VERBATIM)
  # The object reads the blob through .incbin, which the compiler's depfile does not see.
  set_source_files_properties(${out_cpp} PROPERTIES OBJECT_DEPENDS ${out_dir}/${E_SYMBOL}.bin)
  target_sources(${E_TARGET} PRIVATE ${out_cpp})
endfunction()
