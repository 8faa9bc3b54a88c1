# The window's GUI kit: Dear ImGui from libimgui-dev, whose SDL2 and OpenGL back ends ship as sources
# only. They are compiled here for OpenGL ES 3 into tessaron_imgui_backends. libimgui.a calls into
# FreeType, so imgui comes before freetype on the link line.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2 egl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

find_path(TESSARON_IMGUI_BACKEND_DIR imgui_impl_sdl.cpp
  HINTS /usr/share/doc/libimgui-dev/examples/backends
  REQUIRED NO_DEFAULT_PATH)

add_library(tessaron_imgui_backends STATIC
  ${TESSARON_IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
  ${TESSARON_IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp)
target_compile_definitions(tessaron_imgui_backends PUBLIC IMGUI_IMPL_OPENGL_ES3)
target_include_directories(tessaron_imgui_backends PUBLIC /usr/include/imgui/backends)
# Foreign code: its warnings are not ours to fix.
target_compile_options(tessaron_imgui_backends PRIVATE -w)
target_link_libraries(tessaron_imgui_backends PUBLIC
  PkgConfig::IMGUI PkgConfig::FREETYPE PkgConfig::SDL2 PkgConfig::GLES)
