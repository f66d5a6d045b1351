# The credential cipher next to OpenSSL's Blowfish on the same key and blocks.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(bench_cipher "${CMAKE_CURRENT_LIST_DIR}/cipher_bench.cpp")
target_link_libraries(bench_cipher PRIVATE devoviza_core OpenSSL::Crypto benchmark::benchmark benchmark::benchmark_main)
# The low-level BF_ functions are deprecated in OpenSSL 3 but are the reference here.
target_compile_options(bench_cipher PRIVATE -Wno-deprecated-declarations)
