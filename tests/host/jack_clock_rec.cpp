// Records one JACK port into a 32-bit float WAV file laid out on the JACK
// frame clock: every cycle's samples go where the cycle's frame time puts
// them, so a cycle the server skipped under load leaves silence in its
// place instead of pulling everything after it earlier. Prints how many
// xruns the server reported and how many frames it never delivered, so a
// timing check can tell a late machine from a wrong plug-in.
//   kov3-jack-rec FILE.wav SECONDS PORT
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

// State shared between main and the JACK callbacks. main sets all three before jack_activate, so
// process never runs with them unset.
jack_client_t* client = nullptr;
jack_port_t* input = nullptr;
jack_ringbuffer_t* ring = nullptr;
// Only the JACK callbacks write these, and main reads them after the client is closed. Relaxed
// order is enough because no other data depends on them.
std::atomic<int> xruns { 0 };
std::atomic<long> droppedCycles { 0 };

// Header of one record in the ring. Each cycle is stored as this header followed by frames floats,
// which tells the reader where the next record starts.
struct CycleHead
{
    jack_nframes_t start;  // frame time of the cycle's first sample
    jack_nframes_t frames;
};

// Runs on the JACK process thread and puts a cycle into the ring whole or not at all. With 256
// frames and a 32-bit jack_nframes_t the record is 8 + 1024 bytes. If that much space is not free,
// the cycle is counted in droppedCycles and lost, leaving a gap for the reader to report.
int process(jack_nframes_t frames, void*)
{
    // jack_last_frame_time gives the frame time at which this cycle began, and that places the
    // cycle's samples in the recording.
    const CycleHead head { jack_last_frame_time(client), frames };
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(input, frames));
    const size_t bytes = sizeof head + frames * sizeof(float);
    if (jack_ringbuffer_write_space(ring) < bytes)
    {
        droppedCycles.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Header and samples go in as two separate writes, so the reader can meet a header whose
    // samples are not in the ring yet.
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&head), sizeof head);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(samples), frames * sizeof(float));
    return 0;
}

int onXrun(void*)
{
    xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Writes the least significant byte first whatever the host order, as RIFF requires. put16 does
// the same for two bytes.
void put32(std::FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = { static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24) };
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = { static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8) };
    std::fwrite(b, 1, 2, f);
}

// Writes a 44-byte header for mono 32-bit IEEE float (format 3): the RIFF size is 36 plus the data
// bytes, the byte rate is rate*4 and the block align is 4. Returns false if the open, any write or
// the final close fails.
bool writeWav(const char* path, const std::vector<float>& samples, std::uint32_t rate)
{
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3);
    put16(f, 1);
    put32(f, rate);
    put32(f, rate * 4);
    put16(f, 4);
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: kov3-jack-rec FILE.wav SECONDS PORT\n");
        return 2;
    }
    // atof yields 0 for text that is not a number. The range check below rejects that, together
    // with lengths of 600 s or more.
    const double seconds = std::atof(argv[2]);
    // JackNoStartServer makes the open fail when no server is running, instead of starting one.
    client = jack_client_open("kov3x-rec", JackNoStartServer, nullptr);
    if (client == nullptr || !(seconds > 0.0 && seconds < 600.0))
    {
        std::fprintf(stderr, "kov3-jack-rec: no JACK server, or a bad length\n");
        return 2;
    }
    const jack_nframes_t rate = jack_get_sample_rate(client);
    // 4 MiB of ring holds about 21 s of one 48 kHz float channel, far more than the reader's short
    // sleeps let build up.
    ring = jack_ringbuffer_create(1u << 22);
    input = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_set_xrun_callback(client, onXrun, nullptr);
    if (input == nullptr || ring == nullptr || jack_activate(client) != 0
        || jack_connect(client, argv[3], jack_port_name(input)) != 0)
    {
        std::fprintf(stderr, "kov3-jack-rec: cannot record %s\n", argv[3]);
        return 2;
    }

    // Allocated zeroed up front: 2.5 s at 48000 Hz gives 120000 frames, and any place no cycle
    // writes stays silent.
    const auto total = static_cast<size_t>(seconds * rate);
    std::vector<float> out(total, 0.0f);
    std::vector<float> cycle;
    bool started = false;
    jack_nframes_t first = 0;
    // delivered counts frames received. reach is one past the furthest frame placed, measured from
    // the first cycle's start.
    size_t delivered = 0, reach = 0;
    std::vector<std::pair<size_t, size_t>> gaps;  // frames the server never delivered
    // Wall-clock bound: twice the length, so a stalled server cannot hang us.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(2.0 * seconds + 5.0);
    while (reach < total && std::chrono::steady_clock::now() < deadline)
    {
        CycleHead head;
        if (jack_ringbuffer_read_space(ring) < sizeof head)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Peek, not read, so the header stays in the ring until its samples have arrived too.
        jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&head), sizeof head);
        const size_t bytes = sizeof head + head.frames * sizeof(float);
        if (jack_ringbuffer_read_space(ring) < bytes)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        jack_ringbuffer_read_advance(ring, sizeof head);
        cycle.resize(head.frames);
        jack_ringbuffer_read(ring, reinterpret_cast<char*>(cycle.data()), head.frames * sizeof(float));
        if (!started)
        {
            started = true;
            first = head.start;
        }
        // The subtraction is done in jack_nframes_t so the offset survives a wrap of the frame
        // clock: first 4294967040 and start 256 give at 512.
        const size_t at = static_cast<jack_nframes_t>(head.start - first);  // wraps like the frame clock
        // A cycle that starts past reach means the frames in between never came. reach 1024 and at
        // 1536 record the gap [1024, 1536), clamped to total.
        if (at > reach && reach < total)
            gaps.emplace_back(reach, std::min(at, total));
        for (size_t i = 0; i < head.frames && at + i < total; ++i)
            out[at + i] = cycle[i];
        delivered += head.frames;
        reach = std::max(reach, at + head.frames);
    }
    jack_deactivate(client);
    jack_client_close(client);
    // The last cycle can run past total. Clamping keeps the missing count inside the recording.
    reach = std::min(reach, total);
    if (!writeWav(argv[1], out, rate))
    {
        std::fprintf(stderr, "kov3-jack-rec: cannot write %s\n", argv[1]);
        return 2;
    }
    // missing is reach minus delivered: reach 120000 with 119488 frames delivered prints 512.
    // delivered also counts frames cut off past total, so it can exceed reach, and then 0 is
    // printed.
    std::printf("xruns %d\nmissing %zu\ndropped %ld\n", xruns.load(), reach > delivered ? reach - delivered : 0,
                droppedCycles.load());
    for (const auto& [from, to] : gaps)
        std::printf("gap %.4f %.4f\n", static_cast<double>(from) / rate, static_cast<double>(to) / rate);
    return 0;
}
