// The refusal beep through SDL audio.
#include "viewer/beep.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int kFrequency = 800;
const int kDurationMs = 200;
const int kSampleRate = 44100;

// 200 ms of an 800 Hz sine, soft at both ends so it does not click.
std::vector<Sint16> tone() {
  const int count = kSampleRate * kDurationMs / 1000;
  const int ramp = kSampleRate / 200;  // 5 ms
  std::vector<Sint16> samples(count);
  for (int i = 0; i < count; ++i) {
    double envelope = 1.0;
    if (i < ramp) envelope = static_cast<double>(i) / ramp;
    if (count - i < ramp) envelope = static_cast<double>(count - i) / ramp;
    samples[i] = static_cast<Sint16>(
        8000.0 * envelope * std::sin(2.0 * M_PI * kFrequency * i / static_cast<double>(kSampleRate)));
  }
  return samples;
}

// The audio device of the run, opened at the first beep and kept: 0 when
// there is none. It is closed with SDL at the shut-down.
SDL_AudioDeviceID audio_device() {
  static bool tried = false;
  static SDL_AudioDeviceID device = 0;
  if (tried) return device;
  tried = true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  return device;
}

// Hands the tone to the device, which plays it while the loop goes on.
bool queue_tone(SDL_AudioDeviceID device) {
  static const std::vector<Sint16> samples = tone();
  const Uint32 bytes = static_cast<Uint32>(samples.size() * sizeof(Sint16));
  SDL_ClearQueuedAudio(device);
  return SDL_QueueAudio(device, samples.data(), bytes) == 0;
}

}  // namespace

void beep() {
  // One tone at a time: presses while one sounds add nothing, so a held key
  // neither stops the loop nor piles up tones to play after it.
  static bool sounded = false;
  static Uint32 started = 0;
  const Uint32 now = SDL_GetTicks();
  if (sounded && now - started < static_cast<Uint32>(kDurationMs)) return;
  sounded = true;
  started = now;
  const SDL_AudioDeviceID device = audio_device();
  if (device != 0 && queue_tone(device)) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}
