// The factory pattern set (data/patterns/factory, embedded in the program)
// and its installation into the user's pattern folder.
#include "files/FactoryPatterns.h"
#include "files/PatternFile.h"
#include "processor/ParameterTable.h"
#include "tests/engine/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kov3 {
namespace {

namespace fs = std::filesystem;

// Resolves a path inside the source tree by cutting __FILE__ at its last "/tests/engine/", so the
// tests read the committed files wherever the tree sits, as long as __FILE__ carries that segment.
std::string sourcePath(const std::string& relative)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/engine/")) + "/" + relative;
}

// The committed set holds each .pat with one companion file; both the embedded copy and every
// installed copy are compared with these bytes.
const std::string committed = sourcePath("data/patterns/factory");

// Lists bare file names of a folder in sorted order; the error_code overload turns a missing or
// unreadable folder into an empty list instead of an exception, and the sorting lets the results
// be compared with sorted expected vectors.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps only names ending in .pat, leaving the companions out; the order stays sorted because
// namesIn sorted it.
std::vector<std::string> committedPatterns()
{
    std::vector<std::string> pats;
    for (const std::string& name : namesIn(committed))
        if (fs::path(name).extension() == ".pat")
            pats.push_back(name);
    return pats;
}

// An embedded file is a [begin, end) byte range; its length is end minus begin, copied into a
// string so it compares directly with a file read back as text.
std::string bytesOf(const FactoryFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.begin), static_cast<std::size_t>(f.end - f.begin));
}

// Walks the embedded table up to its terminating entry, the one whose name is null, which is not
// included.
std::vector<const FactoryFile*> embedded()
{
    std::vector<const FactoryFile*> out;
    for (const FactoryFile* f = factoryPatternFiles(); f->name != nullptr; ++f)
        out.push_back(f);
    return out;
}

struct Loaded
{
    Ver303Pattern pattern;
    Ver303PatternMetaData meta;
};

// Clears the header first so a failed load leaves a known value; EXPECT reports the path but lets
// the test continue with whatever was loaded.
Loaded load(const std::string& path)
{
    Loaded l;
    l.pattern.header = 0;
    EXPECT_TRUE(loadPatternFile(l.pattern, path.c_str(), l.meta)) << path;
    return l;
}

// A fresh folder under the test temp folder, removed afterwards.
struct TempFolder
{
    std::string path;
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer; on failure the
        // path stays empty and the test records a failure.
        std::string pattern = kov3test::tempPath("kov3_factory_", "XXXXXX");
        path = ::mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
        EXPECT_FALSE(path.empty());
    }
    ~TempFolder()
    {
        // Gives the owner full rights on the root again before removing it, so a test that
        // narrowed them is still cleaned up; errors are swallowed so the destructor never throws.
        std::error_code error;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path, error);
    }
};

// Runs `body` in a child process and returns its exit code (-1 when it did
// not exit normally), for limits that must not touch the test process.
int inChild(const std::function<int()>& body)
{
    // The child leaves through _exit, running no exit handlers or test-framework teardown of its
    // own; only the low 8 bits of body's result reach the parent.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all give -1, which no exit code
    // 0..255 can be confused with.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// ---------------------------------------------------------------- the set

TEST(FactoryPatterns, EveryFileParsesWithItsSound)
{
    const std::vector<std::string> pats = committedPatterns();
    // At least 17 patterns, and the folder holds exactly two files per pattern, so 17 patterns
    // mean 34 entries.
    EXPECT_GE(pats.size(), 17u);
    EXPECT_EQ(namesIn(committed).size(), 2 * pats.size()) << "each pattern with its companion and nothing else";

    // Parameter names in table order, so readParamFile can place each value it finds at that
    // parameter's table index.
    const char* names[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        names[i] = parameterTable[i].name;

    for (const std::string& name : pats)
    {
        SCOPED_TRACE(name);
        const std::string path = committed + "/" + name;
        const Loaded l = load(path);
        const std::string text = kov3test::readText(path);
        // Every line ends in a newline and two lines are not steps, so a 16-step pattern has 18
        // newlines and 16 step lines.
        const long stepLines = std::count(text.begin(), text.end(), '\n') - 2;
        EXPECT_EQ(l.pattern.length(), stepLines) << "the header's length covers every step line";
        bool anyNote = false;
        for (int i = 0; i < l.pattern.length(); ++i)
        {
            const int pitch = l.pattern.pitch(i);
            EXPECT_TRUE(pitch >= 0 && pitch <= 36) << "step " << i << " pitch " << pitch;
            anyNote = anyNote || l.pattern.has(i, StepBits::gate);
        }
        EXPECT_TRUE(anyNote);

        // The knob tags a load applies, and the companion's parameters; the
        // two agree, and every value is a normalised one.
        float values[kNumParameters];
        bool assigned[kNumParameters] = {};
        // readParamFile must fill at least 7 values; assigned records which indices it filled, and
        // the checks below rely on it.
        EXPECT_GE(readParamFile(path.c_str(), names, kNumParameters, values, assigned), 7);
        // Each meta tag in the pattern must lie in 0..1 and equal the companion's value at the
        // parameter index the tag maps to; ASSERT ends this pattern's checks at the first missing
        // tag or parameter.
        for (const MetaParameterTag& t : metaParameterTags)
        {
            float tag = -1.0f;
            ASSERT_TRUE(l.meta.getValue(t.tag, tag)) << t.tag;
            EXPECT_TRUE(tag >= 0.0f && tag <= 1.0f) << t.tag << " " << tag;
            ASSERT_TRUE(assigned[t.parameterIndex]) << parameterTable[t.parameterIndex].name;
            EXPECT_FLOAT_EQ(values[t.parameterIndex], tag) << t.tag;
        }
        for (int i = 0; i < kNumParameters; ++i)
            if (assigned[i])
                EXPECT_TRUE(values[i] >= 0.0f && values[i] <= 1.0f) << names[i] << " " << values[i];
        float tempo = 0.0f;
        EXPECT_TRUE(l.meta.getValue("Tempo:", tempo) && tempo >= 90.0f && tempo <= 160.0f) << tempo;
    }
}

TEST(FactoryPatterns, BeginsWithTheDemoLines)
{
    const std::vector<std::string> pats = committedPatterns();
    // For each demo line n = 1..5, exactly one factory file starts with "acid-0n-"; its header and
    // each of the demo's steps must equal the demo file's, and only the demo's length of steps is
    // compared.
    for (int n = 1; n <= 5; ++n)
    {
        const std::string prefix = "acid-0" + std::to_string(n) + "-";
        SCOPED_TRACE(prefix);
        const auto match = [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; };
        ASSERT_EQ(std::count_if(pats.begin(), pats.end(), match), 1);
        const Loaded factory = load(committed + "/" + *std::find_if(pats.begin(), pats.end(), match));
        const Loaded demo = load(sourcePath("data/patterns/acid-0" + std::to_string(n) + ".pat"));
        EXPECT_EQ(factory.pattern.header, demo.pattern.header);
        for (int i = 0; i < demo.pattern.length(); ++i)
            EXPECT_EQ(factory.pattern.steps[i], demo.pattern.steps[i]) << "step " << i;
    }
}

TEST(FactoryPatterns, CoverTheAcidVocabulary)
{
    using Check = std::function<bool(const Ver303Pattern&, int)>;
    const auto gated = [](const Ver303Pattern& p, int i) { return p.has(i, StepBits::gate); };
    // Wraps the last step onto step 0, so a slide on the final step is judged against the first
    // step, as the loop plays it.
    const auto next = [](const Ver303Pattern& p, int i) { return (i + 1) % p.length(); };
    // A tie is written as a slide into a gated step of the same note.
    const auto slidesInto = [=](const Ver303Pattern& p, int i, bool sameNote) {
        const int j = next(p, i);
        return gated(p, i) && p.has(i, StepBits::slide) && gated(p, j)
               && (Ver303Pattern::midiNote(p.steps[i]) == Ver303Pattern::midiNote(p.steps[j])) == sameNote;
    };
    // Step kinds are counted per step across all patterns; octave up and octave down each exclude
    // a step carrying both bits, and rest is any ungated step.
    const std::map<std::string, Check> stepKinds = {
        { "slide to another note", [=](const Ver303Pattern& p, int i) { return slidesInto(p, i, false); } },
        { "tie", [=](const Ver303Pattern& p, int i) { return slidesInto(p, i, true); } },
        { "accent", [=](const Ver303Pattern& p, int i) { return gated(p, i) && p.has(i, StepBits::accent); } },
        { "octave up", [=](const Ver303Pattern& p, int i) { return gated(p, i) && p.has(i, StepBits::up) && !p.has(i, StepBits::down); } },
        { "octave down", [=](const Ver303Pattern& p, int i) { return gated(p, i) && p.has(i, StepBits::down) && !p.has(i, StepBits::up); } },
        { "rest", [=](const Ver303Pattern& p, int i) { return !gated(p, i); } },
    };
    std::map<std::string, int> found;
    for (const std::string& name : committedPatterns())
    {
        const Ver303Pattern p = load(committed + "/" + name).pattern;
        for (int i = 0; i < p.length(); ++i)
            for (const auto& kind : stepKinds)
                if (kind.second(p, i))
                    ++found[kind.first];
        // These four kinds count once per pattern instead of once per step.
        found["triplet"] += p.triplet() ? 1 : 0;
        found["shuffle"] += p.shuffle() > 0 ? 1 : 0;
        found["length other than 16"] += p.length() != 16 ? 1 : 0;
        found["straight and unswung"] += !p.triplet() && p.shuffle() == 0 ? 1 : 0;
    }
    // Each kind must occur at least twice across the whole set, so a single odd pattern cannot
    // cover a kind alone.
    for (const char* kind : { "slide to another note", "tie", "accent", "octave up", "octave down", "rest", "triplet",
                              "shuffle", "length other than 16", "straight and unswung" })
        EXPECT_GE(found[kind], 2) << kind;
}

// ---------------------------------------------------------------- installing

TEST(FactoryPatterns, EmbeddedSetIsTheCommittedOne)
{
    // Names are collected in embedded order and compared with the sorted folder listing, so the
    // embedded table must be sorted the same way and hold every committed file, companions
    // included, with identical bytes.
    std::vector<std::string> names;
    for (const FactoryFile* f : embedded())
    {
        names.push_back(f->name);
        EXPECT_EQ(bytesOf(*f), kov3test::readText(committed + "/" + f->name)) << f->name;
    }
    EXPECT_EQ(names, namesIn(committed));
}

TEST(FactoryPatterns, InstallWritesTheSetOnceAndNeverOverAUsersFile)
{
    TempFolder temp;
    // installFactoryPatterns must create both missing folder levels and return the number of files
    // it wrote, one per embedded file; the marker is not counted.
    const std::string folder = temp.path + "/data/Patterns";  // two levels still missing
    const auto files = embedded();
    ASSERT_EQ(installFactoryPatterns(folder), static_cast<int>(files.size()));

    std::vector<std::string> expected { factoryMarkerName };
    for (const FactoryFile* f : files)
    {
        expected.push_back(f->name);
        EXPECT_EQ(kov3test::readText(folder + "/" + f->name), bytesOf(*f)) << f->name;
    }
    std::sort(expected.begin(), expected.end());
    // The sorted listing must be exactly the marker plus the embedded names, with no extra file of
    // any kind.
    EXPECT_EQ(namesIn(folder), expected) << "no temporary file left behind";

    // The user edits one pattern, deletes another and saves one of their own.
    const std::string edited = folder + "/" + files[1]->name;
    const std::string deleted = folder + "/" + files[3]->name;
    ASSERT_TRUE(kov3test::writeText(edited, "; mine\n"));
    ASSERT_EQ(std::remove(deleted.c_str()), 0);
    ASSERT_TRUE(kov3test::writeText(folder + "/mine.pat", "; mine too\n"));

    // With the marker present nothing is written: the edited file keeps the user's text, the
    // deleted one is not restored and the user's own file is untouched.
    EXPECT_EQ(installFactoryPatterns(folder), 0);
    EXPECT_EQ(kov3test::readText(edited), "; mine\n");
    EXPECT_FALSE(fs::exists(deleted)) << "a deleted factory file stays deleted";
    EXPECT_EQ(kov3test::readText(folder + "/mine.pat"), "; mine too\n");

    // Without the marker, only what is missing comes back.
    ASSERT_EQ(std::remove((folder + "/" + factoryMarkerName).c_str()), 0);
    // Once the marker is removed, only the deleted file is written back, with its embedded bytes,
    // and the edited file is still left alone.
    EXPECT_EQ(installFactoryPatterns(folder), 1);
    EXPECT_EQ(kov3test::readText(deleted), bytesOf(*files[3]));
    EXPECT_EQ(kov3test::readText(edited), "; mine\n");
    // Nothing is missing by now, so naming the same folder with a trailing slash writes nothing.
    EXPECT_EQ(installFactoryPatterns(folder + "/"), 0) << "a trailing slash names the same folder";
}

TEST(FactoryPatterns, FirstInstallLeavesAUsersFileOfTheSameName)
{
    TempFolder temp;
    const auto files = embedded();
    const std::string own = temp.path + "/" + files[0]->name;
    ASSERT_TRUE(kov3test::writeText(own, "; my own line\n"));
    // On a first install an existing file with an embedded name is kept and not counted, so the
    // return is one less than the set size.
    EXPECT_EQ(installFactoryPatterns(temp.path), static_cast<int>(files.size()) - 1);
    EXPECT_EQ(kov3test::readText(own), "; my own line\n");
}

TEST(FactoryPatterns, InstallRefusesAPlaceItCannotUse)
{
    TempFolder temp;
    const std::string file = temp.path + "/plain-file";
    ASSERT_TRUE(kov3test::writeText(file, "not a folder"));
    const std::string markerIsFolder = temp.path + "/odd";
    // create_directories makes the marker's own name a folder, so reading it as a file fails.
    ASSERT_TRUE(fs::create_directories(markerIsFolder + "/" + factoryMarkerName));
    // A pipe under the marker's name once kept the panel from ever opening.
    const std::string markerIsPipe = temp.path + "/piped";
    ASSERT_TRUE(fs::create_directories(markerIsPipe));
    // Puts a named pipe at the marker's name; opening it for reading can block until a writer
    // appears, so install must return -1 and not wait.
    ASSERT_EQ(::mkfifo((markerIsPipe + "/" + factoryMarkerName).c_str(), 0600), 0);

    const struct
    {
        const char* what;
        std::string folder;
    } cases[] = {
        { "empty path", "" },
        { "a regular file", file },
        { "a folder below a regular file", file + "/patterns" },
        { "a marker that cannot be read", markerIsFolder },
        { "a marker that is a pipe", markerIsPipe },
    };
    // Each unusable place must give -1; afterwards the regular file keeps its text and neither
    // marker folder gains anything beside the marker.
    for (const auto& c : cases)
    {
        EXPECT_EQ(installFactoryPatterns(c.folder), -1) << c.what;
    }
    EXPECT_EQ(kov3test::readText(file), "not a folder");
    EXPECT_EQ(namesIn(markerIsFolder), std::vector<std::string> { factoryMarkerName })
        << "nothing written beside a marker it could not read";
    EXPECT_EQ(namesIn(markerIsPipe), std::vector<std::string> { factoryMarkerName });
}

TEST(FactoryPatterns, InstallRefusesAReadOnlyFolder)
{
    TempFolder temp;
    const std::string folder = temp.path + "/locked";
    // mkdir's mode is reduced by the umask, so chmod then sets 0555 exactly; the parent gets 0755
    // so only the target folder is read-only.
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
    // Root writes anywhere, so the installer runs as an ordinary user then.
    const int code = inChild([&] {
        // setgid has to come before setuid, because after giving up root the group can no longer
        // be changed; 77 tells the parent to skip.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 77;
        // Both the read-only folder and a subfolder that would have to be created inside it must
        // be refused.
        return installFactoryPatterns(folder) == -1 && installFactoryPatterns(folder + "/sub") == -1 ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "running as root and cannot become an ordinary user";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(FactoryPatterns, AFailedWriteLeavesNoPartialFile)
{
    TempFolder temp;
    const auto files = embedded();
    ASSERT_GE(files.size(), 2u);
    // A file-size limit that the first file fits and the second does not.
    const std::size_t limit = bytesOf(*files[0]).size();
    ASSERT_GT(bytesOf(*files[1]).size(), limit);
    const int code = inChild([&] {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child, so the installer sees the failure and must return -1.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r { limit, limit };
        // 2 marks a limit that could not be set, kept apart from a wrong result, which is 1.
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 2;
        return installFactoryPatterns(temp.path) == -1 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    // Only the marker and the complete first file remain; writing the second file left nothing
    // behind, partial or temporary.
    EXPECT_EQ(namesIn(temp.path), (std::vector<std::string> { factoryMarkerName, files[0]->name }));
    EXPECT_EQ(kov3test::readText(temp.path + "/" + files[0]->name), bytesOf(*files[0]));

    // The next start completes the set.
    EXPECT_EQ(installFactoryPatterns(temp.path), static_cast<int>(files.size()) - 1);
    // After the failed run, a new install writes the rest even though the marker exists, and every
    // file then matches its embedded bytes.
    for (const FactoryFile* f : files)
        EXPECT_EQ(kov3test::readText(temp.path + "/" + f->name), bytesOf(*f)) << f->name;
}

}
}
