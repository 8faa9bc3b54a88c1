#include "ui/picture/gl_raster_textures.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tessaron::app {
namespace {

GLsizei gl_size(std::size_t pixels) {
    return static_cast<GLsizei>(std::min<std::size_t>(pixels, std::numeric_limits<GLsizei>::max()));
}

// Loads `raster` into `texture` with the sampling the view wants; the kit's own binding is kept.
void load(GLuint texture, const PreviewRaster& raster) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A buffer shorter than its size claims is loaded as empty rather than read past its end.
    const bool whole = raster.pixels.size() >= raster.width * raster.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, whole ? gl_size(raster.width) : 0,
                 whole ? gl_size(raster.height) : 0, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 whole ? raster.pixels.data() : nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

}  // namespace

GlRasterTextures::~GlRasterTextures() {
    for (const unsigned texture : m_textures) {
        if (texture != 0) {
            glDeleteTextures(1, &texture);
        }
    }
}

std::optional<PreviewTexture> GlRasterTextures::create(Tab tab, const PreviewRaster& raster) {
    unsigned& kept = m_textures[std::min<std::size_t>(static_cast<std::size_t>(tab), m_textures.size() - 1)];
    if (kept != 0) {
        glDeleteTextures(1, &kept);
        kept = 0;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        return std::nullopt;
    }
    load(texture, raster);
    m_window.note_texture_pixels_changed();  // a new texture may well reuse the old one's name
    kept = texture;
    return PreviewTexture{texture};
}

void GlRasterTextures::replace(PreviewTexture texture, const PreviewRaster& raster) {
    load(static_cast<GLuint>(texture), raster);
    m_window.note_texture_pixels_changed();
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace tessaron::app
