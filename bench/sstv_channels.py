"""sstv_channels: the radio channels an SSTV signal reaches a receiver through, as numpy functions.

Imported by bench/rx_channels.py. Every function takes and returns float64 audio in [-1, 1] at
the given rate; randomness comes from the numpy Generator passed in, so a case repeats exactly.

- hf_fading: the two-path Watterson model of HF sky-wave propagation (ITU-R F.1487, formerly
  CCIR 520): two equally strong paths some milliseconds apart, each fading on its own with a
  Rayleigh amplitude whose Doppler spectrum is Gaussian.
- fm_link: the audio frequency-modulating a carrier, white noise at a carrier-to-noise ratio in
  the IF bandwidth, the IF filter, a phase-difference discriminator and the receiver's
  de-emphasis, so that below its threshold the link clicks as a real one does.
- white_noise: Gaussian noise at an SNR in 3 kHz, defined as in the samples' degrade script.
- resample: band-limited (polyphase) rate change.
"""

import math

import numpy as np
from scipy import signal

NOISE_BAND_HZ = 3000.0

# The recommendation's conditions: (differential delay in ms, frequency spread in Hz). The spread
# is twice the standard deviation of each path's Gaussian Doppler spectrum.
HF_CONDITIONS = {
    "good": (0.5, 0.1),
    "moderate": (1.0, 0.5),
    "poor": (2.0, 1.0),
}

# The FM link: complex baseband simulated at this rate, the IF filter's bandwidth (in which the CNR
# is measured), the peak deviation of the pre-emphasised audio, and the pre-emphasis corners of
# land-mobile FM (6 dB per octave from 300 Hz to 3 kHz).
FM_SIMULATION_RATE = 48000
FM_IF_BANDWIDTH_HZ = 12000.0
FM_PEAK_DEVIATION_HZ = 3000.0
FM_EMPHASIS_LOW_HZ = 300.0
FM_EMPHASIS_HIGH_HZ = 3000.0
FM_AUDIO_HIGH_HZ = 3000.0
# Discriminator output level: the RMS the clean link's audio is brought to (clicks may clip).
FM_AUDIO_RMS = 0.25

# The tap gains are drawn at this rate and interpolated: far above any Doppler spread used.
TAP_RATE_HZ = 200.0


def analytic(x):
    """The analytic signal of a real signal (FFT Hilbert transform), in single precision: a long
    mode's minutes of audio at 48 kHz stay within some hundreds of megabytes."""
    return signal.hilbert(x).astype(np.complex64)


def mean_power(x):
    """Mean square over the stretch louder than 1 % of the peak (the signal's sound)."""
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    if peak == 0:
        return 0.0
    loud = np.flatnonzero(np.abs(x) > 0.01 * peak)
    return float(np.mean(x[loud[0]:loud[-1] + 1] ** 2))


def white_noise(x, rate, snr_db, rng, signal_power=None):
    """Gaussian noise of variance P_s * fs / (2 * 3000 * 10^(SNR/10)) added over the whole file."""
    power = mean_power(x) if signal_power is None else signal_power
    sigma = math.sqrt(power * rate / (2.0 * NOISE_BAND_HZ * 10.0 ** (snr_db / 10.0)))
    return x + rng.standard_normal(len(x)) * sigma


def gaussian_doppler_taps(count, rate, spread_hz, rng):
    """A complex tap gain per sample: Rayleigh fading of unit mean power whose Doppler spectrum is
    Gaussian with standard deviation spread / 2, drawn at TAP_RATE_HZ and interpolated linearly."""
    slow = int(math.ceil(count / rate * TAP_RATE_HZ)) + 16
    noise = rng.standard_normal(slow) + 1j * rng.standard_normal(slow)
    f = np.fft.fftfreq(slow, 1.0 / TAP_RATE_HZ)
    sigma = spread_hz / 2.0
    shaped = np.fft.ifft(np.fft.fft(noise) * np.exp(-f ** 2 / (4.0 * sigma ** 2)))
    shaped /= math.sqrt(float(np.mean(np.abs(shaped) ** 2)))
    t = np.arange(count) / rate * TAP_RATE_HZ
    taps = np.empty(count, dtype=np.complex64)
    taps.real = np.interp(t, np.arange(slow), shaped.real)
    taps.imag = np.interp(t, np.arange(slow), shaped.imag)
    return taps


def delayed(z, rate, delay_s):
    """z delayed by delay_s: whole samples by a shift, the fraction by a Kaiser-windowed sinc."""
    whole = int(math.floor(delay_s * rate))
    fraction = delay_s * rate - whole
    half = 32
    k = np.arange(-half + 1, half + 1)
    taps = (np.sinc(k - fraction) * np.kaiser(2 * half, 8.0)).astype(np.float32)
    out = np.zeros_like(z)
    shifted = signal.oaconvolve(z, taps, mode="full")[half - 1:half - 1 + len(z)]
    out[whole:] = shifted[:len(z) - whole]
    return out


def hf_fading(x, rate, condition, rng):
    """Two Watterson paths of equal mean power 1/2, the second delayed by the condition's delay."""
    delay_ms, spread_hz = HF_CONDITIONS[condition]
    z = analytic(x)
    first = gaussian_doppler_taps(len(z), rate, spread_hz, rng)
    second = gaussian_doppler_taps(len(z), rate, spread_hz, rng)
    faded = first * z
    del first
    faded += second * delayed(z, rate, delay_ms * 1e-3)
    return faded.real.astype(np.float64) / math.sqrt(2.0)


def emphasis_filter(rate, pre):
    """First-order shelf, +6 dB per octave between the emphasis corners (pre) or its inverse."""
    zero = 2 * math.pi * FM_EMPHASIS_LOW_HZ
    pole = 2 * math.pi * FM_EMPHASIS_HIGH_HZ
    # H(s) = (1 + s / zero) / (1 + s / pole), unity at low frequencies.
    b, a = signal.bilinear([1.0 / zero, 1.0], [1.0 / pole, 1.0], rate)
    return (b, a) if pre else (a, b)


def fm_link(x, rate, cnr_db, rng):
    """The FM link at CNR dB in the IF bandwidth: pre-emphasis, modulation, noise, IF filter,
    discriminator, de-emphasis and the audio low-pass; returns audio at `rate`."""
    sim = FM_SIMULATION_RATE
    audio = resample(x, rate, sim)
    b, a = emphasis_filter(sim, True)
    audio = signal.lfilter(b, a, audio)
    scale = FM_PEAK_DEVIATION_HZ / max(float(np.max(np.abs(audio))), 1e-12)
    audio *= scale
    received = np.exp(2j * np.pi * np.cumsum(audio) / sim).astype(np.complex64)
    del audio
    # Unit carrier power; the noise power in the IF bandwidth is 10^(-CNR/10).
    sigma = math.sqrt(10.0 ** (-cnr_db / 10.0) * sim / FM_IF_BANDWIDTH_HZ / 2.0)
    received.real += sigma * rng.standard_normal(len(received), dtype=np.float32)
    received.imag += sigma * rng.standard_normal(len(received), dtype=np.float32)
    if_taps = signal.firwin(255, FM_IF_BANDWIDTH_HZ / 2.0, fs=sim).astype(np.float32)
    received = signal.oaconvolve(received, if_taps, mode="same")
    deviation = np.angle(received[1:] * np.conj(received[:-1])) * sim / (2 * np.pi)
    deviation = np.concatenate([[0.0], deviation])
    b, a = emphasis_filter(sim, False)
    demodulated = signal.lfilter(b, a, deviation)
    audio_taps = signal.firwin(255, FM_AUDIO_HIGH_HZ, fs=sim)
    demodulated = signal.oaconvolve(demodulated, audio_taps, mode="same")
    # The emphasis pair cancels, so dividing by the deviation scale gives the input's level back.
    out = demodulated / scale * (FM_AUDIO_RMS / max(math.sqrt(mean_power(x)), 1e-12))
    return np.clip(resample(out, sim, rate), -1.0, 1.0)


def resample(x, rate_from, rate_to):
    """Band-limited rate change (polyphase, scipy's default Kaiser window)."""
    if rate_from == rate_to:
        return np.asarray(x, dtype=np.float64)
    g = math.gcd(int(rate_from), int(rate_to))
    return signal.resample_poly(x, int(rate_to) // g, int(rate_from) // g)
