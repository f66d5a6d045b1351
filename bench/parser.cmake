# The tag parser next to pugixml on the same bytes, with the parser's
# allocations counted (this binary replaces operator new).
find_package(pugixml REQUIRED)
add_executable(bench_parser "${CMAKE_CURRENT_LIST_DIR}/parser_bench.cpp")
target_link_libraries(bench_parser PRIVATE devoviza_core pugixml::pugixml benchmark::benchmark)
