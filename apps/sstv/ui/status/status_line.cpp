#include "ui/status/status_line.hpp"

#include "app/app.hpp"

#include <optional>

namespace tessaron::app {
namespace {

shell::TextArgument rate_argument(std::uint32_t rate) {
    return shell::TextArgument{"rate", static_cast<double>(rate)};
}

std::string input_status(const App& app) {
    if (const auto& capture = app.audio_state.capture) {
        return app.localizer.text_with_args("status-audio", {rate_argument(capture->sample_rate)});
    }
    return app.localizer.text("status-no-audio");
}

std::string output_status(const App& app) {
    if (const auto& stream = app.output.output_stream) {
        return app.localizer.text_with_args("status-output-audio", {rate_argument(stream->sample_rate())});
    }
    return app.localizer.text(app.audio_state.selected_output ? "status-output-ready" : "status-no-output");
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += line.empty() ? word : " " + word;
    }
    return line;
}

void add_error(std::vector<StatusItem>& items, const std::optional<std::string>& text) {
    if (text) {
        items.push_back({*text, true});
    }
}

}  // namespace

StatusLine status_line(const App& app) {
    const rx::ReceiveSnapshot& receive = app.audio_state.snapshot;
    StatusLine line;
    if (receive.lost_samples > 0) {
        line.left.push_back({app.localizer.text_with_args(
                                 "status-dropped", {{"samples", static_cast<double>(receive.lost_samples)}}),
                             true});
    }
    if (app.audio_state.last_error) {
        add_error(line.left, error_text(*app.audio_state.last_error));
    }
    if (receive.error) {
        add_error(line.left, rx::to_string(*receive.error));
    }
    if (app.rig_error) {
        add_error(line.left, error_text(*app.rig_error));
    }
    add_error(line.left, app.last_error);
    if (app.library.message) {
        add_error(line.left, notice_text(*app.library.message, app.localizer));
    }
    add_error(line.left, app.config.error);
    if (app.history_error) {
        add_error(line.left,
                  app.localizer.text_with_args("error-history-save", {{"error", *app.history_error}}));
    }
    if (app.info_notice) {
        line.left.push_back({notice_text(*app.info_notice, app.localizer), false});
    }
    if (!receive.call_signs.empty()) {
        line.right.push_back(joined(receive.call_signs));
    }
    line.right.push_back(output_status(app));
    line.right.push_back(input_status(app));
    return line;
}

}  // namespace tessaron::app
