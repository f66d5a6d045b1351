add_executable(bench_netcore "${CMAKE_CURRENT_LIST_DIR}/netcore_bench.cpp")
target_link_libraries(bench_netcore PRIVATE devoviza_core benchmark::benchmark benchmark::benchmark_main)
