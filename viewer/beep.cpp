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

bool play_tone() {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return false;
  static const std::vector<Sint16> samples = tone();
  const Uint32 bytes = static_cast<Uint32>(samples.size() * sizeof(Sint16));
  if (SDL_QueueAudio(device, samples.data(), bytes) != 0) {
    SDL_CloseAudioDevice(device);
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  // Until the device has taken every sample, then the tone's own length at
  // most once more for what is still in its buffer.
  const Uint32 start = SDL_GetTicks();
  while (SDL_GetQueuedAudioSize(device) > 0 && SDL_GetTicks() - start < 2 * kDurationMs)
    SDL_Delay(5);
  const Uint32 played = SDL_GetTicks() - start;
  if (played < static_cast<Uint32>(kDurationMs)) SDL_Delay(kDurationMs - played);
  SDL_CloseAudioDevice(device);
  return true;
}

}  // namespace

void beep() {
  if (play_tone()) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
  SDL_Delay(kDurationMs);
}
