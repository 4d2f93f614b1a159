/*
 * Checks the pattern importers declared in PatternImport.h: the path-based dispatcher
 * importPattern, and the readers for .ph and .tb banks, .prm and .seq single patterns, and .rbs
 * songs. Bank readers run through importBank, which first fills the bank with marked values so
 * that expectUntouchedExcept can show only the slots the ImportResult reports (firstSlot,
 * slotCount) changed. Single-pattern readers write into markedTarget, and comparing with a fresh
 * markedTarget through same() shows whether anything was written. Fixture files come from the
 * source tree through ownFixture, or from an outside folder that foreignDir finds through an
 * environment variable, with REQUIRE_FOREIGN skipping the test when it is absent. seqImage and
 * rbsSong build small byte images in code, so edge cases need no files.
 */
#include "files/PatternImport.h"
#include "tests/engine/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kov3 {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ownFixture(const char* name)
{
    std::string here = __FILE__;
    // Cuts __FILE__ at its last "/engine/" and appends the fixture folder, so
    // ".../tests/engine/x.cpp" gives ".../tests/fixtures/import/<name>"; if the path held no
    // "/engine/", rfind gives npos and substr keeps the whole path.
    return here.substr(0, here.rfind("/engine/")) + "/fixtures/import/" + name;
}

// Files made by other programs; the folder lies beside the source tree and
// is not part of it.
std::string foreignDir()
{
    // An unset variable and an empty one both mean there is no foreign folder.
    const char* dir = std::getenv("KOV3X_FOREIGN_FIXTURES");
    if (dir == nullptr || dir[0] == '\0')
        return "";
    // The folder counts as present only if a README.md inside it opens for reading; the handle is
    // closed at once and nothing is read from it.
    std::FILE* probe = std::fopen((std::string(dir) + "/README.md").c_str(), "rb");
    if (probe == nullptr)
        return "";
    std::fclose(probe);
    return dir;
}

// Declares a local const string with the given name and ends the test as skipped when foreignDir
// returns empty, so the lines after it run only with a usable folder; it must be used at statement
// level, because the variable lands in the enclosing scope.
#define REQUIRE_FOREIGN(dir)                                                                                   \
    const std::string dir = foreignDir();                                                                      \
    if (dir.empty())                                                                                           \
        GTEST_SKIP() << "foreign fixture folder not found (KOV3X_FOREIGN_FIXTURES=../shared/fixtures/foreign)"

Bytes readBytes(const std::string& path)
{
    // Goes through the text reader and copies each char into a byte; the ASSERT_FALSE(empty())
    // checks further down catch a fixture that came back empty.
    const std::string text = kov3test::readText(path);
    return Bytes(text.begin(), text.end());
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every slot marked so that any write shows.
std::vector<Ver303Pattern> markedBank()
{
    // One pattern per bank slot, importBankSize in all, the same size the readers are handed
    // through bank.data().
    std::vector<Ver303Pattern> bank(importBankSize);
    for (int b = 0; b < importBankSize; ++b)
    {
        // Length 7 in the low bits plus 0x00700000 outside them; the .ph test checks that this
        // upper part survives an import.
        bank[b].header = 0x00700000u | 7u;
        for (int s = 0; s < Ver303Pattern::maxSteps; ++s)
            bank[b].steps[s] = static_cast<std::uint16_t>(0xC000 | (b << 6 & 0x3F00) | s);
    }
    return bank;
}

Ver303Pattern markedTarget()
{
    Ver303Pattern p;
    // Length 16 and steps 0xC000 | s: every reader tested here writes step words that differ from
    // these marks, so any write shows through same().
    p.header = 0x00AB0000u | 16u;
    for (int s = 0; s < Ver303Pattern::maxSteps; ++s)
        p.steps[s] = static_cast<std::uint16_t>(0xC000 | s);
    return p;
}

// Compares every byte of the two patterns, header and all steps alike, so one changed bit anywhere
// counts.
bool same(const Ver303Pattern& a, const Ver303Pattern& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

void expectUntouchedExcept(const std::vector<Ver303Pattern>& bank, int first, int count)
{
    // Compares against a newly built marked bank, so this holds only when the bank under test also
    // started from markedBank().
    const std::vector<Ver303Pattern> fresh = markedBank();
    for (int b = 0; b < importBankSize; ++b)
        if (b < first || b >= first + count)
            EXPECT_TRUE(same(bank[b], fresh[b])) << "slot " << b << " must not change";
}

// Run a bank reader over a freshly marked bank and check what it reports
// and that nothing outside the reported slots changed.
template <typename Reader>
ImportResult importBank(Reader reader, const Bytes& data, std::vector<Ver303Pattern>& bank, ImportStatus status,
                        int first, int count, const char* what = "")
{
    // Overwrites whatever the caller passed in, so each case starts from the same marks.
    bank = markedBank();
    const ImportResult r = reader(data.data(), data.size(), bank.data());
    EXPECT_EQ(r.status, status) << what;
    EXPECT_EQ(r.firstSlot, first) << what;
    EXPECT_EQ(r.slotCount, count) << what;
    // Uses the expected first and count, not the reported ones, so a reader that writes more than
    // it reports still fails here.
    expectUntouchedExcept(bank, first, count);
    return r;
}

// Short names for the StepBits flags, so expected step words read as flag sums like G | A | S.
constexpr std::uint16_t G = StepBits::gate, U = StepBits::up, D = StepBits::down, S = StepBits::slide,
                        A = StepBits::accent, T = StepBits::tie;

// Combines flags with a pitch through withPitch; the tests pass pitches from -36 up to 25, so
// negative values are part of its range.
std::uint16_t step(std::uint16_t flags, int pitch) { return Ver303Pattern::withPitch(flags, pitch); }

// ------------------------------------------------------------------ dispatch

TEST(ImportDispatch, EndingChoosesTheReaderWithoutRegardToCase)
{
    // END_STEP 1 with one step, enough for the .prm reader to accept the file.
    const std::string prm = "END_STEP = 1\nSTEP 1 = STATE=1 NOTE=40 ACCENT=0 SLIDE=0\n";
    const Bytes ph = readBytes(ownFixture("bank.ph"));
    ASSERT_FALSE(ph.empty());
    // Each case gives a file name, its content, the status expected, whether the single target
    // gets written, and how many bank slots from 0 change. The cases show that the ending decides
    // the reader and case is ignored. "photograph" ends in "ph" and imports as a bank with no dot.
    // .aif gives audio status even when empty, while .aiff and .txt give unknownFormat whatever
    // they hold.
    struct Case
    {
        const char* name;
        std::string content;
        ImportStatus status;
        bool target;
        int slots;
    } cases[] = {
        { "a.prm", prm, ImportStatus::imported, true, 0 },
        { "line.PAT", "; KOV3 Meta tag: 1\n3 0 0 0 0 1\n", ImportStatus::imported, true, 0 },
        { "TB03_PTN1_01.PRM", prm, ImportStatus::imported, true, 0 },
        { "bank.PH", std::string(ph.begin(), ph.end()), ImportStatus::imported, false, 3 },
        { "photograph", std::string(ph.begin(), ph.end()), ImportStatus::imported, false, 3 },
        { "song.RbS", "FORM", ImportStatus::failed, false, 0 },
        { "line.wav", "RIFF", ImportStatus::audio, false, 0 },
        { "line.MP3", "", ImportStatus::audio, false, 0 },
        { "line.aif", "", ImportStatus::audio, false, 0 },
        { "line.aiff", "", ImportStatus::unknownFormat, false, 0 },
        { "notes.txt", prm, ImportStatus::unknownFormat, false, 0 },
    };
    for (const Case& c : cases)
    {
        // Each case writes its own temporary file, named after the case, so only the ending varies
        // from case to case.
        const std::string path = kov3test::tempPath("kov3_imp_", c.name);
        ASSERT_TRUE(kov3test::writeText(path, c.content));
        std::vector<Ver303Pattern> bank = markedBank();
        Ver303Pattern target = markedTarget();
        const ImportResult r = importPattern(target, bank.data(), path.c_str());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.targetWritten, c.target) << c.name;
        // The target must differ from its marks exactly when the result claims it was written.
        EXPECT_EQ(!same(target, markedTarget()), c.target) << c.name;
        EXPECT_EQ(r.slotCount, c.slots) << c.name;
        // For single-pattern formats c.slots is 0, so the whole bank must keep its marks.
        expectUntouchedExcept(bank, 0, c.slots);
        EXPECT_NE(r.message[0], '\0') << c.name << ": the panel always gets a text";
        // Removed inside the loop so that each case leaves no file behind.
        std::remove(path.c_str());
    }
}

TEST(ImportDispatch, MissingFileChangesNothingAndSaysSo)
{
    std::vector<Ver303Pattern> bank = markedBank();
    Ver303Pattern target = markedTarget();
    // A bank ending and two single-pattern endings: the open failure must come out the same way
    // whichever reader the ending picks.
    for (const char* name : { "/nonexistent/x.seq", "/nonexistent/x.rbs", "/nonexistent/x.pat" })
    {
        const ImportResult r = importPattern(target, bank.data(), name);
        EXPECT_EQ(r.status, ImportStatus::failed) << name;
        EXPECT_STRNE(r.message, "") << name;
    }
    // Checked once after all three attempts, so a write by any one of them fails the test.
    EXPECT_TRUE(same(target, markedTarget()));
    expectUntouchedExcept(bank, 0, 0);
}

// ------------------------------------------------------------------ .ph

TEST(PhImport, FillsTheSlotsTheFileHoldsStepByStep)
{
    std::vector<Ver303Pattern> bank;
    // bank.ph holds three slots; the reader must report slots 0 to 2 and leave the others marked.
    importBank(importPhBank, readBytes(ownFixture("bank.ph")), bank, ImportStatus::imported, 0, 3);

    const std::uint16_t keep = 0xC000;  // the slot's tie and reserved bits stay
    // Index 4 carries only keep, so it has no gate but still keeps pitch 12: a rest that holds its
    // note.
    const std::uint16_t want[16] = {
        step(keep | G, 0),      step(keep | G | U, 15),     step(keep | G | U | A, 7), step(keep | G | D | S, 5),
        step(keep, 12),         step(keep | G | A | S, -3), step(keep | G, 2),         step(keep | G, 0),
        step(keep | G, 0),      step(keep | G, 0),          step(keep | G, 0),         step(keep | G, 0),
        step(keep | G, 0),      step(keep | G, 0),          step(keep | G, 0),         step(keep | G | A | S, 11),
    };
    const Ver303Pattern& p0 = bank[0];
    EXPECT_EQ(p0.length(), 16);
    // Clearing the length field from the header must leave exactly the marked upper bits.
    EXPECT_EQ(p0.header & ~PatternHeader::lengthMask, 0x00700000u) << "other header bits stay";
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(p0.steps[s], want[s]) << "step " << s;
    // The file holds 16 steps, so steps 16 to 63 keep the marks markedBank put there.
    for (int s = 16; s < 64; ++s)
        EXPECT_EQ(p0.steps[s], markedBank()[0].steps[s]) << "step " << s << " beyond the file's 16";

    // Slot 1 in the file asks for length 70, which is brought down to 64.
    EXPECT_EQ(bank[1].length(), 64) << "length 70 clamps";
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(bank[1].steps[s] & 0x3FFF, G | (s + 1)) << "slot 1 step " << s;
    // Slot 2 in the file asks for length 0, which is raised to 1.
    EXPECT_EQ(bank[2].length(), 1) << "length 0 clamps";
    EXPECT_EQ(bank[2].steps[0] & 0x3FFF, 0);
}

TEST(PhImport, DamagedFileLeavesTheHalfReadSlotAlone)
{
    const Bytes whole = readBytes(ownFixture("bank.ph"));
    // Each cut is taken by searching the fixture text, so the cases follow the fixture's content
    // rather than fixed offsets.
    const std::string text(whole.begin(), whole.end());
    // Cut inside slot 1, or a word inside slot 2: the slots before are
    // taken, the broken one and all after keep their content.
    struct Case
    {
        std::string content;
        int slots;
    } cases[] = {
        { text.substr(0, text.find("9 0 0 1 0 0")), 1 },
        { text.substr(0, text.rfind("0 0 0 0 0 0 0 1 0")) + "0 0 0 0 zero 0 0 1 0\n", 2 },
        { "hello\n" + text, 0 },
        { "", 0 },
    };
    std::vector<Ver303Pattern> bank;
    for (const Case& c : cases)
        importBank(importPhBank, bytesOf(c.content), bank, c.slots == 0 ? ImportStatus::failed : ImportStatus::partly, 0,
                   c.slots);
}

// ------------------------------------------------------------------ .tb

TEST(TbImport, BothChunksFillSlotsZeroToTwentyThree)
{
    std::vector<Ver303Pattern> bank;
    // Slots 0 to 11 come from the first chunk and 12 to 23 from the second; the "no 0303 chunk"
    // case below reports only 12 slots starting at 12.
    importBank(importTbBank, readBytes(ownFixture("bank.tb")), bank, ImportStatus::imported, 0, 24);
    // Record i has length i + 1, shuffle 8 * i, triplet only on record 3, and gated step s with
    // pitch (3i + s) % 13; for example, record 2 step 5 has pitch 11.
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(bank[i].length(), i + 1) << "record " << i;
        EXPECT_EQ(bank[i].shuffle(), 8 * i);
        EXPECT_EQ(bank[i].triplet(), i == 3);
        for (int s = 0; s < 64; ++s)
            if (!(i == 2 && s == 1))
                EXPECT_EQ(bank[i].steps[s], G | ((3 * i + s) % 13)) << "record " << i << " step " << s;
    }
    EXPECT_EQ(bank[2].steps[1], G | S | A | T | 7) << "the record is copied whole, tie included";
    // The whole header must equal 1, so no flags from the marks or the file survive on an empty
    // record.
    EXPECT_EQ(bank[11].header, 1u) << "an empty record gets the shortest playable length";
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(bank[11].steps[s], 0);
    for (int i = 12; i < 24; ++i)
    {
        // The header is compared whole, so every bit the file sets here is taken as it is.
        EXPECT_EQ(bank[i].header, 0x80000010u);
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ(bank[i].steps[s], G | U | (i - 12)) << "slot " << i << " step " << s;
    }
}

TEST(TbImport, MalformedFilesChangeOnlyWhatTheyHold)
{
    const Bytes whole = readBytes(ownFixture("bank.tb"));
    // The size is pinned, so the offsets computed below still land in the chunks they name.
    ASSERT_EQ(whole.size(), 3305u);
    // chunk0303 is 4 + 8 + 5 = 17 and chunk1303 is 17 + 8 + 1632 = 1657; 1632 is 12 records of 136
    // bytes, the record size the cut case uses.
    const std::size_t chunk0303 = 4 + 8 + 5, chunk1303 = chunk0303 + 8 + 1632;

    Bytes wrongMagic = whole;
    wrongMagic[0] = '8';
    Bytes only1303(whole.begin(), whole.begin() + 4);
    // Keeps the first four bytes and joins the second chunk straight onto them, dropping the first
    // chunk entirely.
    only1303.insert(only1303.end(), whole.begin() + chunk1303, whole.end());
    // Cut inside the 1303 chunk's third record: two whole records remain.
    Bytes cut(whole.begin(), whole.begin() + chunk1303 + 8 + 2 * 136 + 50);
    Bytes negative = whole;
    // Sets the high bit of one byte inside the first chunk's header, which the case calls a
    // negative length; the whole file must then fail and the bank stay marked.
    negative[chunk0303 + 7] = 0x80;

    struct Case
    {
        const char* what;
        Bytes data;
        ImportStatus status;
        int first, count;
    } cases[] = {
        { "wrong magic", wrongMagic, ImportStatus::failed, 0, 0 },
        { "four bytes", Bytes(whole.begin(), whole.begin() + 4), ImportStatus::failed, 0, 0 },
        { "magic only", Bytes(whole.begin(), whole.begin() + 5), ImportStatus::failed, 0, 0 },
        { "no 0303 chunk", only1303, ImportStatus::imported, 12, 12 },
        { "cut in 1303", cut, ImportStatus::partly, 0, 24 },
        { "negative length", negative, ImportStatus::failed, 0, 0 },
    };
    for (const Case& c : cases)
    {
        std::vector<Ver303Pattern> bank;
        importBank(importTbBank, c.data, bank, c.status, c.first, c.count, c.what);
        // Only the cut case has extra checks: slot 13 is the second chunk's second record, read
        // whole; slot 14 is the record the cut falls in.
        if (std::string(c.what) == "cut in 1303")
        {
            EXPECT_EQ(bank[13].steps[5], G | U | 1) << "whole records are taken";
            // The cut record still counts among the 24 reported slots but is written as an empty
            // record, header 1 and steps 0.
            EXPECT_EQ(bank[14].header, 1u) << "a record the file cuts is empty";
            EXPECT_EQ(bank[14].steps[0], 0);
        }
    }
}

// ------------------------------------------------------------------ .prm

ImportResult prmFrom(const std::string& text, Ver303Pattern& target)
{
    const Bytes data = bytesOf(text);
    return importPrm(data.data(), data.size(), target);
}

TEST(PrmImport, HandWrittenCases)
{
    // In these cases NOTE n gives pitch n - 36: NOTE 48 gives 12, NOTE 36 gives 0. A step the file
    // leaves out inside the length becomes step(0, -36), a rest at pitch -36.
    struct Case
    {
        const char* what;
        std::string text;
        int length;
        std::vector<std::uint16_t> steps;
    } cases[] = {
        { "length key 4 ignores step 5",
          "LENGTH = 4\nSTEP 5 = STATE=1 NOTE=40 ACCENT=1 SLIDE=1\nSTEP 2 = NOTE=48 STATE=1 SLIDE=0 ACCENT=1\n",
          4,
          { step(0, -36), step(G | A, 12), step(0, -36), step(0, -36) } },
        { "a tie makes the step before slide; on step 1 the last step",
          "END_STEP\t= 2\nSTEP 1\t= STATE=2 NOTE=36 ACCENT=0 SLIDE=0\nSTEP 2\t= STATE=2 NOTE=38 ACCENT=0 SLIDE=0\n"
          "STEP 3\t= STATE=1 NOTE=40 ACCENT=0 SLIDE=0\n",
          3,
          { step(G | S, 0), step(G, 2), step(G | S, 4) } },
        { "unknown items and names are skipped",
          "FOO = 3\nLENGTH = 2\nSTEP 1 = STATE=1 NOTE=37 VELO=9 ACCENT=1\nSTEP 2 = STATE=5 NOTE=61 ACCENT=0 SLIDE=1\n",
          2,
          { step(G | A, 1), step(S, 25) } },
        { "huge numbers clamp the length and keep the note's low bits",
          "LENGTH = 99999999999999999999999\nTRIPLET = 0\nSTEP 64 = STATE=1 NOTE=292 ACCENT=0 SLIDE=0\n"
          "STEP 65 = STATE=1 NOTE=40 ACCENT=0 SLIDE=0\n",
          64,
          {} },
    };
    for (const Case& c : cases)
    {
        Ver303Pattern target = markedTarget();
        const ImportResult r = prmFrom(c.text, target);
        EXPECT_EQ(r.status, ImportStatus::imported) << c.what;
        EXPECT_TRUE(r.targetWritten);
        EXPECT_EQ(target.length(), c.length) << c.what;
        // Every case expects triplet off whatever the marked header held, including the one that
        // writes TRIPLET = 0.
        EXPECT_FALSE(target.triplet()) << c.what;
        for (std::size_t s = 0; s < c.steps.size(); ++s)
            EXPECT_EQ(target.steps[s], c.steps[s]) << c.what << ", step " << s;
        if (c.length == 64)
            EXPECT_EQ(target.steps[63], step(G, 0)) << "note 292 is 36 in its low byte";
        else
            EXPECT_EQ(target.steps[c.length], G) << c.what << ": steps past the length are as the clear left them";
    }
}

// A TB-03 file cut short still imports (the plug-in takes what is there)
// but says so, and the tools refuse it.
TEST(PrmImport, AFileCutShortIsMarked)
{
    // END_STEP 3 gives length 4; steps 1 to 4 have notes 36 to 39.
    std::string full = "END_STEP\t= 3\nTRIPLET\t= 0\n";
    for (int k = 1; k <= 4; ++k)
        full += "STEP " + std::to_string(k) + "\t= STATE=1 NOTE=" + std::to_string(35 + k) + " ACCENT=0 SLIDE=0\n";
    Ver303Pattern target = markedTarget();
    ImportResult r = prmFrom(full, target);
    EXPECT_EQ(r.status, ImportStatus::imported);
    EXPECT_FALSE(r.cutShort);
    const std::size_t lastLine = full.rfind("STEP 4");
    // Cuts at the start of the STEP 4 line, 20 characters into it, 3 characters before the end,
    // and 5 characters into the STEP 2 line; each must still write the target and set cutShort.
    for (std::size_t cut : { lastLine, lastLine + 20, full.size() - 3, full.rfind("STEP 2") + 5 })
    {
        target = markedTarget();
        r = prmFrom(full.substr(0, cut), target);
        EXPECT_TRUE(r.targetWritten) << cut;
        EXPECT_TRUE(r.cutShort) << "cut at " << cut << ": " << full.substr(0, cut);
    }
}

TEST(PrmImport, FileWithoutAPatternLengthChangesNothing)
{
    // An empty file, a song file, steps with no length item, "LENGTH=4" alone, and a length that
    // is not a number: each one must fail and leave the target marked.
    for (const char* text : { "", "BARS\t= 32\nDS_BAR\t= 0\nBAR 1\t= PATTERN=0 TRANSPOSE=0\n",
                              "STEP 1 = STATE=1 NOTE=40 ACCENT=0 SLIDE=0\n", "LENGTH=4\n", "LENGTH = x\n" })
    {
        Ver303Pattern target = markedTarget();
        const ImportResult r = prmFrom(text, target);
        EXPECT_EQ(r.status, ImportStatus::failed) << text;
        EXPECT_FALSE(r.targetWritten);
        EXPECT_TRUE(same(target, markedTarget())) << text;
    }
}

TEST(PrmImport, TwelveStepTripletWithTies)
{
    REQUIRE_FOREIGN(dir);
    // A 12-step triplet pattern from a real device dump; the tie rule is the same as in the
    // hand-written case, so each step before a STATE=2 step slides.
    const Bytes data = readBytes(dir + "/prm/tb03_initial_dump/TB03_PTN1_14.PRM");
    Ver303Pattern target = markedTarget();
    const ImportResult r = importPrm(data.data(), data.size(), target);
    ASSERT_EQ(r.status, ImportStatus::imported);
    EXPECT_EQ(target.length(), 12);
    EXPECT_TRUE(target.triplet());
    // 1/36/A 2/36 1/43 1/43/A 2/43 1/46 1/39/A 2/39 1/36/A 1/43 2/43 1/36/A
    const std::uint16_t want[12] = {
        step(G | A | S, 0), step(G, 0),  step(G, 7),         step(G | A | S, 7), step(G, 7),  step(G, 10),
        step(G | A | S, 3), step(G, 3),  step(G | A, 0),     step(G | S, 7),     step(G, 7),  step(G | A, 0),
    };
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(target.steps[s], want[s]) << "step " << s + 1;
    // Steps 12 to 15 lie past the length and keep the G the clear put there.
    for (int s = 12; s < 16; ++s)
        EXPECT_EQ(target.steps[s], G) << "steps past the length are the cleared pattern's";
}

TEST(PrmImport, WholeTb03DumpImports)
{
    REQUIRE_FOREIGN(dir);
    // Rests and accents over the 16 written steps, for the 16-step files.
    struct Count
    {
        const char* file;
        int rests, accents;
    } counts[] = {
        { "PTN1_01", 10, 2 }, { "PTN1_02", 4, 5 },  { "PTN1_03", 10, 3 }, { "PTN1_04", 2, 2 },
        { "PTN1_05", 7, 4 },  { "PTN1_06", 0, 6 },  { "PTN1_07", 8, 4 },  { "PTN1_08", 0, 10 },
        { "PTN1_09", 0, 5 },  { "PTN1_10", 0, 10 }, { "PTN1_11", 2, 5 },  { "PTN1_12", 3, 3 },
        { "PTN1_16", 16, 0 }, { "PTN2_01", 0, 5 },  { "PTN2_02", 3, 0 },  { "PTN2_03", 0, 0 },
        { "PTN2_04", 6, 4 },  { "PTN2_05", 0, 0 },  { "PTN2_06", 0, 6 },  { "PTN2_07", 2, 4 },
        { "PTN2_08", 0, 4 },  { "PTN3_01", 2, 2 },  { "PTN3_02", 0, 6 },  { "PTN3_03", 0, 10 },
        { "PTN3_04", 3, 5 },  { "PTN3_05", 2, 5 },  { "PTN4_01", 0, 5 },  { "PTN4_02", 2, 5 },
        { "PTN4_03", 0, 6 },  { "PTN4_04", 8, 0 },  { "PTN4_05", 0, 8 },  { "PTN4_06", 0, 7 },
    };
    // Counts over steps 0 to 15 only: a step without G counts as a rest, a step with A as an
    // accent, so a rest that carries an accent counts in both.
    for (const Count& c : counts)
    {
        const Bytes data = readBytes(dir + "/prm/tb03_initial_dump/TB03_" + c.file + ".PRM");
        Ver303Pattern target = markedTarget();
        const ImportResult r = importPrm(data.data(), data.size(), target);
        ASSERT_EQ(r.status, ImportStatus::imported) << c.file;
        EXPECT_EQ(target.length(), 16) << c.file;
        int rests = 0, accents = 0;
        for (int s = 0; s < 16; ++s)
        {
            rests += (target.steps[s] & G) ? 0 : 1;
            accents += (target.steps[s] & A) ? 1 : 0;
        }
        EXPECT_EQ(rests, c.rests) << c.file;
        EXPECT_EQ(accents, c.accents) << c.file;
    }
    // With PTN1_14 and PTN1_15 (12 steps each) that is the whole dump.
    for (const char* file : { "PTN1_14", "PTN1_15" })
    {
        const Bytes data = readBytes(dir + "/prm/tb03_initial_dump/TB03_" + file + ".PRM");
        Ver303Pattern target = markedTarget();
        ASSERT_EQ(importPrm(data.data(), data.size(), target).status, ImportStatus::imported) << file;
        EXPECT_EQ(target.length(), 12) << file;
        EXPECT_TRUE(target.triplet()) << file;
    }

    // The empty slot is the device's cleared pattern: sixteen rests on C 48.
    const Bytes empty = readBytes(dir + "/prm/tb03_initial_dump/TB03_PTN1_16.PRM");
    Ver303Pattern target = markedTarget();
    // Here the status is not checked; only the step values are compared.
    importPrm(empty.data(), empty.size(), target);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(target.steps[s], step(0, 12)) << "step " << s;

    // The song file of the dump is not a pattern.
    const Bytes track = readBytes(dir + "/prm/tb03_initial_dump/TB03_TRACK1.PRM");
    ASSERT_FALSE(track.empty());
    target = markedTarget();
    // The track file must fail and leave every byte of the target marked.
    EXPECT_EQ(importPrm(track.data(), track.size(), target).status, ImportStatus::failed);
    EXPECT_TRUE(same(target, markedTarget()));
}

// ------------------------------------------------------------------ .seq

// A .seq image: magic, 16 note entries, flags, and the tie and rest words
// (bit s = step s) spread over the nibble order the device uses.
Bytes seqImage(const std::vector<int>& notes, unsigned tieWord, unsigned restWord, int count = 16, int accentEntry = -1,
               int slideEntry = -1)
{
    // A 146-byte image; the short-file test below shows that 145 bytes is too few.
    Bytes b(146, 0);
    // Fixed magic bytes the reader checks; the "no magic" case changes the second of them.
    b[0] = 0x23;
    b[1] = 0x98;
    b[2] = 0x54;
    b[3] = 0x76;
    for (std::size_t e = 0; e < notes.size(); ++e)
    {
        // Note entry e sits in two bytes from offset 36, note / 16 then note % 16: note 24 gives
        // bytes 1 and 8. Notes in these cases map to pitch note - 24.
        b[36 + 2 * e] = static_cast<std::uint8_t>(notes[e] / 16);
        b[37 + 2 * e] = static_cast<std::uint8_t>(notes[e] % 16);
    }
    // Accent and slide flags sit per note entry, not per step, at 69 + 2e and 101 + 2e; since tied
    // steps use no entry, an entry index and a step index can differ.
    if (accentEntry >= 0)
        b[69 + 2 * accentEntry] = 1;
    if (slideEntry >= 0)
        b[101 + 2 * slideEntry] = 1;
    // Byte 135 holds the step count; the cases read 0 as 16, and anything above 16 as 16.
    b[135] = static_cast<std::uint8_t>(count);
    // Nibble g of each word, bits 4g to 4g+3, goes to the g-th offset listed: tieWord 0xFFF7 puts
    // 7 at 139 and 0xF at 138, 141 and 140. A clear tie bit marks a tie, a set rest bit marks a
    // rest.
    static const int tieBytes[4] = { 139, 138, 141, 140 }, restBytes[4] = { 143, 142, 145, 144 };
    for (int g = 0; g < 4; ++g)
    {
        b[tieBytes[g]] = static_cast<std::uint8_t>((tieWord >> (4 * g)) & 0xF);
        b[restBytes[g]] = static_cast<std::uint8_t>((restWord >> (4 * g)) & 0xF);
    }
    return b;
}

TEST(SeqImport, HandBuiltCases)
{
    struct Case
    {
        const char* what;
        Bytes data;
        int length;
        std::vector<std::uint16_t> steps;
    } cases[] = {
        { "count 0 is 16 steps", seqImage({ 24, 25 }, 0xFFFF, 0xFFFC, 0), 16, { step(G, 0), step(G, 1), step(0, -12) } },
        { "a tie on step 3 copies step 2's note and makes it slide",
          seqImage({ 24, 26, 28, 30 }, 0xFFF7, 0, 4, 2), 4,
          { step(G, 0), step(G, 2), step(G | S | A, 4), step(G | A, 4) } },
        { "a leading tie continues the line's last note", seqImage({ 31, 33 }, 0x0006, 0, 4, -1, 0), 4,
          { step(G, 9), step(G | S, 7), step(G | S, 9), step(G | S, 9) } },
        { "a line of ties alone is silent", seqImage({}, 0, 0, 2), 2, { step(0, -12), step(0, -12) } },
        { "counts above 16 stop at the file's 16 steps", seqImage({ 24 }, 0xFFFF, 0xFFFE, 40), 16, { step(G, 0) } },
        { "the top-C bit above the note field is dropped",
          [] {
              // Note 48 sets byte 36 to 3; writing 0x0B adds a bit above the note field, and once
              // it is dropped the entry still reads 48, pitch 24.
              Bytes b = seqImage({ 48 }, 1, 0xFFFE, 1);
              b[36] = 0x0B;
              return b;
          }(),
          1, { step(G, 24) } },
    };
    for (const Case& c : cases)
    {
        Ver303Pattern target = markedTarget();
        const ImportResult r = importSeq(c.data.data(), c.data.size(), target);
        ASSERT_EQ(r.status, ImportStatus::imported) << c.what;
        EXPECT_EQ(target.length(), c.length) << c.what;
        for (std::size_t s = 0; s < c.steps.size(); ++s)
            EXPECT_EQ(target.steps[s], c.steps[s]) << c.what << ", step " << s;
    }
}

TEST(SeqImport, WrongOrShortFilesChangeNothing)
{
    const Bytes good = seqImage({ 24 }, 0xFFFF, 0, 16);
    Bytes noMagic = good;
    noMagic[1] = 0;
    // No magic, one byte short of 146, only three bytes, and empty: each must fail without
    // touching the target.
    for (const Bytes& data : { noMagic, Bytes(good.begin(), good.begin() + 145), Bytes(good.begin(), good.begin() + 3), Bytes() })
    {
        Ver303Pattern target = markedTarget();
        const ImportResult r = importSeq(data.data(), data.size(), target);
        EXPECT_EQ(r.status, ImportStatus::failed);
        EXPECT_TRUE(same(target, markedTarget()));
    }
    Bytes longer = good;
    // Grows the image to 400 bytes with 0xFF; the reader takes its fields from the first 146 bytes
    // and ignores the rest.
    longer.resize(400, 0xFF);
    Ver303Pattern target = markedTarget();
    EXPECT_EQ(importSeq(longer.data(), longer.size(), target).status, ImportStatus::imported) << "extra bytes are ignored";
    EXPECT_EQ(target.steps[0], step(G, 0));
}

TEST(SeqImport, RealTd3Files)
{
    REQUIRE_FOREIGN(dir);
    struct Case
    {
        const char* file;
        std::uint16_t steps[16];
    } cases[] = {
        { "td3control_jam_pattern.seq",
          { step(G, -9), step(G | S, 5), step(G | S, 5), step(G, 6), step(G | A | S, 24), step(G, 8), step(G, 9),
            step(0, -12), step(0, -12), step(G | S, 8), step(G, -12), step(G | A, -6), step(G | S, 4), step(G | A, 7),
            step(G | S, -6), step(G, 1) } },
        // 1:-5AS 2:TIE 3:+7A 4-6:TIE 7:+7A 8:-5 9:-5S 10:TIE 11:+7 12-14:TIE 15:+7 16:-5S; every
        // step before a tie slides into it.
        { "synthtribe2midi_bass_line_16.seq",
          { step(G | A | S, -5), step(G | A | S, -5), step(G | A | S, 7), step(G | A | S, 7), step(G | A | S, 7),
            step(G | A, 7), step(G | A, 7), step(G, -5), step(G | S, -5), step(G | S, -5), step(G | S, 7),
            step(G | S, 7), step(G | S, 7), step(G, 7), step(G, 7), step(G | S, -5) } },
    };
    for (const Case& c : cases)
    {
        const Bytes data = readBytes(dir + "/seq/" + c.file);
        Ver303Pattern target = markedTarget();
        ASSERT_EQ(importSeq(data.data(), data.size(), target).status, ImportStatus::imported) << c.file;
        EXPECT_EQ(target.length(), 16);
        EXPECT_FALSE(target.triplet());
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ(target.steps[s], c.steps[s]) << c.file << ", step " << s + 1;
    }
}

// ------------------------------------------------------------------ .rbs

TEST(RbsImport, JamPatternAgreesWithTheTd3File)
{
    REQUIRE_FOREIGN(dir);
    const Bytes seqData = readBytes(dir + "/seq/td3control_jam_pattern.seq");
    const Bytes rbsData = readBytes(dir + "/rbs/td3control_jam_pattern.rbs");
    Ver303Pattern fromSeq = markedTarget();
    ASSERT_EQ(importSeq(seqData.data(), seqData.size(), fromSeq).status, ImportStatus::imported);
    std::vector<Ver303Pattern> bank = markedBank();
    const ImportResult r = importRbsSong(rbsData.data(), rbsData.size(), bank.data());
    ASSERT_EQ(r.status, ImportStatus::imported);
    const Ver303Pattern& fromRbs = bank[0];

    EXPECT_EQ(fromRbs.length(), fromSeq.length());
    EXPECT_EQ(fromRbs.triplet(), fromSeq.triplet());
    for (int s = 0; s < 16; ++s)
    {
        const std::uint16_t a = fromSeq.steps[s], b = fromRbs.steps[s];
        // Gate, accent and slide must agree on every step, even where the notes differ.
        EXPECT_EQ(a & (G | A | S), b & (G | A | S)) << "step " << s + 1;
        // ReBirth has no tie: the song that holds this line writes step 3,
        // the TD-3's tie, as a slide into a C. Every other gated step plays
        // the same note, though the octave may sit in the flags or the pitch.
        if ((a & G) && s != 2)
            EXPECT_EQ(Ver303Pattern::midiNote(a), Ver303Pattern::midiNote(b)) << "step " << s + 1;
    }
    EXPECT_EQ(Ver303Pattern::midiNote(fromSeq.steps[2]), Ver303Pattern::midiNote(fromSeq.steps[1]))
        << "the tie holds the note it continues";
    // The step that stands for the TD-3's tie must come out of the song with pitch 0.
    EXPECT_EQ(Ver303Pattern::pitchOf(fromRbs.steps[2]), 0);
}

TEST(RbsImport, RealSongsFillSixtyFourSlotsAndCarryTheKnobs)
{
    REQUIRE_FOREIGN(dir);
    {
        std::vector<Ver303Pattern> bank;
        // This song holds two 303 units: 64 slots change and two knob sets are reported.
        const ImportResult r = importBank(importRbsSong, readBytes(dir + "/rbs/jsynth_on_the_run.rbs"), bank,
                                          ImportStatus::imported, 0, 64);
        EXPECT_EQ(r.knobSets, 2);
        // 07/08 0b/08 00/08 0b/08 05/0c 04/0c 05/0c 07/0c, length 8.
        const std::uint16_t want[8] = { step(G | D, 7),     step(G | D, 11),    step(G | D, 0),     step(G | D, 11),
                                        step(G | U | D, 5), step(G | U | D, 4), step(G | U | D, 5), step(G | U | D, 7) };
        EXPECT_EQ(bank[0].length(), 8);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(bank[0].steps[s], want[s]) << "step " << s;
        // Steps past length 8 keep their marks; the song reader writes only within the length.
        EXPECT_EQ(bank[0].steps[8], markedBank()[0].steps[8]) << "steps past the length stay";
        // Slot 32 is the second unit's first pattern, since each unit fills 32 slots.
        EXPECT_EQ(bank[32].length(), 8);
    }
    {
        const Bytes data = readBytes(dir + "/rbs/jsynth_untitled_song_2.rbs");
        std::vector<Ver303Pattern> bank = markedBank();
        const ImportResult r = importRbsSong(data.data(), data.size(), bank.data());
        ASSERT_EQ(r.status, ImportStatus::imported);
        // Each knob byte is divided by 127: 27 becomes 27/127. The seventh value, the waveform,
        // stays 0 or 1.
        const float first[7] = { 127, 27, 65, 27, 65, 65, 0 }, second[7] = { 64, 27, 65, 23, 65, 64, 1 };
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_FLOAT_EQ(r.knobs[0][k], first[k] / 127.0f) << k;
            EXPECT_FLOAT_EQ(r.knobs[1][k], second[k] / 127.0f) << k;
        }
        EXPECT_EQ(r.knobs[0][6], 0.0f) << "the waveform byte is taken as it is";
        EXPECT_EQ(r.knobs[1][6], 1.0f);
        // 00/10 0c/00 00/00 07/11 ... 0a/19
        EXPECT_EQ(bank[0].steps[0], step(0, 0));
        EXPECT_EQ(bank[0].steps[1], step(G, 12));
        EXPECT_EQ(bank[0].steps[3], step(S, 7));
        EXPECT_EQ(bank[0].steps[15], step(S | D, 10));
    }
    // Both default songs give length 16 in all 64 slots; the silent one has step words of 0, the
    // other plain G.
    for (const char* file : { "jsynth_silent_default_song.rbs", "jsynth_rebirth_1.0_default_song.rbs" })
    {
        const bool silent = std::strstr(file, "silent") != nullptr;
        const Bytes data = readBytes(dir + "/rbs/" + file);
        std::vector<Ver303Pattern> bank = markedBank();
        ASSERT_EQ(importRbsSong(data.data(), data.size(), bank.data()).status, ImportStatus::imported) << file;
        for (int b = 0; b < 64; ++b)
        {
            EXPECT_EQ(bank[b].length(), 16) << file << " slot " << b;
            for (int s = 0; s < 16; ++s)
                EXPECT_EQ(bank[b].steps[s], silent ? 0 : G) << file << " slot " << b << " step " << s;
        }
    }
}

// A small song: a CAT container holding other chunks and `units` 303 chunks
// whose pattern 0 has length `length` and whose first step is C# accented.
Bytes rbsSong(int units, int length = 4)
{
    // Appends v as four big-endian bytes, most significant first.
    auto be = [](Bytes& b, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The container body starts with a type tag and then holds a MIXR chunk of three bytes, so the
    // reader has to skip chunks it does not use.
    Bytes body = { 'D', 'E', 'V', 'L' };
    body.insert(body.end(), { 'M', 'I', 'X', 'R' });
    be(body, 3);
    body.insert(body.end(), { 1, 2, 3, 0 });  // odd length and its pad byte
    for (int u = 0; u < units; ++u)
    {
        // Unit byte 2 is 10 * (u + 1); the tests read it back as knob 0, 10/127 for the first
        // unit.
        Bytes unit(1097, 0);
        unit[2] = static_cast<std::uint8_t>(10 * (u + 1));
        // 32 patterns at a stride of 34 from byte 10; for each, byte 10 holds the length and the
        // next two bytes give the first step's values, all other bytes staying zero.
        for (int i = 0; i < 32; ++i)
        {
            unit[10 + 34 * i] = static_cast<std::uint8_t>(length);
            unit[11 + 34 * i] = 1;
            unit[12 + 34 * i] = 0x02;
        }
        body.insert(body.end(), { '3', '0', '3', ' ' });
        be(body, 1097);
        body.insert(body.end(), unit.begin(), unit.end());
        // 1097 is odd, so a pad byte follows each unit, as with MIXR.
        body.push_back(0);
    }
    Bytes song = { 'C', 'A', 'T', ' ' };
    // The CAT size covers the body alone, not the eight header bytes in front of it.
    be(song, static_cast<std::uint32_t>(body.size()));
    song.insert(song.end(), body.begin(), body.end());
    return song;
}

TEST(RbsImport, HandBuiltSongs)
{
    struct Case
    {
        const char* what;
        Bytes data;
        ImportStatus status;
        int slots, knobSets;
    } cases[] = {
        { "one 303 changes slots 0..31 only", rbsSong(1), ImportStatus::imported, 32, 1 },
        { "a third 303 finds no room", rbsSong(3), ImportStatus::imported, 64, 2 },
        { "cut inside the second 303", [] { Bytes b = rbsSong(2); b.resize(b.size() - 600); return b; }(),
          ImportStatus::partly, 32, 1 },
        { "no 303", rbsSong(0), ImportStatus::failed, 0, 0 },
        { "not a song", bytesOf("hello, world"), ImportStatus::failed, 0, 0 },
    };
    for (const Case& c : cases)
    {
        std::vector<Ver303Pattern> bank;
        const ImportResult r = importBank(importRbsSong, c.data, bank, c.status, 0, c.slots, c.what);
        EXPECT_EQ(r.knobSets, c.knobSets) << c.what;
        if (c.slots > 0)
        {
            // Slot 31 is the last pattern of the first unit; step 4 lies past length 4 and keeps
            // its mark.
            EXPECT_EQ(bank[31].length(), 4) << c.what;
            EXPECT_EQ(bank[31].steps[0], step(G | A, 1)) << c.what;
            EXPECT_EQ(bank[31].steps[1], step(G, 0)) << c.what << ": bits 13-15 become 0";
            EXPECT_EQ(bank[31].steps[4], markedBank()[31].steps[4]) << c.what;
            EXPECT_FLOAT_EQ(r.knobs[0][0], 10.0f / 127.0f) << c.what;
        }
    }

    // Lengths: 0 plays one step and writes none; above 16 stops at the
    // sixteen steps a ReBirth pattern holds.
    for (int length : { 0, 40 })
    {
        const Bytes data = rbsSong(1, length);
        std::vector<Ver303Pattern> bank = markedBank();
        importRbsSong(data.data(), data.size(), bank.data());
        EXPECT_EQ(bank[5].length(), length == 0 ? 1 : 16);
        EXPECT_EQ(bank[5].steps[0], length == 0 ? markedBank()[5].steps[0].load() : step(G | A, 1));
        EXPECT_EQ(bank[5].steps[16], markedBank()[5].steps[16]);
    }
}

TEST(RbsImport, DeeplyNestedContainersStopSafely)
{
    Bytes data;
    // 2000 CAT headers, each claiming 0x7FFFFFFF bytes and nested one inside the next with no
    // chunk of use; the reader must fail and leave every slot marked.
    for (int depth = 0; depth < 2000; ++depth)
        data.insert(data.end(), { 'C', 'A', 'T', ' ', 0x7F, 0xFF, 0xFF, 0xFF, 'T', 'Y', 'P', 'E' });
    std::vector<Ver303Pattern> bank = markedBank();
    const ImportResult r = importRbsSong(data.data(), data.size(), bank.data());
    EXPECT_EQ(r.status, ImportStatus::failed);
    expectUntouchedExcept(bank, 0, 0);
}

}
}
