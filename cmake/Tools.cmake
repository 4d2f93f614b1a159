# Command-line tools that drive the real plug-in processor.
add_executable(kov3-render tools/render/kov3-render.cpp tools/render/RenderOptions.cpp)
kov3x_use_shared_code(kov3-render)
