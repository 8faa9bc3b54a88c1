/* Test fixture: an ALSA capture PCM of type "tessaron_clock" with a clock and nothing behind it.
 * It captures silence at its rate on the monotonic clock and overruns as a sound card does when its
 * reader falls a whole buffer behind, so that the ALSA stream's overrun recovery runs without
 * hardware. libasound loads it as an external plugin named in a test's ALSA configuration. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int timer; /* readable once per period while running: the PCM's poll descriptor */
    struct timespec started;
} clocked_capture;

static uint64_t frames_captured(const clocked_capture* pcm) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t elapsed_ns =
        (int64_t)(now.tv_sec - pcm->started.tv_sec) * 1000000000 + (now.tv_nsec - pcm->started.tv_nsec);
    return (uint64_t)elapsed_ns * pcm->io.rate / 1000000000u;
}

static int set_timer(clocked_capture* pcm, long period_ns) {
    struct itimerspec every = {{0, 0}, {0, 0}};
    every.it_interval.tv_sec = period_ns / 1000000000;
    every.it_interval.tv_nsec = period_ns % 1000000000;
    every.it_value = every.it_interval;
    return timerfd_settime(pcm->timer, 0, &every, NULL) < 0 ? -errno : 0;
}

static int clocked_start(snd_pcm_ioplug_t* io) {
    clocked_capture* pcm = io->private_data;
    clock_gettime(CLOCK_MONOTONIC, &pcm->started);
    const long period_ns = (long)((uint64_t)io->period_size * 1000000000u / io->rate);
    return set_timer(pcm, period_ns > 0 ? period_ns : 1);
}

static int clocked_stop(snd_pcm_ioplug_t* io) {
    return set_timer(io->private_data, 0);
}

/* The frames captured so far, as a position in the buffer; an overrun once the reader is more than
 * a buffer behind. */
static snd_pcm_sframes_t clocked_pointer(snd_pcm_ioplug_t* io) {
    if (io->state != SND_PCM_STATE_RUNNING) {
        return 0;
    }
    const uint64_t captured = frames_captured(io->private_data);
    if (captured - io->appl_ptr > io->buffer_size) {
        return -EPIPE;
    }
    return (snd_pcm_sframes_t)(captured % io->buffer_size);
}

static snd_pcm_sframes_t clocked_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                          snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return (snd_pcm_sframes_t)size;
}

static int clocked_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int count,
                                unsigned short* revents) {
    clocked_capture* pcm = io->private_data;
    uint64_t expirations = 0;
    (void)fds;
    (void)count;
    *revents = read(pcm->timer, &expirations, sizeof expirations) > 0 ? POLLIN : 0;
    return 0;
}

static int clocked_close(snd_pcm_ioplug_t* io) {
    clocked_capture* pcm = io->private_data;
    close(pcm->timer);
    free(pcm);
    return 0;
}

static const snd_pcm_ioplug_callback_t CALLBACKS = {
    .start = clocked_start,
    .stop = clocked_stop,
    .pointer = clocked_pointer,
    .transfer = clocked_transfer,
    .close = clocked_close,
    .poll_revents = clocked_poll_revents,
};

static int set_constraints(snd_pcm_ioplug_t* io) {
    static const unsigned int ACCESS[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int FORMATS[] = {SND_PCM_FORMAT_S16};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, ACCESS);
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, FORMATS);
    }
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    }
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 48000, 48000);
    }
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 16);
    }
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    }
    return error;
}

SND_PCM_PLUGIN_DEFINE_FUNC(tessaron_clock) {
    snd_config_iterator_t entry;
    snd_config_iterator_t next;
    (void)root;
    snd_config_for_each(entry, next, conf) {
        const char* id = NULL;
        if (snd_config_get_id(snd_config_iterator_entry(entry), &id) < 0) {
            continue;
        }
        if (strcmp(id, "comment") != 0 && strcmp(id, "type") != 0 && strcmp(id, "hint") != 0) {
            return -EINVAL;
        }
    }
    if (stream != SND_PCM_STREAM_CAPTURE) {
        return -EINVAL;
    }
    clocked_capture* pcm = calloc(1, sizeof *pcm);
    if (pcm == NULL) {
        return -ENOMEM;
    }
    pcm->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (pcm->timer < 0) {
        free(pcm);
        return -errno;
    }
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "Tessaron clocked capture";
    pcm->io.callback = &CALLBACKS;
    pcm->io.private_data = pcm;
    pcm->io.poll_fd = pcm->timer;
    pcm->io.poll_events = POLLIN;
    int error = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (error < 0) {
        close(pcm->timer);
        free(pcm);
        return error;
    }
    error = set_constraints(&pcm->io);
    if (error < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return error;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

/* The macro brings its own semicolon. */
SND_PCM_PLUGIN_SYMBOL(tessaron_clock)
