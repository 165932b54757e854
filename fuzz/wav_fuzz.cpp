// Reads fuzzed bytes as a WAV file from memory: the chunk walk, then the
// loader's conversion into a voice. A private ALSA configuration with a null
// PCM lets the mixer start, so the conversion runs as it does with a device.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/support/memory_device.h"
#include "fuzz_support.h"
#include "platform/linux/sound_buffer.h"
#include "platform/linux/wav_file.h"

namespace
{

SOUND_BUFFER* fuzz_buffer()
{
    static SOUND_BUFFER* buffer = nullptr;
    if (buffer == nullptr) {
        const std::string config = fuzz_scratch_folder("wav-fuzz") + "/asound.conf";
        const char text[] = "pcm.!default {\n type null\n}\n";
        if (!fuzz_write_file(config, reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1))
            abort();
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        buffer = new SOUND_BUFFER();
        atexit([] { delete buffer; });
    }
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SOUND_BUFFER* buffer = fuzz_buffer();
    MEMORY_DEVICE device;
    device.bytes.assign(data, data + size);
    WAV_FORMAT format;
    const bool read = read_wav_header(&device, &format);
    if (read && (format.data_offset > size || format.data_length > size - format.data_offset))
        abort();   // the samples must lie inside the input
    if (!read || format.sample_rate == 0)
        return 0;
    // A low rate repeats each frame up to 44100 times: keep each run's
    // conversion small (the loader itself stops at 32-bit positions).
    const uint64_t repeat = format.sample_rate < 44100 ? 44100 / format.sample_rate : 1;
    if (static_cast<uint64_t>(format.data_length) * repeat * 4 > (64u << 20))
        return 0;
    device.seek(0, false);
    if (buffer->load_voice(&device)) {
        if (buffer->voice->length < 0 || buffer->voice->length % 4 != 0 || buffer->voice->samples == nullptr)
            abort();
        buffer->play();
        buffer->stop();
    }
    return 0;
}
