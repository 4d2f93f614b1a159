/*
 * Tests MtsClient, which turns notes into frequencies either from a connected master library or
 * from its own table. That table is equal temperament until MIDI Tuning Standard sysex messages
 * retune it; the messages here are built byte by byte. Truncated, malformed or foreign messages
 * must leave the table and the scale name untouched. When the fake master library named by an
 * environment variable loads, the client registers with it and follows its tuning, note filter and
 * name. Once that master stops, the client falls back to its own parsed table. The last test
 * checks that Synth303 takes NoteOn and SlideTo frequencies from the client when useMTS is set.
 */
#include "files/MtsClient.h"
#include "engine/Synth303.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace kov3 {
namespace {

using Bytes = std::vector<unsigned char>;

// Equal temperament from A4 = 440 at note 69, for example et(81) = 880. Fractional arguments give
// cent offsets, so et(70.5) is a quarter-tone above 70.
double et(double semitone)
{
    return 440.0 * std::pow(2.0, (semitone - 69.0) / 12.0);
}

void expectNear(double got, double want, const char* what, int note)
{
    // A relative tolerance of 1e-12 is close to exact, so rounding must agree with the client's
    // own formula.
    EXPECT_NEAR(got, want, want * 1e-12) << what << " note " << note;
}

void parse(MtsClient& c, const Bytes& m)
{
    c.parseMidiSysex(m.data(), static_cast<int>(m.size()));
}

// Always writes exactly 16 bytes: names are padded with spaces and cut off past 16 characters.
void appendName(Bytes& m, const char* name)
{
    for (int i = 0; i < 16; ++i)
        m.push_back(static_cast<unsigned char>(i < static_cast<int>(std::strlen(name)) ? name[i] : ' '));
}

// Semitone and 14-bit fraction of the standard's three-byte note entry.
void appendEntry(Bytes& m, int semitone, int fraction)
{
    // Example: a fraction of 8192 gives the bytes 0x40, 0x00, which is half a semitone above the
    // semitone byte.
    m.push_back(static_cast<unsigned char>(semitone));
    m.push_back(static_cast<unsigned char>(fraction >> 7));
    m.push_back(static_cast<unsigned char>(fraction & 0x7F));
}

// Every note a semitone up, note 10 left alone (7F 7F 7F), note 69 a
// quarter-tone above 70.
Bytes bulkDump(int subId, const char* name)
{
    // 0x7E marks a non-real-time universal sysex message, 0x7F addresses all devices, and 0x08 is
    // the MIDI tuning sub-ID.
    Bytes m = { 0xF0, 0x7E, 0x7F, 0x08, static_cast<unsigned char>(subId) };
    if (subId == 0x04)
        m.push_back(0x00); // bank
    m.push_back(0x05);     // program
    appendName(m, name);
    for (int k = 0; k < 128; ++k)
    {
        // 7F 7F 7F is the standard's no-change entry, so note 10 keeps its equal-tempered pitch.
        if (k == 10)
            appendEntry(m, 0x7F, 0x3FFF);
        else
            appendEntry(m, k == 127 ? 127 : k + 1, k == 69 ? 8192 : 0);
    }
    m.push_back(0x00); // checksum, not verified
    m.push_back(0xF7);
    return m;
}

void expectEqualTemperament(MtsClient& c)
{
    for (int n = 0; n < 128; ++n)
        expectNear(c.noteToFrequency(n, 0), et(n), "equal temperament", n);
}

TEST(MtsClient, FallsBackToEqualTemperamentWithoutAUsableMaster)
{
    // No library, a missing file, and a library without any MTS entry point.
    const char* paths[] = { nullptr, "/nonexistent/libMTS.so", "libm.so.6" };
    for (const char* path : paths)
    {
        SCOPED_TRACE(path != nullptr ? path : "null");
        MtsClient c(path);
        EXPECT_FALSE(c.hasMaster());
        EXPECT_FALSE(c.shouldFilterNote(0, 0));
        EXPECT_EQ(c.scaleName(), "12-TET");
        expectEqualTemperament(c);
        EXPECT_DOUBLE_EQ(c.noteToFrequency(69, 0), 440.0);
        // Both 69 + 128 = 197 and -59 map to 69 under a 7-bit mask, so both give 440.
        EXPECT_DOUBLE_EQ(c.noteToFrequency(69 + 128, 0), 440.0) << "note masked to 0..127";
        EXPECT_DOUBLE_EQ(c.noteToFrequency(-59, 0), 440.0) << "note masked to 0..127";
    }
}

TEST(MtsClient, BulkDumpsRetuneEveryNoteAndName)
{
    struct Form
    {
        const char* what;
        int subId;
        bool framed;
    };
    const Form forms[] = { { "bulk dump with F0/F7", 0x01, true },
                           { "bulk dump, data only", 0x01, false },
                           { "key-based dump with bank", 0x04, true } };
    for (const auto& f : forms)
    {
        SCOPED_TRACE(f.what);
        MtsClient c(nullptr);
        Bytes m = bulkDump(f.subId, "Semitone Up");
        if (!f.framed)
            m = Bytes(m.begin() + 1, m.end() - 1);
        parse(c, m);
        for (int n = 0; n < 128; ++n)
        {
            double want = et(n + 1);
            if (n == 10)
                want = et(10);
            else if (n == 69)
                want = et(70.5);
            else if (n == 127)
                want = et(127);
            expectNear(c.noteToFrequency(n, 0), want, f.what, n);
        }
        EXPECT_EQ(c.scaleName(), "Semitone Up");
    }
}

TEST(MtsClient, TruncatedOrForeignMessagesChangeNothing)
{
    const Bytes dump = bulkDump(0x01, "Short");
    const Bytes single = { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 60, 61, 0, 0, 0xF7 }; // count 2, one entry
    Bytes highBit = bulkDump(0x01, "High Bit");
    // Index 200 lies in the note table: after 22 header and name bytes it is entry 59, byte 1.
    // 0x81 has the high bit that data bytes may not carry.
    highBit[200] = 0x81;
    const std::vector<std::pair<const char*, Bytes>> cases = {
        { "dump one byte short", Bytes(dump.begin(), dump.begin() + 5 + 1 + 16 + 383) },
        { "single-note count beyond the data", single },
        { "data byte with the high bit", highBit },
        { "not a tuning message (GM on)", { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } },
        { "manufacturer message", { 0xF0, 0x43, 0x10, 0x08, 0x02, 0x00, 0x01, 60, 61, 0, 0, 0xF7 } },
        { "dump request", { 0xF0, 0x7E, 0x7F, 0x08, 0x00, 0x00, 0xF7 } },
        { "scale/octave without channels", { 0xF0, 0x7E, 0x7F, 0x08, 0x08, 0, 0, 0, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 0xF7 } },
        { "header only", { 0xF0, 0x7F, 0x7F, 0x08, 0x02 } },
        { "lone F0", { 0xF0 } },
    };
    for (const auto& [what, m] : cases)
    {
        SCOPED_TRACE(what);
        // A fresh client for each case, so each must leave equal temperament and the default name
        // on its own.
        MtsClient c(nullptr);
        parse(c, m);
        expectEqualTemperament(c);
        EXPECT_EQ(c.scaleName(), "12-TET");
    }
    MtsClient c(nullptr);
    // A null pointer and a zero length must both be ignored.
    c.parseMidiSysex(nullptr, 10);
    c.parseMidiSysex(dump.data(), 0);
    expectEqualTemperament(c);
}

TEST(MtsClient, SingleNoteChangesTouchOnlyTheirNotes)
{
    MtsClient c(nullptr);
    // Real-time change of note 60 to 61 + half a semitone.
    parse(c, { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 61, 0x40, 0x00, 0xF7 });
    for (int n = 0; n < 128; ++n)
        expectNear(c.noteToFrequency(n, 0), n == 60 ? et(61.5) : et(n), "after one change", n);

    // Banked form with two entries; the 7F 7F 7F entry leaves note 60 as it is.
    parse(c, { 0xF0, 0x7E, 0x7F, 0x08, 0x07, 0x01, 0x02, 0x02, 0, 12, 0, 0, 60, 0x7F, 0x7F, 0x7F, 0xF7 });
    expectNear(c.noteToFrequency(0, 0), et(12), "banked", 0);
    expectNear(c.noteToFrequency(60, 0), et(61.5), "banked", 60);
    expectNear(c.noteToFrequency(61, 0), et(61), "banked", 61);
    EXPECT_EQ(c.scaleName(), "12-TET") << "single-note changes carry no name";
}

TEST(MtsClient, ScaleOctaveTuningsOffsetEachPitchClass)
{
    // C -64 cents, A +10 cents in the 1-byte form; C -100, A just under +100
    // cents in the 2-byte form.
    Bytes oneByte = { 0xF0, 0x7E, 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F };
    // In the 1-byte form 64 is zero cents: 0 gives -64 cents and 74 gives +10 cents.
    for (int i = 0; i < 12; ++i)
        oneByte.push_back(i == 0 ? 0 : (i == 9 ? 64 + 10 : 64));
    oneByte.push_back(0xF7);

    Bytes twoByte = { 0xF0, 0x7F, 0x7F, 0x08, 0x09, 0x00, 0x00, 0x01 }; // channel 1 only
    for (int i = 0; i < 12; ++i)
    {
        // In the 2-byte form 0x2000 is zero cents, 0 is -100 cents and 0x3FFF is 8191 * 100 / 8192
        // cents.
        const int v = i == 0 ? 0 : (i == 9 ? 0x3FFF : 0x2000);
        twoByte.push_back(static_cast<unsigned char>(v >> 7));
        twoByte.push_back(static_cast<unsigned char>(v & 0x7F));
    }
    twoByte.push_back(0xF7);

    // The dump forms carry a bank, a program and a name before the offsets.
    Bytes oneByteDump = { 0xF0, 0x7E, 0x7F, 0x08, 0x05, 0x00, 0x00 };
    appendName(oneByteDump, "Sweet A");
    // Copies the 12 offsets from the real-time form, skipping its 8 header bytes and its final F7.
    oneByteDump.insert(oneByteDump.end(), oneByte.begin() + 8, oneByte.end() - 1);
    oneByteDump.push_back(0x00);
    oneByteDump.push_back(0xF7);
    Bytes twoByteDump = { 0xF0, 0x7E, 0x7F, 0x08, 0x06, 0x00, 0x00 };
    appendName(twoByteDump, "Wide A");
    twoByteDump.insert(twoByteDump.end(), twoByte.begin() + 8, twoByte.end() - 1);
    twoByteDump.push_back(0x00);
    twoByteDump.push_back(0xF7);

    struct Case
    {
        const char* what;
        Bytes message;
        double cOffset, aOffset; // cents
        const char* name;
    };
    const Case cases[] = {
        { "1-byte", oneByte, -64.0, 10.0, "12-TET" },
        { "2-byte", twoByte, -100.0, 8191.0 * 100.0 / 8192.0, "12-TET" },
        { "1-byte dump", oneByteDump, -64.0, 10.0, "Sweet A" },
        { "2-byte dump", twoByteDump, -100.0, 8191.0 * 100.0 / 8192.0, "Wide A" },
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE(cs.what);
        MtsClient c(nullptr);
        // A scale/octave tuning replaces a previous single-note change.
        parse(c, { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 62, 70, 0, 0, 0xF7 });
        parse(c, cs.message);
        for (int n = 0; n < 128; ++n)
        {
            // Offsets follow pitch class. For example, note 69 (69 % 12 = 9) in the 2-byte cases
            // sits 99.99 cents up.
            const double cents = n % 12 == 0 ? cs.cOffset : (n % 12 == 9 ? cs.aOffset : 0.0);
            expectNear(c.noteToFrequency(n, 0), et(n + cents / 100.0), cs.what, n);
        }
        EXPECT_EQ(c.scaleName(), cs.name);
    }
}

// The fake master library is built beside the tests and named by this
// variable; without it there is nothing to load, so the test is skipped.
const char* fakeMasterPath()
{
    return std::getenv("KOV3X_FAKE_MTS");
}

struct FakeMaster
{
    // Handle and hooks into the fake library. Each hook stays null if its symbol is missing, and
    // the test asserts on that before using it.
    void* handle = nullptr;
    int (*clientCount)() = nullptr;
    void (*setMasterRunning)(bool) = nullptr;

    // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps the library's symbols out of
    // the global namespace.
    explicit FakeMaster(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        clientCount = reinterpret_cast<int (*)()>(dlsym(handle, "FakeMts_ClientCount"));
        setMasterRunning = reinterpret_cast<void (*)(bool)>(dlsym(handle, "FakeMts_SetMasterRunning"));
    }
    // Puts the master back into the running state the test may have switched off, then drops this
    // handle.
    ~FakeMaster()
    {
        if (setMasterRunning != nullptr)
            setMasterRunning(true);
        if (handle != nullptr)
            dlclose(handle);
    }
};

TEST(MtsClient, FollowsAConnectedMaster)
{
    const char* path = fakeMasterPath();
    if (path == nullptr)
        GTEST_SKIP() << "KOV3X_FAKE_MTS is not set";
    FakeMaster fake(path);
    ASSERT_NE(fake.handle, nullptr) << dlerror();
    ASSERT_NE(fake.clientCount, nullptr);
    ASSERT_NE(fake.setMasterRunning, nullptr);
    // Counts are taken relative to this value, since other clients may already be registered.
    const int before = fake.clientCount();
    {
        MtsClient c(path);
        EXPECT_EQ(fake.clientCount(), before + 1) << "registered";
        {
            // The inner scope shows that registration counts per client and that destruction
            // deregisters.
            MtsClient second(path);
            EXPECT_EQ(fake.clientCount(), before + 2);
        }
        EXPECT_EQ(fake.clientCount(), before + 1) << "deregistered";

        ASSERT_TRUE(c.hasMaster());
        EXPECT_EQ(c.scaleName(), "Fake Octave Up");
        // Channels 0 and 2 follow the master's table at twice equal temperament; channel 1 has its
        // own table at three times.
        for (int n : { 0, 60, 69, 127 })
        {
            expectNear(c.noteToFrequency(n, 0), 2.0 * et(n), "master", n);
            expectNear(c.noteToFrequency(n, 1), 3.0 * et(n), "channel 1 table", n);
            expectNear(c.noteToFrequency(n, 2), 2.0 * et(n), "channel 2 shares the master table", n);
        }
        // 69 + 128 masks to 69, which the master plays at 880.
        expectNear(c.noteToFrequency(69 + 128, 0), 880.0, "masked", 69);
        EXPECT_TRUE(c.shouldFilterNote(0, 0));
        EXPECT_FALSE(c.shouldFilterNote(1, 0));
        EXPECT_TRUE(c.shouldFilterNote(1, 1));

        // Tuning messages always go to the client's own table, which takes
        // over once the master stops.
        parse(c, { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 70, 0, 0, 0xF7 });
        expectNear(c.noteToFrequency(69, 0), 880.0, "master still wins", 69);
        // Once the master stops, every answer comes from the client: no filtering, the default
        // name, and the table the earlier message set.
        fake.setMasterRunning(false);
        EXPECT_FALSE(c.hasMaster());
        EXPECT_FALSE(c.shouldFilterNote(0, 0));
        EXPECT_EQ(c.scaleName(), "12-TET");
        expectNear(c.noteToFrequency(69, 0), et(70), "own table", 69);
        // The own table changed only note 69, so note 60 on channel 1 is plain equal temperament.
        expectNear(c.noteToFrequency(60, 1), et(60), "own table on channel 1", 60);
    }
    // Both clients are gone, so the count is back to its starting value.
    EXPECT_EQ(fake.clientCount(), before);
}

}
}

namespace kov3 {
namespace {

// The connected master's tuning is what a played note sounds at: NoteOn and
// SlideTo ask the client once useMTS is on, and the tables otherwise.
TEST(MtsClient, MasterTuningReachesNoteOn)
{
    const char* path = fakeMasterPath();
    if (path == nullptr)
        GTEST_SKIP() << "KOV3X_FAKE_MTS is not set";
    FakeMaster fake(path);
    ASSERT_NE(fake.handle, nullptr) << dlerror();
    MtsClient client(path);
    ASSERT_TRUE(client.hasMaster());

    kov3::Synth303 synth;
    synth.initialize();
    // With mtsClient set and useMTS on, note frequencies come from the client, which follows the
    // fake master.
    synth.mtsClient = &client;
    synth.useMTS = 1;
    synth.NoteOn(69, 100);
    EXPECT_NEAR(synth.targetFrequency, 880.0f, 1e-3f); // the fake master plays an octave up
    // Note 57 is 220 Hz in equal temperament, doubled by the master to 440.
    synth.SlideTo(57, 100);
    EXPECT_NEAR(synth.targetFrequency, 440.0f, 1e-3f);

    synth.NoteOff();
    // With useMTS off, the same note 69 falls back to the tables' 440, although the client is
    // still attached.
    synth.useMTS = 0;
    synth.NoteOn(69, 100);
    EXPECT_NEAR(synth.targetFrequency, 440.0f, 1e-3f);
}

}
}
