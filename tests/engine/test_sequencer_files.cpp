/*
 * Tests the sequencer's text pattern files. It saves a Ver303Pattern with savePatternFile and
 * reads it back through loadPatternFile or Ver303Pattern::Load, then folds the comment meta values
 * into the header with applyHeaderMeta. It also covers the stricter checkPatternFile and the
 * companion .param files. Most tests start from markedSlot, so any step the reader leaves alone
 * keeps its 0xC000 | index word, which shows exactly which steps a load wrote. Inputs come either
 * from a fixtures directory found relative to this source or from temporary files that each test
 * removes at its end.
 */
#include "files/PatternFile.h"
#include "tests/engine/TextFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <unistd.h>

namespace kov3 {
namespace {

std::string fixture(const char* name)
{
    // The path is cut at the last "/engine/", so this relies on __FILE__ holding that directory;
    // for example ".../tests/engine/test_sequencer_files.cpp" gives
    // ".../tests/fixtures/patterns/<name>".
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/engine/")) + "/fixtures/patterns/" + name;
}

std::string tempPath(const std::string& name)
{
    return kov3test::tempPath("kov3_seq_", name);
}

void writeText(const std::string& path, const std::string& text)
{
    // ASSERT_TRUE in a void helper returns only from the helper: a failed write is recorded as a
    // fatal failure, but the calling test carries on with a missing or stale file.
    ASSERT_TRUE(kov3test::writeText(path, text));
}

using kov3test::readText;

// Every one of the 64 steps gets bits 14 and 15 plus its own index, for example step 5 holds
// 0xC005, so a later check can tell a step the reader wrote from one it skipped.
Ver303Pattern markedSlot()
{
    Ver303Pattern p;
    for (int i = 0; i < 64; ++i)
        p.steps[i] = static_cast<std::uint16_t>(0xC000 | i);
    return p;
}

TEST(PatternFile, WritesTheDocumentedText)
{
    Ver303Pattern p;
    p.setLength(2);
    p.steps[0] = StepBits::gate;
    p.steps[1] = 0;
    const std::string path = tempPath("two.pat");
    ASSERT_TRUE(savePatternFile(p, path.c_str()));
    // The expected text is a comment carrying the length, then a comment with triplet and shuffle
    // printed to six decimals with a trailing blank, then one line of six numbers per played step.
    // A step that is only a gate writes just the last number as 1.
    EXPECT_EQ(readText(path),
              "; KOV3 Meta tag: 2\n"
              "; Triplet: 0.000000 Shuffle: 0.000000 \n"
              "0 0 0 0 0 1\n"
              "0 0 0 0 0 0\n");
    std::remove(path.c_str());
}

TEST(PatternFile, SaveAndReloadRoundTrip)
{
    Ver303Pattern p;
    p.setLength(13);
    p.setShuffle(77);
    p.setTriplet(true);
    p.header |= 0x00030080u;  // reserved bits travel in the header word
    const std::uint16_t words[5] = {
        StepBits::gate | StepBits::accent | 12,
        StepBits::gate | StepBits::slide | StepBits::up | 36,
        0,
        StepBits::down | StepBits::up | StepBits::gate | 0xFE,  // pitch -2
        StepBits::gate | StepBits::slide | StepBits::accent | StepBits::down | 7,
    };
    for (int i = 0; i < 13; ++i)
        p.steps[i] = words[i % 5];
    const std::string path = tempPath("roundtrip.pat");
    ASSERT_TRUE(savePatternFile(p, path.c_str()));

    // The load target starts as markedSlot so the checks below can see which upper bits survive
    // and which steps past the length stay untouched.
    Ver303Pattern slot = markedSlot();
    Ver303PatternMetaData meta;
    ASSERT_TRUE(loadPatternFile(slot, path.c_str(), meta));
    // The header comparison on the next line is made only after applyHeaderMeta has written
    // shuffle and triplet from the meta values into the header word.
    applyHeaderMeta(slot, meta);
    EXPECT_EQ(slot.header, p.header);
    EXPECT_EQ(slot.length(), 13);
    EXPECT_EQ(slot.shuffle(), 77);
    EXPECT_TRUE(slot.triplet());
    // Steps 0 to 12 cycle through the five words, so step 7 holds words[2] = 0 and must read back
    // as 0xC000.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(slot.steps[i], (0xC000 | words[i % 5])) << "step " << i << ": bits 14-15 of the slot stay";
    for (int i = 13; i < 64; ++i)
        EXPECT_EQ(slot.steps[i], 0xC000 | i) << "beyond the length untouched";
    float v = 0.0f;
    // The shuffle value also stays in the meta table as a float, alongside its copy in the header.
    ASSERT_TRUE(meta.getValue("Shuffle:", v));
    EXPECT_EQ(v, 77.0f);
    std::remove(path.c_str());
}

TEST(PatternFile, HeaderCountEndsTheReading)
{
    Ver303Pattern slot = markedSlot();
    // Only as many step lines as the header count says are read, so step 4 keeps its marker.
    ASSERT_TRUE(Ver303Pattern::Load(slot, fixture("header-four-eight-lines.pat").c_str(), nullptr));
    EXPECT_EQ(slot.length(), 4);
    EXPECT_EQ(slot.steps[1], 0xC000 | StepBits::gate | StepBits::accent | 2);
    EXPECT_EQ(slot.steps[3], 0xC000 | StepBits::gate | 5);
    EXPECT_EQ(slot.steps[4], 0xC000 | 4);
}

TEST(PatternFile, OldNotation)
{
    Ver303Pattern slot = markedSlot();
    ASSERT_TRUE(Ver303Pattern::Load(slot, fixture("old-notation.pat").c_str(), nullptr));
    EXPECT_EQ(slot.length(), 6);
    // Old-notation steps come back without the 0xC000 marker bits, unlike numeric steps, which OR
    // the read bits into the slot.
    const std::uint16_t want[6] = {
        StepBits::gate | StepBits::accent | 0,                  // c-3 1 0 1
        StepBits::gate | 0,                                     // e#3: repeats c
        StepBits::gate | StepBits::slide | StepBits::up | 12,   // c-5
        StepBits::down | 9,                                     // a-2
        StepBits::gate | StepBits::up | 3,                      // d#4
        StepBits::gate | StepBits::accent | 3,                  // h-3: repeats d#
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(slot.steps[i], want[i]) << "step " << i << ": the whole flag byte is rewritten";
    // The first step past the six read lines still carries its marker.
    EXPECT_EQ(slot.steps[6], 0xC000 | 6);

    // A KOV2 header sets the count; CR line ends, blank lines and leading
    // blanks are tolerated.
    Ver303Pattern other = markedSlot();
    ASSERT_TRUE(Ver303Pattern::Load(other, fixture("old-notation-header-crlf.pat").c_str(), nullptr));
    EXPECT_EQ(other.length(), 3);
    EXPECT_EQ(other.steps[0], StepBits::gate | 7);
    EXPECT_EQ(other.steps[1], StepBits::gate | StepBits::slide | StepBits::accent | StepBits::up | 32);
    EXPECT_EQ(other.steps[2], StepBits::down | StepBits::accent | 11);
    // The KOV2 header count of 3 ends the reading, so step 3 keeps its marker.
    EXPECT_EQ(other.steps[3], 0xC000 | 3);
}

TEST(PatternFile, MetaPairsFromCommentLines)
{
    Ver303Pattern slot;
    Ver303PatternMetaData meta;
    // Load clears the table first, so this value must be gone afterwards; the Volume check below
    // confirms it.
    meta.setValue("Volume:", 0.5f);  // reset by the load
    ASSERT_TRUE(Ver303Pattern::Load(slot, fixture("meta-pairs.pat").c_str(), &meta));
    float v = 0.0f;
    ASSERT_TRUE(meta.getValue("Tempo:", v));
    EXPECT_EQ(v, 133.5f);
    ASSERT_TRUE(meta.getValue("Cutoff:", v));
    EXPECT_EQ(v, 0.25f) << "not overwritten by the lower-case tag";
    ASSERT_TRUE(meta.getValue("Decay:", v));
    EXPECT_EQ(v, 0.8f);
    EXPECT_FALSE(meta.getValue("Resonance:", v));
    EXPECT_FALSE(meta.getValue("Accent:", v)) << "a tag without a value";
    EXPECT_FALSE(meta.getValue("Volume:", v));
    EXPECT_EQ(slot.length(), 2);

    // Sound tags map to their host parameters.
    int cutoffIndex = -1, decayIndex = -1;
    // Finds the host parameter index of two tags by exact string comparison over
    // metaParameterTags; a tag missing from the table leaves its index at -1, which fails the
    // checks.
    for (const MetaParameterTag& t : metaParameterTags)
    {
        if (std::strcmp(t.tag, "Cutoff:") == 0)
            cutoffIndex = t.parameterIndex;
        if (std::strcmp(t.tag, "Decay:") == 0)
            decayIndex = t.parameterIndex;
    }
    EXPECT_EQ(cutoffIndex, 1);
    EXPECT_EQ(decayIndex, 4);
}

TEST(PatternFile, LongTokensAreCutAtFortyCharacters)
{
    const std::string path = tempPath("longtoken.pat");
    // 40 characters of junk followed directly by a real tag and value.
    writeText(path, "; " + std::string(40, 'x') + "Decay: 0.3 Tune: 0.7\n; KOV3 Meta tag: 1\n0 0 0 0 0 1\n");
    Ver303Pattern slot;
    Ver303PatternMetaData meta;
    // The 46-character run of 40 x's plus "Decay:" is split after forty characters, so "Decay:"
    // becomes a token of its own and the tag/value pairing is off by one from there on.
    ASSERT_TRUE(Ver303Pattern::Load(slot, path.c_str(), &meta));
    float v = 0.0f;
    // The cut token pairs with "Decay:" as its value; "0.3" then pairs with
    // "Tune:", which is therefore not a tag this time.
    EXPECT_FALSE(meta.getValue("Decay:", v));
    EXPECT_FALSE(meta.getValue("Tune:", v));
    std::remove(path.c_str());
}

TEST(PatternFile, UnopenableFileChangesNothing)
{
    Ver303Pattern slot = markedSlot();
    const Ver303Pattern before = slot;
    Ver303PatternMetaData meta;
    meta.setValue("Tempo:", 99.0f);
    // A missing path and a null path both return false; the memcmp and the meta lookup below prove
    // that neither call changed the slot or the table.
    EXPECT_FALSE(Ver303Pattern::Load(slot, "/nonexistent/dir/none.pat", &meta));
    EXPECT_FALSE(Ver303Pattern::Load(slot, nullptr, &meta));
    EXPECT_EQ(std::memcmp(&slot, &before, sizeof(slot)), 0);
    float v = 0.0f;
    EXPECT_TRUE(meta.getValue("Tempo:", v)) << "meta untouched too";
}

// The tools' stricter reading: the plug-in takes any of these, the tools
// take only what is a pattern file.
TEST(PatternFile, ToolCheckTellsPatternFilesFromOtherFiles)
{
    // A valid header and step followed by three non-text bytes, so the check has to look past the
    // first good steps to reject the file.
    const std::string binary = std::string("; KOV3 Meta tag: 1\n0 0 0 0 0 1\n") + std::string("\x01\x02\xff", 3);
    struct Case
    {
        const char* what;
        std::string text;
        bool pattern;
    } cases[] = {
        { "numeric steps", "; KOV3 Meta tag: 2\n; Triplet: 0.0 Shuffle: 0.0 \n0 0 0 0 0 1\n4 0 1 1 0 1\n", true },
        { "old notation", "c-3 1 0 1\r\nd#2 0 1 0\r\n", true },
        { "steps then a stray line", "; KOV3 Meta tag: 0\n0 0 0 0 0 1\nnot a step\n", true },
        { "empty", "", false },
        { "comments only", "; KOV3 Meta tag: 16\n; Triplet: 0 Shuffle: 0\n", false },
        { "all zero bytes", std::string(300, '\0'), false },
        { "binary after good steps", binary, false },
        { "prose the old notation would take", "# Notes\nSome words on a line\n", false },
        { "numbers of another kind", "1,2,3\n4,5,6\n", false },
    };
    // All cases reuse one temporary path, which is written, checked and removed before the next
    // case.
    for (const Case& c : cases)
    {
        const std::string path = tempPath("check.pat");
        writeText(path, c.text);
        std::string why;
        EXPECT_EQ(checkPatternFile(path.c_str(), why), c.pattern) << c.what << ": " << why;
        // A rejected file must always come with a reason.
        if (!c.pattern)
            EXPECT_FALSE(why.empty()) << c.what;
        std::remove(path.c_str());
    }
    std::string why;
    // The reason string is compared only after the /dev/zero call, which opens but is not a
    // regular file.
    EXPECT_FALSE(checkPatternFile("/nonexistent/dir/none.pat", why));
    EXPECT_FALSE(checkPatternFile("/dev/zero", why));
    EXPECT_EQ(why, "not a regular file");
}

TEST(PatternFile, MalformedFilesStaySafe)
{
    struct Case
    {
        const char* name;
        std::string text;
        int length;
        std::uint16_t step0;
    };
    // The header count is 0 while 10000 step lines follow; the expected length of 64 shows the
    // length is capped.
    std::string tenThousand = "; KOV3 Meta tag: 0\n";
    for (int i = 0; i < 10000; ++i)
        tenThousand += std::to_string(i % 37) + " 0 0 0 0 1\n";
    // One step line padded with 100000 blanks and trailing junk, followed by a second step; both
    // steps count.
    std::string longLine = "; KOV3 Meta tag: 3\n1 0 0 0 0 1" + std::string(100000, ' ') + "junk\n2 0 0 0 0 1\n";
    std::string garbage;
    // A fixed seed makes the 20000 random bytes the same on every run. Their expected length of -1
    // skips the exact length and step checks and keeps only the 1 to 64 range.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i)
        garbage += static_cast<char>(rng() & 0xFF);
    const Case cases[] = {
        { "empty", "", 1, 0xC000 },
        { "only blanks and comments", "\n\n  \t\r\n;\n; KOV3 Meta tag: \n", 1, 0xC000 },
        { "ten thousand lines", tenThousand, 64, StepBits::gate },
        { "overlong line", longLine, 2, StepBits::gate | 1 },
        { "garbage", garbage, -1, 0 },
        { "nul bytes", std::string("; KOV3 Meta tag: 5\0 9\n3 0 0 0 0 1\n", 33), 1, StepBits::gate | 3 },
        { "old notation stops at a short line", "c-3 1 0 1\nd-\n", 1, StepBits::gate | StepBits::accent },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("malformed.pat");
        writeText(path, c.text);
        Ver303Pattern slot = markedSlot();
        Ver303PatternMetaData meta;
        ASSERT_TRUE(Ver303Pattern::Load(slot, path.c_str(), &meta));
        // Whatever the input, the loaded length must stay within 1 to 64.
        EXPECT_GE(slot.length(), 1);
        EXPECT_LE(slot.length(), 64);
        if (c.length > 0)
        {
            EXPECT_EQ(slot.length(), c.length);
            // Bits 14 and 15 are masked off because numeric lines keep the slot's marker bits
            // while old notation rewrites them.
            EXPECT_EQ(slot.steps[0] & 0x3FFF, c.step0 & 0x3FFF);
        }
        std::remove(path.c_str());
    }

    Ver303Pattern slot = markedSlot();
    ASSERT_TRUE(Ver303Pattern::Load(slot, fixture("truncated.pat").c_str(), nullptr));
    EXPECT_EQ(slot.length(), 5) << "the cut last line ends the reading";
    EXPECT_EQ(slot.steps[3], 0xC000 | StepBits::gate | StepBits::down | 7);
    EXPECT_EQ(slot.steps[5], 0xC000 | 5);
}

TEST(PatternFile, HugeNumbersKeepTheirLowBits)
{
    Ver303Pattern slot = markedSlot();
    Ver303PatternMetaData meta;
    ASSERT_TRUE(Ver303Pattern::Load(slot, fixture("huge-numbers.pat").c_str(), &meta));
    EXPECT_EQ(slot.length(), 2);
    EXPECT_EQ(slot.header, 0xFFFFFF82u) << "the header word with the read length";
    // 99999999999999999999999 mod 256 = 255; -1 and 2^64+1 are odd; 2 is even.
    EXPECT_EQ(slot.steps[0], 0xC000 | StepBits::gate | StepBits::down | StepBits::up | StepBits::accent | 0xFF);
    // -129 is 0xFF7F in sixteen bits, and its low byte 0x7F is 127.
    EXPECT_EQ(slot.pitch(1), 127);  // -129 keeps its low byte

    applyHeaderMeta(slot, meta);
    EXPECT_EQ(slot.shuffle(), 0) << "a shuffle beyond the integer range counts as 0";
    EXPECT_TRUE(slot.triplet()) << "-3 is odd";
    float v = 0.0f;
    ASSERT_TRUE(meta.getValue("Cutoff:", v));
    EXPECT_TRUE(std::isinf(v));
}

TEST(PatternFile, HeaderMetaRewritesOnlyShuffleAndTriplet)
{
    struct Case { const char* shuffle; const char* triplet; int wantShuffle; bool wantTriplet; };
    // Shuffle keeps the low byte of the truncated value: 300 gives 300 & 0xFF = 44, 64.9 gives 64
    // and -1 gives 255. Triplet is set only by an odd value, so 2 clears it. With neither tag
    // present, both fields drop to 0 even though the start header holds shuffle 0x3F and the
    // triplet bit.
    const Case cases[] = {
        { "300", "1", 44, true },
        { "64.9", "0", 64, false },
        { nullptr, nullptr, 0, false },
        { "-1", "2", 255, false },
    };
    for (const Case& c : cases)
    {
        Ver303Pattern slot;
        slot.header = 0x80FF3F05u;
        Ver303PatternMetaData meta;
        if (c.shuffle)
            meta.setValue("Shuffle:", static_cast<float>(std::atof(c.shuffle)));
        if (c.triplet)
            meta.setValue("Triplet:", static_cast<float>(std::atof(c.triplet)));
        applyHeaderMeta(slot, meta);
        EXPECT_EQ(slot.shuffle(), c.wantShuffle);
        EXPECT_EQ(slot.triplet(), c.wantTriplet);
        // The mask leaves out the shuffle byte (bits 8 to 15) and bit 31, the two fields
        // applyHeaderMeta writes; everything else in 0x80FF3F05 must come through.
        EXPECT_EQ(slot.header & 0x7FFF00FFu, 0x00FF0005u) << "other header bits stay";
    }
}

TEST(PatternFile, DemoPatternsLoadAsSixteenStepAcidLines)
{
    std::string here = __FILE__;
    // The demo directory is found by cutting __FILE__ at "/tests/engine/", unlike fixture, which
    // cuts at "/engine/".
    const std::string dir = here.substr(0, here.rfind("/tests/engine/")) + "/data/patterns/";
    const char* names[] = { "acid-01.pat", "acid-02.pat", "acid-03.pat", "acid-04.pat", "acid-05.pat" };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        Ver303Pattern slot = markedSlot();
        Ver303PatternMetaData meta;
        ASSERT_TRUE(loadPatternFile(slot, (dir + name).c_str(), meta));
        applyHeaderMeta(slot, meta);
        EXPECT_EQ(slot.length(), 16);
        int accents = 0, slides = 0, rests = 0;
        for (int i = 0; i < 16; ++i)
        {
            // Marker bits 14 and 15 are masked off before the flag and pitch tests.
            const std::uint16_t w = slot.steps[i] & 0x3FFF;
            accents += (w & StepBits::accent) ? 1 : 0;
            rests += (w & StepBits::gate) ? 0 : 1;
            if (w & StepBits::slide)
            {
                ++slides;
                // The index wraps with % 16, so a slide on step 15 must lead into a gated step 0.
                EXPECT_TRUE(slot.steps[(i + 1) % 16] & StepBits::gate) << "a slide leads into a note, step " << i;
            }
            EXPECT_GE(Ver303Pattern::pitchOf(w), 0);
            EXPECT_LE(Ver303Pattern::pitchOf(w), 36);
        }
        EXPECT_GE(accents, 3);
        EXPECT_GE(slides, 2);
        EXPECT_LE(rests, 4);
    }
}

TEST(ParamFile, CompanionPathAndRoundTrip)
{
    char out[256];
    // Only the extension after the last slash is replaced, so the dot in the directory "b.c"
    // stays, and a name without an extension gets ".param" appended.
    ASSERT_TRUE(companionPath("/a/b.c/line.pat", out, sizeof(out)));
    EXPECT_STREQ(out, "/a/b.c/line.param");
    ASSERT_TRUE(companionPath("/a/b.c/noext", out, sizeof(out)));
    EXPECT_STREQ(out, "/a/b.c/noext.param");
    // "/a/line.param" needs 13 characters plus the terminator, which does not fit in 8 bytes, so
    // the call fails.
    EXPECT_FALSE(companionPath("/a/line.pat", out, 8));

    const char* names[4] = { "Tuning", "Cutoff", "Volume", "Env Mod" };
    const float values[4] = { 0.25f, 0.125f, 0.9f, 0.75f };
    const std::string pat = tempPath("sound.pat");
    ASSERT_TRUE(writeParamFile(pat.c_str(), names, values, 4));
    ASSERT_TRUE(companionPath(pat.c_str(), out, sizeof(out)));
    // The 23 characters are the quoted name (8), " = " (3), the value with eight decimals (10),
    // the newline and the opening quote of the next line.
    EXPECT_EQ(readText(out).substr(0, 23), "\"Tuning\" = 0.25000000\n\"");

    float got[4] = { -1, -1, -1, -1 };
    bool assigned[4] = {};
    // The return value counts only the names assigned: three of the four, since Volume is left
    // unset.
    EXPECT_EQ(readParamFile(pat.c_str(), names, 4, got, assigned), 3);
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[1], 0.125f);
    EXPECT_FALSE(assigned[2]) << "the volume is never restored";
    EXPECT_EQ(got[2], -1.0f);
    EXPECT_EQ(got[3], 0.75f);
    std::remove(out);
}

TEST(ParamFile, SkipsUnnamedAndUnknownLines)
{
    const std::string pat = tempPath("odd.pat");
    char path[256];
    ASSERT_TRUE(companionPath(pat.c_str(), path, sizeof(path)));
    writeText(path, "Cutoff = 0.5\n\"\" = 0.2\n\"Nope\" = 0.3\n  \"Cutoff\" = 7.5\n\"Tuning\" 0.1\n\"Tuning\"= -2\n");
    const char* names[2] = { "Tuning", "Cutoff" };
    float got[2] = { 0, 0 };
    bool assigned[2] = {};
    // With two names the reader stops after two lines, and it skips both (an unquoted name and an
    // empty one), so nothing is assigned and a second call gives the same 0.
    EXPECT_EQ(readParamFile(pat.c_str(), names, 2, got, assigned), 0) << "only the first two lines are read";
    EXPECT_EQ(readParamFile(pat.c_str(), names, 2, got, assigned), 0);

    const char* many[22] = { "Tuning", "Cutoff" };
    for (int i = 2; i < 22; ++i)
        many[i] = "";
    float all[22] = {};
    bool set[22] = {};
    // With 22 names all six lines are read. Leading blanks and a missing blank before '=' are
    // accepted, a line without '=' is skipped, and the empty quoted name matches none of the
    // twenty "" entries. That leaves 2 assignments, and the later "Tuning" line wins.
    EXPECT_EQ(readParamFile(pat.c_str(), many, 22, all, set), 2);
    EXPECT_EQ(all[1], 7.5f) << "values pass unclamped";
    EXPECT_EQ(all[0], -2.0f);
    // A missing companion file gives -1, which keeps it apart from a file that assigns nothing
    // (0).
    EXPECT_EQ(readParamFile("/nonexistent/x.pat", many, 22, all, set), -1);
    std::remove(path);
}

}
}
