/*
 * Applies a mode or switch change together with what hangs on it: the preview, the composed frame,
 * the transmit status and the running receiver. Asking for the mode already set returns early, so
 * a preview being filled is not blanked.
 */
#include "app/mode_choice.hpp"

#include "app/app.hpp"
#include "view_model/preview_raster.hpp"
#include "view_model/test_pattern.hpp"
#include "worker/transmit/transmit_status.hpp"

namespace tessaron::app {

void set_receive_mode(App& app, sstv::SstvMode mode) {
    if (mode == app.settings.rx_mode) {
        return;
    }
    app.settings.rx_mode = mode;
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    app.rx_preview = raster_pixel_buffer(sstv::RgbPicture::black(spec.width, spec.height));
}

bool transmit_mode_locked(const App& app) {
    return transmission_under_way(app.output.transmit_status.phase);
}

void set_transmit_mode(App& app, sstv::SstvMode mode) {
    if (mode == app.settings.tx_mode || transmit_mode_locked(app)) {
        return;
    }
    app.settings.tx_mode = mode;
    app.tx_preview = raster_pixel_buffer(test_pattern(mode));
    if (app.output.transmit_status.phase == TransmitPhase::Complete) {
        app.output.transmit_status.phase = TransmitPhase::Idle;
    }
    // The old frame goes before the new one is asked for, so a picture of the previous mode cannot
    // be sent meanwhile.
    app.compose.frame.reset();
    request_compose(app);
}

void toggle_dsp_switch(App& app, DspSwitch which) {
    switch (which) {
        case DspSwitch::Afc:
            app.settings.afc = !app.settings.afc;
            return;
        case DspSwitch::Lms:
            app.settings.lms = !app.settings.lms;
            return;
        case DspSwitch::Slant:
            break;
    }
    app.settings.slant = !app.settings.slant;
    // Stored as well as pushed, so the audio state holds the new value even when no receiver runs.
    app.audio_state.receive.slant = app.settings.slant;
    if (app.audio_state.receiver) {
        app.audio_state.receiver->set_slant(app.settings.slant);
    }
}

}  // namespace tessaron::app
