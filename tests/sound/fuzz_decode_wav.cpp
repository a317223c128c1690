// libFuzzer: any bytes handed to the WAV decoder are either played or refused, never read past.
#include <cstddef>
#include <cstdint>

#include "sound/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto samples = slot::decode_wav({data, size});
    if (samples && samples->size() > size / 2) __builtin_trap();  // never more samples than bytes allow
    return 0;
}
