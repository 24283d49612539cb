#include "platform/ToneFX.h"

#include <algorithm>
#include <cmath>

#include "platform/AudioDevice.h"

namespace pucklane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEdge = 0.008;  // seconds of fade in and out of each note

void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> ToneFX::wav(const std::vector<Note>& notes, float pan, float volume) {
    // Equal power: the two sides' squares sum to one.
    const double p = (std::clamp(static_cast<double>(pan), -1.0, 1.0) + 1.0) * 0.25 * kPi;
    const double left = std::cos(p) * static_cast<double>(std::clamp(volume, 0.0f, 1.0f));
    const double right = std::sin(p) * static_cast<double>(std::clamp(volume, 0.0f, 1.0f));
    std::vector<std::uint8_t> samples;
    for (const Note& n : notes) {
        const int count = static_cast<int>(std::max(0.0, n.seconds) * kRate);
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double edge =
                std::min({1.0, t / kEdge, (static_cast<double>(count - i) / kRate) / kEdge});
            const double s = std::sin(2.0 * kPi * n.hz * t) * edge * 32767.0;
            put16(samples, static_cast<int>(std::lround(s * left)));
            put16(samples, static_cast<int>(std::lround(s * right)));
        }
    }
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size());
    const auto size = static_cast<std::uint32_t>(samples.size());
    for (const char c : {'R', 'I', 'F', 'F'}) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 36 + size);
    for (const char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);  // stereo
    put32(out, kRate);
    put32(out, kRate * 4);  // bytes a second
    put16(out, 4);          // bytes a frame
    put16(out, 16);         // bits a sample
    for (const char c : {'d', 'a', 't', 'a'}) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, size);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

void ToneFX::play(AudioDevice& device, const std::vector<Note>& notes, float pan, float volume) {
    if (!device.isOpen() || notes.empty()) return;
    device.playOnce(wav(notes, pan, 1.0f), volume);
}

}  // namespace pucklane
