// Test support for compositions: a scratch folder holding a template, a solid stock picture and
// an assets folder with a logo, and a request for them with the station's usual texts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "sstv_template/testing/picture_files.hpp"
#include "testing/scratch_folder.hpp"
#include "worker/compose/compose_request.hpp"

namespace tessaron::app::testing {

// Three solid colours that differ from each other, so a single pixel of the frame tells which
// picture was drawn there. The first two carry an alpha of 255 for the PNG files; the received
// picture is handed over in memory and has none.
inline constexpr std::array<std::uint8_t, 4> STOCK_BLUE{0, 0, 255, 255};
inline constexpr std::array<std::uint8_t, 4> LOGO_GREEN{0, 255, 0, 255};
inline constexpr sstv::Rgb RECEIVED_PURPLE{200, 0, 200};

// Requests name the template, stock picture and logo by paths into the scene's scratch folder, so
// the scene has to live until they are composed.
class ComposeScene {
  public:
    ComposeScene() {
        // An empty template composes, so tests about the worker alone need not write one.
        write_file(template_path(), "");
        tmpl::testing::write_file(stock_path(),
                                  tmpl::testing::png_file(640, 480, [](auto, auto) { return STOCK_BLUE; }));
        tmpl::testing::write_file(assets_folder() / "logo.png",
                                  tmpl::testing::png_file(4, 4, [](auto, auto) { return LOGO_GREEN; }));
    }

    std::filesystem::path template_path() const { return m_folder.path() / "templates" / "card.kdl"; }
    std::filesystem::path stock_path() const { return m_folder.path() / "stocks" / "blue.png"; }
    std::filesystem::path assets_folder() const { return m_folder.path() / "assets"; }
    const std::filesystem::path& folder() const { return m_folder.path(); }

    // Overwrites the one template file. request() always says revision 1, so a test that composes
    // again with the same state must raise template_revision itself.
    void write_template(std::string_view text) const { write_file(template_path(), text); }

    // A request for the scene's files at revision 1, composed for Martin 1.
    ComposeRequest request(std::uint64_t generation = 1) const {
        ComposeRequest request;
        request.template_path = template_path();
        request.stock_path = stock_path();
        request.assets_folder = assets_folder();
        request.station_callsign = "JA1ABC";
        request.contact_callsign = "W1AW";
        request.report_sent = "595";
        request.report_number = "001";
        sstv::RgbPicture received = sstv::RgbPicture::black(320, 256);
        // Filled before the move below, since the request shares the picture as const.
        for (sstv::Rgb& pixel : received.pixels) {
            pixel = RECEIVED_PURPLE;
        }
        request.received_picture = std::make_shared<const sstv::RgbPicture>(std::move(received));
        request.generation = generation;
        request.template_revision = 1;
        request.stock_revision = 1;
        request.received_at = base::to_utc(1'735'754'645);
        request.transmit_mode = sstv::SstvMode::Martin1;
        return request;
    }

  private:
    ScratchFolder m_folder;
};

}  // namespace tessaron::app::testing
