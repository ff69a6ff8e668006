# The fuzz build's compiler settings (clang, SYS_FUZZ=ON).

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# qpdf 11.3's JSON.hh defines JSON_array's virtual destructor inside class
# JSON, where JSON is still incomplete; clang 14 in C++20 instantiates the
# constexpr destructor of std::vector<JSON> there and refuses it. A copy with
# that one destructor defined after the class (the same inline definition)
# is put before the system header for this build only.
find_path(SYS_QPDF_INCLUDE qpdf/JSON.hh)
if(SYS_QPDF_INCLUDE)
  file(READ ${SYS_QPDF_INCLUDE}/qpdf/JSON.hh _json)
  set(_in "        virtual ~JSON_array() = default;")
  string(FIND "${_json}" "${_in}" _at)
  if(NOT _at EQUAL -1)
    string(REPLACE "${_in}" "        virtual ~JSON_array();" _json "${_json}")
    string(FIND "${_json}" "#endif" _end REVERSE)
    string(SUBSTRING "${_json}" 0 ${_end} _head)
    string(SUBSTRING "${_json}" ${_end} -1 _tail)
    file(WRITE ${CMAKE_BINARY_DIR}/clang-compat/qpdf/JSON.hh
         "${_head}inline JSON::JSON_array::~JSON_array() = default;\n\n${_tail}")
    include_directories(BEFORE SYSTEM ${CMAKE_BINARY_DIR}/clang-compat)
  endif()
endif()
