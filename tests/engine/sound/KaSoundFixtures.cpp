/*
 * Test helpers that synthesize sine-tone audio, encode it to Ogg Vorbis through KaEncodeVorbis,
 * write streams to files, measure how strongly a tone sounds in decoded 16-bit samples, and
 * rewrite Ogg page granule positions. KaEncodeVorbisTones feeds KaToneFrames into the encoder.
 * KaDominantTone ranks candidate tones by KaTonePower, which is the Goertzel algorithm.
 * KaClaimOggLength and KaSetOggGranule change a page's granule and then call KaSealOggPage, so the
 * page's CRC still matches and libogg accepts it.
 */
#include "tests/engine/sound/KaSoundFixtures.h"

#include <ogg/ogg.h>

#include <cmath>
#include <string>

#include "engine/base/KaStd.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaStream.h"

std::vector<float> KaToneFrames(
    unsigned int channels, unsigned int rate, unsigned long frames, const std::vector<double>& hz, float amplitude)
{
    // Samples are interleaved frame by frame, so frame i of channel c sits at i * channels + c; hz
    // must hold at least channels entries, one per channel.
    std::vector<float> samples(frames * channels);
    // Phase advance per frame per hertz: 440 Hz at 22050 Hz advances 2π·440/22050 radians each
    // frame.
    const double step = 2.0 * M_PI / rate;
    for (unsigned long i = 0; i < frames; ++i) {
        for (unsigned int c = 0; c < channels; ++c)
            samples[i * channels + c] = amplitude * static_cast<float>(std::sin(step * hz[c] * i));
    }
    return samples;
}

bool KaEncodeVorbisTones(KaStream& out, unsigned int channels, unsigned int rate, unsigned long frames,
    const std::vector<double>& hz, float amplitude, unsigned int packetsPerPage, int serial)
{
    return KaEncodeVorbis(
        out, KaToneFrames(channels, rate, frames, hz, amplitude), channels, rate, 0.4f, serial, packetsPerPage);
}

bool KaWriteStream(const KaStream& stream, const std::string& path)
{
    KaFile file;
    if (!file.open(path.c_str(), KaFileSystem::Write))
        return false;
    const unsigned long length = stream.bufferLength();
    // An empty stream still creates the file and counts as written.
    return length == 0 || file.writeData(stream.data(), length) == length;
}

double KaTonePower(const short* samples, unsigned long frames, unsigned int channels, unsigned int channel, double hz,
    unsigned int rate)
{
    // Goertzel coefficient 2·cos(ω) for the probed frequency; the loop below runs the recurrence
    // over one channel's samples scaled to [-1, 1).
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (unsigned long i = 0; i < frames; ++i) {
        const double value = samples[i * channels + channel] / 32768.0;
        const double current = value + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Dividing by the frame count lets tones be compared across windows of different lengths; zero
    // frames give 0 instead of dividing by zero.
    return frames ? power / frames : 0.0;
}

unsigned int KaDominantTone(const short* samples, unsigned long frames, unsigned int channels, unsigned int channel,
    const std::vector<double>& hz, unsigned int rate)
{
    unsigned int best = 0;
    // Starting below any real power makes the first tone win even when every power is 0; ties keep
    // the earlier index.
    double bestPower = -1.0;
    for (unsigned int i = 0; i < hz.size(); ++i) {
        const double power = KaTonePower(samples, frames, channels, channel, hz[i], rate);
        if (power > bestPower) {
            bestPower = power;
            best = i;
        }
    }
    return best;
}

void KaSealOggPage(std::string& page)
{
    // The header is 27 bytes and one lacing value per segment.
    const unsigned long header = 27 + static_cast<unsigned char>(page[26]);
    ogg_page sealed;
    sealed.header = reinterpret_cast<unsigned char*>(&page[0]);
    sealed.header_len = static_cast<long>(header);
    sealed.body = reinterpret_cast<unsigned char*>(&page[header]);
    sealed.body_len = static_cast<long>(page.size() - header);
    // The ogg_page points into the string itself, so the recomputed checksum is written into the
    // page in place.
    ogg_page_checksum_set(&sealed);
}

void KaSetOggGranule(std::string& page, long long granule)
{
    // Eight bytes, least significant first, from the header's sixth byte.
    for (int i = 0; i < 8; ++i)
        page[6 + i] = static_cast<char>((static_cast<unsigned long long>(granule) >> (8 * i)) & 0xFF);
    KaSealOggPage(page);
}

bool KaClaimOggLength(const KaStream& file, long long granule, KaStream& out)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.bufferLength()));
    KaMemcpy(buffer, file.data(), file.bufferLength());
    ogg_sync_wrote(&sync, static_cast<long>(file.bufferLength()));
    std::string before;
    std::string last;
    ogg_page page;
    // Each new page pushes the previous one into before, so after the loop last holds only the
    // final page.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        before += last;
        last.assign(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        last.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
    ogg_sync_clear(&sync);
    // Input with no whole page yields false and leaves out untouched.
    if (last.empty())
        return false;
    KaSetOggGranule(last, granule);
    out.writeData(before.data(), before.size());
    out.writeData(last.data(), last.size());
    return true;
}
