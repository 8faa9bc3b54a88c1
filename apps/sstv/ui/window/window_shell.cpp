#include "ui/window/window_shell.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/saturating.hpp"
#include "process/process_signals.hpp"
#include "ui/window/draw_data_record.hpp"
#include "ui/window/font_atlas.hpp"
#include "ui/window/frame_schedule.hpp"
#include "ui/window/kit_layout.hpp"
#include "ui/window/window_style.hpp"

namespace tessaron::app {
namespace {

// The picture area's backdrop shows through wherever nothing is drawn.

std::unexpected<WindowError> sdl_failure(WindowErrorKind kind) {
    return std::unexpected(WindowError{kind, SDL_GetError(), {}});
}

struct SdlSession {
    bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    ~SdlSession() { SDL_Quit(); }
};

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using Window = std::unique_ptr<SDL_Window, WindowDeleter>;

struct GlContext {
    SDL_GLContext handle;
    ~GlContext() {
        if (handle) {
            SDL_GL_DeleteContext(handle);
        }
    }
};

// The GUI kit and its two back ends, shut down in reverse order.
struct ImGuiSession {
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // nothing of the window's layout is kept on disk
        apply_window_style();
    }
    ~ImGuiSession() {
        if (renderer) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (platform) {
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext();
    }
    bool platform = false;
    bool renderer = false;
};

// The desktop's names for the program, before SDL reads them; the user's own settings win.
void name_application(const WindowOptions& options, std::string_view window_name) {
    ::setenv("SDL_VIDEO_X11_WMCLASS", options.application_id.c_str(), 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.application_id.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, std::string(window_name).c_str());
}

// The window is for a desktop. Without one the video system would fall back to drawing off
// screen, where no one sees the window and nothing ever ends the program.
bool missing_desktop() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        return true;
    }
    return false;
}

// Only the desktop video drivers are tried, unless the user names one in SDL_VIDEODRIVER.
void request_desktop_video() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

void request_gles3() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void set_icon(SDL_Window* window, const WindowIcon& icon) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                           icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

std::optional<PointSize> monitor_size(SDL_Window* window) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds{};
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
        return std::nullopt;
    }
    return PointSize{static_cast<float>(bounds.w), static_cast<float>(bounds.h)};
}

// Waits for the first event as long as the schedule allows; false when none came.
bool wait_for_event(const FrameSchedule& schedule, SDL_Event& event) {
    const auto wait = schedule.wait_before_next_frame(FrameSchedule::Clock::now());
    if (!wait) {
        return SDL_WaitEvent(&event) == 1;
    }
    if (*wait <= FrameSchedule::Clock::duration::zero()) {
        return SDL_PollEvent(&event) == 1;
    }
    // Rounded up, so the loop does not wake a little early and spin until the repaint time.
    const double milliseconds = std::chrono::duration<double, std::milli>(*wait).count();
    return SDL_WaitEventTimeout(&event, base::saturating_ceil<int>(milliseconds)) == 1;
}

class EventLoop {
  public:
    EventLoop(SDL_Window* window, std::uint32_t wake_event, WindowContext& context)
        : m_window(window), m_wake_event(wake_event), m_context(context) {}

    void run(WindowClient& client) {
        m_schedule.note_input();  // the first frames lay the window out
        while (m_running) {
            SDL_Event event;
            for (bool got = wait_for_event(m_schedule, event); got; got = SDL_PollEvent(&event) == 1) {
                handle(event);
            }
            if (m_running && m_schedule.wait_before_next_frame(FrameSchedule::Clock::now()) ==
                                 FrameSchedule::Clock::duration::zero()) {
                draw(client);
            }
        }
    }

  private:
    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
             event.window.windowID == SDL_GetWindowID(m_window))) {
            m_running = false;
        } else if (event.type == m_wake_event) {
            m_context.wake_up().taken();
            m_schedule.note_wake_up();
        } else {
            if (event.type == SDL_WINDOWEVENT) {
                m_presented.forget();  // exposed, resized, shown: what the screen held may be gone
            }
            ImGui_ImplSDL2_ProcessEvent(&event);
            m_schedule.note_input();
        }
    }

    void draw(WindowClient& client) {
        m_schedule.frame_started();
        m_context.set_monitor_size(monitor_size(m_window));
        if (m_atlas.update(m_context) && m_textures_made) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            m_presented.forget();
        }
        ImGui_ImplOpenGL3_NewFrame();  // makes the device objects and the font texture the first time
        m_textures_made = true;
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        client.update(m_context);
        const bool glyphs_missing = m_atlas.end_frame();
        ImGui::Render();
        if (m_context.take_texture_pixels_changed()) {
            m_presented.forget();
        }
        if (glyphs_missing) {
            // Drawn with replacement marks for characters the atlas now takes in: not shown, but
            // drawn again at once.
            m_schedule.note_wake_up();
        } else {
            present();
        }

        apply(m_context.take_commands());
        if (const auto delay = m_context.take_repaint_request()) {
            m_schedule.request_repaint_after(FrameSchedule::Clock::now(), *delay);
        }
        // A dialog opened by a worker's news, with no input to draw more frames, would stay unseen.
        if (popup_awaits_next_frame()) {
            m_schedule.note_wake_up();
        }
    }

    // Puts the frame on the screen unless it would draw what is there already.
    void present() {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        if (m_presented.unchanged(*ImGui::GetDrawData(), width, height)) {
            return;
        }
        glViewport(0, 0, width, height);
        glClearColor(WINDOW_CLEAR.x, WINDOW_CLEAR.y, WINDOW_CLEAR.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(m_window);
    }

    void apply(const WindowCommands& commands) {
        if (commands.inner_size) {
            SDL_SetWindowSize(m_window, base::saturating_round<int>(commands.inner_size->width),
                              base::saturating_round<int>(commands.inner_size->height));
        }
        if (commands.title) {
            SDL_SetWindowTitle(m_window, commands.title->c_str());
        }
        if (commands.close) {
            m_running = false;
        }
    }

    SDL_Window* m_window;
    std::uint32_t m_wake_event;
    WindowContext& m_context;
    FrameSchedule m_schedule;
    FontAtlas m_atlas;
    DrawDataRecord m_presented;
    bool m_textures_made = false;
    bool m_running = true;
};

}  // namespace

std::expected<void, WindowError> run_window(std::string_view window_name, const WindowOptions& options,
                                            CreateWindowClient create_client) {
    name_application(options, window_name);
    if (missing_desktop()) {
        return std::unexpected(WindowError{WindowErrorKind::NoDisplay, {}, {}});
    }
    request_desktop_video();
    // The quit signals are the program's own: they close the window like the close button.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SdlSession sdl;
    if (!sdl.started) {
        return sdl_failure(WindowErrorKind::VideoSystem);
    }
    auto quit_signals = QuitSignalWatcher::start([](int) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    if (!quit_signals) {
        return std::unexpected(WindowError{WindowErrorKind::QuitSignals, {}, quit_signals.error()});
    }
    request_gles3();
    const std::string title(window_name);
    Window window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   base::saturating_round<int>(options.inner_size.width),
                                   base::saturating_round<int>(options.inner_size.height),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) {
        return sdl_failure(WindowErrorKind::Window);
    }
    if (options.icon) {
        set_icon(window.get(), *options.icon);
    }
    GlContext gl{SDL_GL_CreateContext(window.get())};
    if (!gl.handle) {
        return sdl_failure(WindowErrorKind::GlContext);
    }
    SDL_GL_MakeCurrent(window.get(), gl.handle);
    SDL_GL_SetSwapInterval(1);

    const std::uint32_t wake_event = SDL_RegisterEvents(1);
    if (wake_event == static_cast<std::uint32_t>(-1)) {
        return sdl_failure(WindowErrorKind::WakeUpEvent);
    }
    ImGuiSession imgui;
    imgui.platform = ImGui_ImplSDL2_InitForOpenGL(window.get(), gl.handle);
    imgui.renderer = imgui.platform && ImGui_ImplOpenGL3_Init("#version 300 es");
    if (!imgui.renderer) {
        return std::unexpected(WindowError{WindowErrorKind::GuiKit, {}, {}});
    }

    WindowContext context{WakeUp(wake_event)};
    EventLoop loop(window.get(), wake_event, context);
    {
        std::unique_ptr<WindowClient> client = create_client(context);
        loop.run(*client);
    }  // the client (and every worker it owns) goes while the window still stands
    context.wake_up().close();
    return {};
}

}  // namespace tessaron::app
