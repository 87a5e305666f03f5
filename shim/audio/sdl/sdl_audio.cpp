// SPDX-License-Identifier: MIT
#include "shim/audio/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <string>

#include "shim/audio/mixer.h"

namespace shim::audio {

namespace {

// Feeds SDL's default audio output from the software mixer. OpenSdlAudio tries SDL's usual driver
// first, then the dummy driver on a fresh device object, and gathers the failures of both tries in
// one message. Open starts the audio subsystem, opens the device paused and lets it run as its
// last step; from then on SDL's audio thread calls Fill, which hands the output buffer to MixInto.
class TSdlAudioDevice final : public TMixerDevice {
public:
    explicit TSdlAudioDevice(uint32_t periodFrames) : TMixerDevice(periodFrames) {}

    ~TSdlAudioDevice() override {
        // Waits for the audio thread: no mix runs once this returns.
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Starts SDL's audio (with `driver`, or SDL's choice for null) and opens the default output.
    bool Open(const char* driver, std::string* message) {
        if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
        if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (started != 0) {
            Append(message, std::string("sound output: no audio driver started: ") + SDL_GetError());
            return false;
        }
        m_started = true;
        const char* current = SDL_GetCurrentAudioDriver();
        const std::string name = current ? current : "?";

        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(kOutputChannels);
        want.samples = static_cast<Uint16>(GetPeriodFrames());
        want.callback = &TSdlAudioDevice::Fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Only the buffer size may differ from the request; SDL converts rate, format and
        // channels, so Fill can rely on the layout asked for.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (m_device == 0) {
            Append(message, "sound output: the " + name + " driver opened no device: " + SDL_GetError());
            return false;
        }
        // Done while the device is still paused, so the first mix already sees the real period.
        SetPeriodFrames(have.samples);
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

private:
    // SDL's audio thread asks for the next `bytes` bytes of output.
    static void SDLCALL Fill(void* self, Uint8* stream, int bytes) {
        const uint32_t frames = static_cast<uint32_t>(bytes) / (kOutputChannels * 2);
        static_cast<TSdlAudioDevice*>(self)->MixInto(reinterpret_cast<int16_t*>(stream), frames);
    }

    static void Append(std::string* message, const std::string& line) {
        if (!message->empty()) *message += '\n';
        *message += line;
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_started = false;
};

}  // namespace

TOpenedDevice OpenSdlAudio(uint32_t periodFrames) {
    TOpenedDevice result;
    auto device = std::make_shared<TSdlAudioDevice>(periodFrames);
    if (device->Open(nullptr, &result.message)) {
        result.device = std::move(device);
        return result;
    }
    // Assigning destroys the failed device, which shuts the subsystem it started. Open then starts
    // SDL's audio anew, and that is when the driver hint is read.
    device = std::make_shared<TSdlAudioDevice>(periodFrames);
    if (device->Open("dummy", &result.message)) {
        result.message += "\nsound output: using SDL's dummy driver, nothing is heard";
        result.device = std::move(device);
    }
    return result;
}

}  // namespace shim::audio
