/*
 * Tests the settings and data file readers: the Config.ini key parser, the MIDI CC/key map writer
 * and reader, and the .tun tuning reader, plus a check that every file reader refuses pipes,
 * devices and folders. TempFile writes each case's text to a temp path and deletes it at scope
 * end. Sentinel values and prefilled arrays reveal which entries a reader touched. Tuning failures
 * are seen through the message box hook, which each test installs and then puts back, to null or
 * to the hook it saved.
 */
#include "files/SettingsFiles.h"
#include "files/PatternFile.h"
#include "files/PatternImport.h"
#include "files/WavReader.h"
#include "sequencer/WavePlayer.h"
#include "tests/engine/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kov3 {
namespace {

using namespace std::string_literals;

std::string tempPath(const std::string& name)
{
    // Prefixes the name so this suite's temp files share one prefix.
    return kov3test::tempPath("kov3_settings_", name);
}

// Removes the file when the test ends, whatever it asserted.
struct TempFile
{
    std::string path;
    // The text is written at construction, so the path is ready as soon as the object exists.
    TempFile(const std::string& name, const std::string& text) : path(tempPath(name))
    {
        kov3test::writeText(path, text);
    }
    // The destructor also runs when an ASSERT returns early from the test.
    ~TempFile() { std::remove(path.c_str()); }
};

using kov3test::readText;

// ---------------------------------------------------------------- Config.ini

constexpr int untouched = -77;

// Putting −77 in every value lets the tests tell keys the reader never wrote from keys it set to
// 0.
ConfigFileSettings sentinelSettings()
{
    ConfigFileSettings s;
    s.lockToPresetLengths = s.emulationEngine = s.programmingMode = untouched;
    return s;
}

struct ConfigCase
{
    const char* name;
    std::string text;
    int lock, engine, programming; // `untouched` = key must stay absent
};

TEST(ConfigFile, KeysValuesAndComments)
{
    // These cases expect C-style bases ("0x7" is 7, "010" is 8), ";" to start a comment, the last
    // duplicate to win, case-sensitive keys, an unparsable value to store 0, and a missing "=" to
    // still be read.
    const ConfigCase cases[] = {
        { "plain", "EmulationEngine = 4\n", untouched, 4, untouched },
        { "hex", "EmulationEngine = 0x7\n", untouched, 7, untouched },
        { "octal", "EmulationEngine = 010\n", untouched, 8, untouched },
        { "commented out", "; EmulationEngine = 4\n", untouched, untouched, untouched },
        { "comment after value", "EmulationEngine = 4 ; engine\nProgrammingMode = 1\n", untouched, 4, 1 },
        { "malformed value stores 0", "EmulationEngine = fast\n", untouched, 0, untouched },
        { "no range limit", "LockToPresetLengths = 1\r\nProgrammingMode = 3\r\nEmulationEngine = 99\r\n", 1, 99, 3 },
        { "later line wins", "EmulationEngine = 1\n\t\nEmulationEngine = 5\n", untouched, 5, untouched },
        { "case sensitive", "emulationengine = 4\nEMULATIONENGINE = 4\n", untouched, untouched, untouched },
        { "unknown keys skipped", "Colour = 3\nEmulationEngine = 6\n", untouched, 6, untouched },
        { "key without value", "EmulationEngine =", untouched, untouched, untouched },
        { "no equals sign", "EmulationEngine 3\n", untouched, 3, untouched },
        { "quoted skin", "Skin = \"Dark\"\nEmulationEngine = 5\n", untouched, 5, untouched },
        { "quoted skin with spaces", "Skin = \"Dark Room 2\"\nEmulationEngine = 5\n", untouched, 5, untouched },
        { "unclosed quote ends at line end", "Skin = \"Dark Room\nProgrammingMode = 2\n", untouched, untouched, 2 },
        { "empty", "", untouched, untouched, untouched },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFile file("Config.ini", c.text);
        ConfigFileSettings s = sentinelSettings();
        // Any openable file counts as success, even an empty one or one with no known keys.
        ASSERT_TRUE(readConfigFile(file.path.c_str(), s));
        EXPECT_EQ(s.hasLockToPresetLengths, c.lock != untouched);
        EXPECT_EQ(s.lockToPresetLengths, c.lock);
        EXPECT_EQ(s.hasEmulationEngine, c.engine != untouched);
        EXPECT_EQ(s.emulationEngine, c.engine);
        EXPECT_EQ(s.hasProgrammingMode, c.programming != untouched);
        EXPECT_EQ(s.programmingMode, c.programming);
    }
}

TEST(ConfigFile, MissingFileChangesNothing)
{
    ConfigFileSettings s = sentinelSettings();
    EXPECT_FALSE(readConfigFile(tempPath("no-such-Config.ini").c_str(), s));
    // A null path fails the same way as a missing file, and leaves every flag and value as it was.
    EXPECT_FALSE(readConfigFile(nullptr, s));
    EXPECT_FALSE(s.hasEmulationEngine || s.hasLockToPresetLengths || s.hasProgrammingMode);
    EXPECT_EQ(s.emulationEngine, untouched);
}

// ---------------------------------------------------------------- MIDI CC map

TEST(MidiMapFile, WriteIsTheDocumentedTextAndReadRestoresBothMaps)
{
    int cc[128], key[128];
    for (int i = 0; i < 128; ++i)
    {
        // A mix of −1 and real values: every third controller is unmapped, and every fifth key is
        // mapped to i % 40.
        cc[i] = (i % 3 == 0) ? -1 : (i * 7) % 125;
        key[i] = (i % 5 == 0) ? (i % 40) : -1;
    }
    const std::string path = tempPath("roundtrip.map");
    ASSERT_TRUE(writeMidiMapFile(path.c_str(), cc, key));

    const std::string text = readText(path);
    // The expected format is a size header, then 128 controller values, then 128 key values, one
    // per line: 1 + 256 = 257 newlines.
    std::string expected = "MidiMapSize = 128\n";
    for (int v : cc)
        expected += std::to_string(v) + "\n";
    for (int v : key)
        expected += std::to_string(v) + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 257);

    int cc2[128], key2[128];
    // Prefilling with 1000 + i makes the read prove it overwrote every entry.
    for (int i = 0; i < 128; ++i)
        cc2[i] = key2[i] = 1000 + i;
    ASSERT_TRUE(readMidiMapFile(path.c_str(), cc2, key2));
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ(cc2[i], cc[i]) << "controller " << i;
        EXPECT_EQ(key2[i], key[i]) << "key " << i;
    }
    std::remove(path.c_str());
}

struct MapCase
{
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> cc, key; // entries other than -1
};

TEST(MidiMapFile, ShortAndMalformedMaps)
{
    // Both maps start at −1 (an empty file clears them). The size must lie in 1..128, so 0 and 129
    // read nothing. A bad or overflowing word keeps −1 but still uses up its slot, so "x" leaves
    // cc[1] at −1 and 3 goes to cc[2]. A second size line refills from index 0 without clearing,
    // so cc becomes 9, 2.
    const MapCase cases[] = {
        { "size 2 sets two of each", "MidiMapSize = 2\n5\n6\n7\n8\n", { { 0, 5 }, { 1, 6 } }, { { 0, 7 }, { 1, 8 } } },
        { "size 0 reads nothing", "MidiMapSize = 0\n5\n6\n", {}, {} },
        { "size 129 reads nothing", "MidiMapSize = 129\n5\n6\n", {}, {} },
        { "hex size", "MidiMapSize = 0x1\n9\n10\n", { { 0, 9 } }, { { 0, 10 } } },
        { "non-integer word stays -1", "MidiMapSize = 3\n1\nx\n3\n4\n5\n6\n", { { 0, 1 }, { 2, 3 } }, { { 0, 4 }, { 1, 5 }, { 2, 6 } } },
        { "partly numeric word stays -1", "MidiMapSize = 1\n12abc\n4\n", {}, { { 0, 4 } } },
        { "overflowing number stays -1", "MidiMapSize = 1\n99999999999999999999\n7\n", {}, { { 0, 7 } } },
        { "truncated", "MidiMapSize = 4\n1\n2\n", { { 0, 1 }, { 1, 2 } }, {} },
        { "later block overwrites", "MidiMapSize = 2\n1\n2\n3\n4\nMidiMapSize = 1\n9\n8\n", { { 0, 9 }, { 1, 2 } }, { { 0, 8 }, { 1, 4 } } },
        { "comment and CRLF", "; saved map\r\nMidiMapSize = 1\r\n5\r\n6\r\n", { { 0, 5 } }, { { 0, 6 } } },
        { "no size line", "17\n18\n", {}, {} },
        { "empty file clears", "", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFile file("case.map", c.text);
        int cc[128], key[128];
        // The 42 fill shows that entries not named in a case are reset to −1.
        for (int i = 0; i < 128; ++i)
            cc[i] = key[i] = 42;
        ASSERT_TRUE(readMidiMapFile(file.path.c_str(), cc, key));
        int wantCc[128], wantKey[128];
        for (int i = 0; i < 128; ++i)
            wantCc[i] = wantKey[i] = -1;
        for (auto [i, v] : c.cc)
            wantCc[i] = v;
        for (auto [i, v] : c.key)
            wantKey[i] = v;
        for (int i = 0; i < 128; ++i)
        {
            EXPECT_EQ(cc[i], wantCc[i]) << "controller " << i;
            EXPECT_EQ(key[i], wantKey[i]) << "key " << i;
        }
    }
}

TEST(MidiMapFile, UnopenableFilesChangeNothing)
{
    int cc[128], key[128];
    for (int i = 0; i < 128; ++i)
    {
        cc[i] = i;
        key[i] = 127 - i;
    }
    EXPECT_FALSE(readMidiMapFile(tempPath("missing.map").c_str(), cc, key));
    // Writing into a missing directory fails, and neither the failed read nor the failed write
    // changes the arrays.
    EXPECT_FALSE(writeMidiMapFile("/nonexistent-dir/x.map", cc, key));
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ(cc[i], i);
        EXPECT_EQ(key[i], 127 - i);
    }
}

// ---------------------------------------------------------------- .tun

struct ObservedMessage
{
    int calls = 0;
    std::string title, message;
};
// Global because the hook is a plain function pointer with no context. observe() keeps a call
// count and the last texts.
ObservedMessage observed;

void observe(const char* title, const char* message)
{
    ++observed.calls;
    observed.title = title;
    observed.message = message;
}

// Equal temperament with note 69 at 440 Hz, used both as the start table and as the baseline for
// the expected table.
void equalTemperament(double t[128])
{
    for (int n = 0; n < 128; ++n)
        t[n] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
}

struct TunCase
{
    const char* name;
    std::string text;
    std::vector<std::pair<int, double>> changed; // all other notes keep their value
};

TEST(TuningFile, NoteLinesSetOnlyTheirNotes)
{
    // Only "note <n> = <hz>" lines with n in 0..127 and words split by spaces are used. NaN,
    // infinity, values ≤ 0 and values above 20000 are skipped. CR, LF, CRLF and NUL end a line. A
    // 143-character line is read, but a longer one is dropped whole.
    const TunCase cases[] = {
        { "single line", "note 69 = 432\n", { { 69, 432.0 } } },
        { "headers and basefreq ignored",
          "; exported\n[Exact Tuning]\nbasefreq = 8.1757989156\nnote 0 = 8.5\nnote 127 = 12000.25\n",
          { { 0, 8.5 }, { 127, 12000.25 } } },
        { "out of range notes", "note 128 = 500\nnote -1 = 500\nnote 99999999999999999999 = 5\n", {} },
        { "fewer than three words", "note 60\nnote 61 =\n", {} },
        { "first word must be exactly note", "Note 60 = 100\nnotes 60 = 100\n", {} },
        { "tabs do not separate", "note\t61 = 300\n", {} },
        { "equals without spaces", "note 60=261.5\n", { { 60, 261.5 } } },
        { "CR, CRLF and NUL end lines", "note 60 = 300\rnote 61 = 310\r\nnote 62 = 320\0note 63 = 330"s,
          { { 60, 300.0 }, { 61, 310.0 }, { 62, 320.0 }, { 63, 330.0 } } },
        { "commented line", "; note 60 = 100\n", {} },
        { "non-number skipped", "note 60 = abc\n", {} },
        { "values no voice can play skipped",
          "note 60 = nan\nnote 61 = inf\nnote 62 = 1e999\nnote 63 = 1e300\nnote 64 = 0\nnote 65 = -440\nnote 66 = 20001\n", {} },
        { "overlong line dropped, next line read", "note 60 = 300" + std::string(200, ' ') + "\nnote 62 = 400\n",
          { { 62, 400.0 } } },
        { "line of exactly 143 characters is kept", "note 64 = 500" + std::string(130, ' ') + "\n", { { 64, 500.0 } } },
        { "empty file", "", {} },
    };
    // The hook is installed so that any report during these reads is counted; readable files must
    // produce none.
    observed = {};
    setMessageBoxHook(observe);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFile file("case.tun", c.text);
        double t[128], want[128];
        equalTemperament(t);
        equalTemperament(want);
        for (auto [n, hz] : c.changed)
            want[n] = hz;
        // Success only means the file opened; many cases change no note at all.
        ASSERT_TRUE(readTuningFile(file.path.c_str(), t));
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ(t[n], want[n]) << "note " << n;
    }
    EXPECT_EQ(observed.calls, 0) << "readable files report nothing";
    setMessageBoxHook(nullptr);
}

TEST(TuningFile, UnreadableFileReportsAndKeepsTheTable)
{
    observed = {};
    setMessageBoxHook(observe);
    // The getter must return exactly the pointer that was installed.
    ASSERT_EQ(getMessageBoxHook(), &observe);
    double t[128], before[128];
    equalTemperament(t);
    // Setting 432 Hz on note 69 makes the table differ from the default, so a reset on failure
    // would show.
    t[69] = 432.0;
    std::copy(t, t + 128, before);

    EXPECT_FALSE(readTuningFile(tempPath("missing.tun").c_str(), t));
    EXPECT_EQ(observed.calls, 1);
    EXPECT_EQ(observed.title, "Quorvane Kov 3");
    EXPECT_EQ(observed.message, "Could not load .tun file");
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(t[n], before[n]);
    setMessageBoxHook(nullptr);
}


// ---------------------------------------------------------------- every reader

// A named pipe without a writer blocks open() and a device never ends: a
// Config.ini like that would hang the plug-in in its constructor. Every
// reader refuses anything but a regular file, at once.
TEST(FileReaders, PipesDevicesAndFoldersAreRefusedWithoutBlocking)
{
    const std::string fifo = tempPath("pipe.pat");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test's temp directory stands in for the folder case.
    const std::string folder = ::testing::TempDir();
    // Static so the captureless lambda can reach it and still convert to a MessageBoxHook.
    static int hookCalls = 0;
    // The previous hook is saved here and restored after the loop.
    const MessageBoxHook before = getMessageBoxHook();
    setMessageBoxHook([](const char*, const char*) { ++hookCalls; });
    for (const std::string& path : { fifo, std::string("/dev/zero"), folder })
    {
        ConfigFileSettings config = sentinelSettings();
        EXPECT_FALSE(readConfigFile(path.c_str(), config)) << path;
        EXPECT_EQ(config.emulationEngine, untouched) << path;
        int cc[midiMapSize], key[midiMapSize];
        std::fill(cc, cc + midiMapSize, 5);
        std::fill(key, key + midiMapSize, 5);
        EXPECT_FALSE(readMidiMapFile(path.c_str(), cc, key)) << path;
        EXPECT_EQ(cc[0], 5) << path;
        double table[128] = {};
        hookCalls = 0;
        EXPECT_FALSE(readTuningFile(path.c_str(), table)) << path;
        // The tuning reader must report exactly once, even for a pipe or device.
        EXPECT_EQ(hookCalls, 1) << path;
        Ver303Pattern slot;
        EXPECT_FALSE(Ver303Pattern::Load(slot, path.c_str(), nullptr)) << path;
        Ver303Pattern bank[importBankSize];
        const ImportResult imported = importPattern(slot, bank, path.c_str());
        EXPECT_NE(imported.status, ImportStatus::imported) << path;
        // A refused import must leave both the slot and the bank untouched.
        EXPECT_FALSE(imported.changedSomething()) << path;
        std::string error;
        EXPECT_EQ(readWavFile(path.c_str(), error), nullptr) << path;
        WavFileReader reader;
        EXPECT_FALSE(reader.open(path.c_str(), error)) << path;
    }
    setMessageBoxHook(before);
    // Importers choose by ending: the same pipe under the other names.
    for (const char* ending : { ".ph", ".tb", ".prm", ".seq", ".rbs" })
    {
        const std::string named = tempPath(std::string("pipe") + ending);
        std::remove(named.c_str());
        ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
        Ver303Pattern target;
        Ver303Pattern bank[importBankSize];
        // Each ending sends the path to a different importer, and every one must fail on the pipe.
        EXPECT_EQ(importPattern(target, bank, named.c_str()).status, ImportStatus::failed) << ending;
        std::remove(named.c_str());
    }
    // The companion file is found by name next to the pattern file.
    const std::string companion = tempPath("pipe.param");
    std::remove(companion.c_str());
    ASSERT_EQ(::mkfifo(companion.c_str(), 0600), 0);
    const char* names[1] = { "Cutoff" };
    float values[1] = { 0.5f };
    bool assigned[1] = { false };
    // Given the pattern path, readParamFile reaches the piped pipe.param and must return −1
    // without blocking.
    EXPECT_EQ(readParamFile(fifo.c_str(), names, 1, values, assigned), -1);
    std::remove(companion.c_str());
    std::remove(fifo.c_str());
}

}
}
