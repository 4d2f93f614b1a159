# Command-line tools that drive the real plug-in processor.
add_executable(kov3-render tools/render/kov3-render.cpp tools/render/RenderOptions.cpp tools/render/WavStreamWriter.cpp)
kov3x_use_shared_code(kov3-render)

# The renderer run as a user would: formats, failed writes, bad input.
if(KOV3X_BUILD_TESTS)
  add_test(NAME render_tool COMMAND sh ${CMAKE_SOURCE_DIR}/tests/tools/check_kov3_render.sh
      $<TARGET_FILE:kov3-render> ${CMAKE_SOURCE_DIR})
endif()

# The whole processor per host block (Google Benchmark; not part of the tests).
if(KOV3X_BUILD_BENCH AND benchmark_FOUND)
  add_executable(kov3_processor_bench bench/processor_block.cpp bench/processor_line.cpp)
  kov3x_use_shared_code(kov3_processor_bench)
  target_link_libraries(kov3_processor_bench PRIVATE benchmark::benchmark benchmark::benchmark_main)
endif()

# Draws the default skin into data/skin (run: gen_skin data/skin).
add_executable(gen_skin tools/skin/gen_skin.cpp)
kov3x_use_shared_code(gen_skin)
add_test(NAME skin_generator COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/check_skin_generator.sh
    $<TARGET_FILE:gen_skin> ${CMAKE_SOURCE_DIR})
