// Throws random automation, random MIDI, every engine mode and a wide range
// of sample rates and block sizes at the processor. Built with Address- and
// UndefinedBehaviorSanitizer, so a write outside a buffer fails the run; the
// test itself checks that every output sample is finite.
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "engine/NoteFrequency.h"
#include <pthread.h>
#include <string>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

// One run of hammer: the sample rate, the largest block it may draw, and the seed of its random
// stream. The failure message prints the rate and seed, so the same run can be repeated.
struct RobustnessRun
{
    double rate;
    int maxBlock;
    unsigned seed;
};

// Renders 1.5 seconds at run.rate in blocks of random length. Between blocks it may switch modes,
// set parameters and queue MIDI. The first non-finite output sample ends the run through ASSERT.
void hammer(const RobustnessRun& run)
{
    // Every random choice below draws from this one generator in a fixed order, so a seed replays
    // the same blocks and events. Adding or moving a draw changes every later choice.
    std::mt19937 rng(run.seed);
    // Both ends are inclusive, so uniform(0, 40) == 0 holds once in 41 draws on average.
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto unit = [&rng] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };

    PluginProcessor p;
    // Both calls get the same rate and block size before any processBlock, so the processor is
    // prepared for the largest block it will ever get.
    p.setRateAndBufferSizeDetails(run.rate, run.maxBlock);
    p.prepareToPlay(run.rate, run.maxBlock);
    // Allocated once at maxBlock; the setSize below only shrinks or regrows it within that
    // allocation.
    juce::AudioBuffer<float> buffer(2, run.maxBlock);
    juce::MidiBuffer midi;
    // For example, 44100 * 1.5 gives 66150 frames.
    const int totalFrames = static_cast<int>(run.rate * 1.5);

    for (int pos = 0; pos < totalFrames;)
    {
        // Clamps the last block so pos lands exactly on totalFrames: at pos 66000 of 66150, n is
        // at most 150.
        const int n = std::min(uniform(1, run.maxBlock), totalFrames - pos);
        // The whole range 0..10 is written as it is, without checking which values the processor
        // names.
        if (uniform(0, 40) == 0)
            p.EmulationEngine = uniform(0, 10);
        if (uniform(0, 60) == 0)
            p.MidiMode = uniform(0, 1);
        if (uniform(0, 80) == 0)
        {
            // The inner draw happens only when the first one is not 4, so one pass in five sets
            // VCOMode to 2000 and the rest set it to 0..3.
            p.VCOMode = uniform(0, 4) == 4 ? 2000 : uniform(0, 3);
            p.VCANoise = uniform(0, 1);
            p.VCAClicks = uniform(0, 1);
            p.OutputClipping = uniform(0, 1);
            p.DefectAccent = uniform(0, 1);
            p.DefectSlide = uniform(0, 1);
            p.UseVibrato = uniform(0, 1);
            p.ImprovedEmulation = uniform(0, 1);
        }
        // Zero to three parameter writes per block, each at a random index with a normalised value
        // in [0, 1).
        for (int k = uniform(0, 3); k > 0; --k)
            p.getParameters()[uniform(0, kov3::kNumParameters - 1)]->setValueNotifyingHost(unit());

        // Arguments after the size: keepExistingContent false, clearExtraSpace false,
        // avoidReallocating true. The next loop fills every sample, so nothing stale is read.
        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, unit() * 0.1f); // host input is never read but must not matter
        midi.clear();
        for (int k = uniform(0, 4); k > 0; --k)
        {
            // Offsets from -2 to n + 2 put some events before the block start or past its end.
            const int at = uniform(-2, n + 2); // also outside the block
            // Cases 0 to 4 and the default are equally likely, each one in six.
            switch (uniform(0, 5))
            {
                case 0: midi.addEvent(juce::MidiMessage::noteOn(1, uniform(0, 127), static_cast<juce::uint8>(uniform(1, 127))), at); break;
                case 1: midi.addEvent(juce::MidiMessage::noteOff(1, uniform(0, 127)), at); break;
                case 2: midi.addEvent(juce::MidiMessage::pitchWheel(1, uniform(0, 16383)), at); break;
                case 3: midi.addEvent(juce::MidiMessage::controllerEvent(1, uniform(0, 127), uniform(0, 127)), at); break;
                case 4: midi.addEvent(juce::MidiMessage::allNotesOff(1), at); break;
                default:
                {
                    // Only a prefix of 1 to 12 bytes is added, so cut-off messages also reach the
                    // processor.
                    const juce::uint8 sysex[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x10, 0x00, 0xf7 };
                    midi.addEvent(sysex, uniform(1, static_cast<int>(sizeof sysex)), at);
                }
            }
        }
        // Controller numbers run from 90 to 130, past the MIDI limit of 127.
        if (uniform(0, 30) == 0)
            p.handleMidiCC(uniform(90, 130), uniform(0, 127));
        p.processBlock(buffer, midi);
        // Only the n samples of this block are checked, not the rest of the buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)))
                    << "rate " << run.rate << " seed " << run.seed << " at frame " << pos + i << " engine " << p.EmulationEngine;
        pos += n;
    }
}

}

// Eight runs span rates from 22050 to 192000 and block sizes from 1 to 8192.
TEST(ProcessorRobustness, RandomAutomationAndMidiStayFinite)
{
    // The block sizes include 1 and 777, which divide no power-of-two size.
    const RobustnessRun runs[] = {
        { 22050.0, 8192, 1 }, { 32000.0, 16, 2 }, { 44100.0, 1, 3 }, { 44100.0, 4096, 4 },
        { 48000.0, 777, 5 }, { 88200.0, 64, 6 }, { 96000.0, 8192, 7 }, { 192000.0, 2048, 8 },
    };
    for (const auto& run : runs)
        hammer(run);
}

TEST(ProcessorRobustness, RandomStateBlobsNeverCrash)
{
    std::mt19937 rng(99);
    PluginProcessor p;
    // Found by fuzzing: invalid UTF-8 at the end of the text made the XML
    // parser read past its buffer.
    const unsigned char cutSequence[] = { 'V', 'C', '2', '!', 0x37, 0, 0, 0, '<', '?', '"', '2', '>', '<', '?', 'x',
                                          'm', 'l', ' ', 'r', 's', 'i', 'o', 'n', '=', '.', '0', '"', '?', '>', '<', 'w',
                                          't', 's', 'q', 'u', 'a', 'r', 'e', '_', 'd', 'K', 'O', 'V', '3', 'P', 'L', 'U',
                                          'G', 'I', 'N', 'S', 'T', 'T', 't', 'b', '_', 'd', 'c', '_', 0xca, 0xca, 0xca, 0xca,
                                          'n', 'o', 'i', 's', 'e' };
    // This blob must be survived first; the state it leaves is the template the loop damages.
    p.setStateInformation(cutSequence, static_cast<int>(sizeof cutSequence));
    juce::MemoryBlock good;
    p.getStateInformation(good);
    for (int i = 0; i < 200; ++i)
    {
        // A fresh copy each pass, so damage does not build up across iterations.
        juce::MemoryBlock blob = good;
        auto* bytes = static_cast<unsigned char*>(blob.getData());
        // Between 1 and 20 byte overwrites; the same position may be hit twice.
        const int flips = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < flips; ++k)
            bytes[rng() % blob.getSize()] = static_cast<unsigned char>(rng());
        // Any length from 0 to the full size, so empty and cut-off blobs are passed too.
        const int size = static_cast<int>(rng() % (blob.getSize() + 1));
        p.setStateInformation(blob.getData(), size);
    }
    // The processor is prepared only after all 200 restores, so the blocks below play whatever the
    // last blob left.
    p.setRateAndBufferSizeDetails(44100.0, 512);
    p.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 50; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
        // Only channel 0 is checked here.
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
    }
}

namespace {

// A state blob of exactly this text, as the framework frames one.
juce::MemoryBlock rawBlob(const std::string& text)
{
    // Layout: the four bytes "VC2!", a 32-bit little-endian length that counts the closing zero,
    // then the text and that zero. A 10-character text gives length 11 and a 19-byte blob.
    juce::MemoryBlock blob;
    const juce::uint32 length = static_cast<juce::uint32>(text.size() + 1);
    blob.append("VC2!", 4);
    // Bytes are written low byte first by shifting, whatever the machine's byte order.
    const unsigned char le[4] = { static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24) };
    blob.append(le, 4);
    blob.append(text.c_str(), text.size() + 1);
    return blob;
}

// A project with an audible sound whose root also carries `attributes` and
// `children`, as a damaged or hostile file would.
std::string craftedProject(const std::string& attributes, const std::string& children = {})
{
    // The Parameters child holds ordinary values, so a sound is heard unless the crafted
    // attributes or children override them.
    return "<KOV3PLUGINSETTINGS " + attributes + ">"
           "<Parameters kParameterCutoff=\"0.5\" kParameterEnvmod=\"0.5\" kParameterDecay=\"0.5\""
           " kParameterVolume=\"0.8\" kParameterPregain=\"0.5\" kParameterGateTrim=\"1\"/>"
           + children + "</KOV3PLUGINSETTINGS>";
}

// Restores the blob on a thread with a small stack, as some hosts call
// from, then checks every restored value and plays a note.
void restoreAndPlay(const juce::MemoryBlock& blob, const std::string& what)
{
    SCOPED_TRACE(what);
    PluginProcessor p;
    p.setRateAndBufferSizeDetails(44100.0, 256);
    p.prepareToPlay(44100.0, 256);
    // A sound worth hearing first; a state refused whole must leave it.
    const auto audible = rawBlob(craftedProject(""));
    // Restored on the test thread with the normal stack, before the crafted blob.
    p.setStateInformation(audible.getData(), static_cast<int>(audible.getSize()));
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // The crafted blob is parsed on a thread with a 512 KiB stack.
        pthread_attr_setstacksize(&attributes, 512 * 1024);
        // job lives on this stack frame; the join below keeps it valid for the thread's whole
        // life.
        struct Job { PluginProcessor* p; const juce::MemoryBlock* blob; } job { &p, &blob };
        pthread_t thread;
        // A lambda with no capture converts to the plain function pointer pthread_create takes.
        ASSERT_EQ(pthread_create(&thread, &attributes, [](void* arg) -> void* {
            auto* j = static_cast<Job*>(arg);
            j->p->setStateInformation(j->blob->getData(), static_cast<int>(j->blob->getSize()));
            return nullptr;
        }, &job), 0);
        // After the join, everything the restore wrote is visible here before any check reads p.
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }

    std::size_t count = 0;
    // Fills count and returns the table; each row gives a member pointer, its key and the allowed
    // range lo..hi.
    const kov3::IntSettingRow* ints = kov3::intSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Reads the field of p that the row's member pointer names.
        const int v = p.*(ints[i].member);
        EXPECT_TRUE(v >= ints[i].lo && v <= ints[i].hi) << ints[i].key << " = " << v;
    }
    const kov3::RealSettingRow* reals = kov3::realSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double v = p.*(reals[i].member);
        EXPECT_TRUE(v >= reals[i].lo && v <= reals[i].hi) << reals[i].key << " = " << v;
    }
    // All 128 entries of the tuning table are checked.
    for (int n = 0; n < 128; ++n)
        EXPECT_TRUE(kov3::isPlayableFrequency(p.tuningFrequencies[n])) << "note " << n << ": " << p.tuningFrequencies[n];
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE(parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName(40);
    EXPECT_GE(p.synth->currentPattern, 0);
    EXPECT_LT(p.synth->currentPattern, 128);

    p.MidiMode = 1;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // 60 blocks of 256 frames, about 0.35 s at 44100 Hz; the one note starts at frame 8 of the
    // first block.
    double peak = 0.0;
    for (int b = 0; b < 60; ++b)
    {
        buffer.clear();
        midi.clear();
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 40, static_cast<juce::uint8>(100)), 8);
        p.processBlock(buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            const float v = buffer.getSample(0, i);
            ASSERT_TRUE(std::isfinite(v)) << "block " << b;
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
        }
    }
    // The peak must lie above 0.02 and below 4.0.
    EXPECT_GT(peak, 0.02) << "the note of a restored project must be heard";
    EXPECT_LT(peak, 4.0);
}

}

// Projects are outside input: what a damaged or crafted one holds takes
// its default where it is damaged, and the voice still plays.
TEST(ProcessorRobustness, CraftedProjectsRestoreToAPlayableVoice)
{
    // Infinities, NaN, huge and tiny magnitudes, zero, a negative pitch, one past the largest
    // 32-bit int, and text that is no number.
    const char* const wildValues[] = { "inf", "-inf", "nan", "1e300", "-1e300", "0", "-440", "1e-300", "2147483648", "junk" };
    // Every engine model with every tuning entry wild: a non-finite phase
    // once became a wavetable index.
    for (int mode = 0; mode <= 8; ++mode)
        for (const char* v : wildValues)
        {
            // For each of the nine engine values, all 128 tuning entries get the same wild value:
            // 90 restores in all.
            std::string notes;
            for (int n = 0; n < 128; ++n)
                notes += " note" + std::to_string(n) + "=\"" + v + "\"";
            restoreAndPlay(rawBlob(craftedProject("TuningMode=\"1\" EmulationEngine=\"" + std::to_string(mode) + "\"",
                                                  "<TuningTable" + notes + "/>")),
                           "tuning " + std::string(v) + " in engine " + std::to_string(mode));
        }

    // Every setting of both tables, and the view, with each wild value.
    std::size_t intCount = 0, realCount = 0;
    const kov3::IntSettingRow* ints = kov3::intSettingRows(intCount);
    const kov3::RealSettingRow* reals = kov3::realSettingRows(realCount);
    // The empty string is among the values, so an attribute that is present but empty is covered
    // too.
    for (const char* v : { "99", "-1", "-2", "nan", "inf", "-inf", "1e10", "-2147483649", "2.5", "" })
    {
        std::string attributes;
        // Every key but MidiMode gets the wild value; MidiMode is not written at all.
        for (std::size_t i = 0; i < intCount; ++i)
            if (std::string(ints[i].key) != "MidiMode")
                attributes += std::string(ints[i].key) + "=\"" + v + "\" ";
        for (std::size_t i = 0; i < realCount; ++i)
            attributes += std::string(reals[i].key) + "=\"" + v + "\" ";
        // The pattern index, the wave markers and PlayWaveBuffer are not in either table and are
        // added by hand.
        attributes += std::string("CurrentPattern=\"") + v + "\" WaveLeftMarkerPos=\"" + v + "\" WaveRightMarkerPos=\"" + v
                      + "\" PlayWaveBuffer=\"" + v + "\"";
        restoreAndPlay(rawBlob(craftedProject(attributes)), std::string("every setting ") + v);
    }

    // Each entry is a pair of extra root attributes and extra child elements.
    const std::pair<std::string, std::string> others[] = {
        { "PatternChain=\"abc -5 99999999999999999999 1.5 7 nan\"", "" },
        { "", "<Parameters kParameterCutoff=\"nan\" kParameterVolume=\"inf\" kParameterTuning=\"-inf\"/>" },
        { "", "<kov3pattern0 length=\"nan\" shuffle=\"inf\"><step0 pitch=\"1e300\" gate=\"nan\"/></kov3pattern0>" },
        { "", "<MidiCCMap cc1=\"999999\" cc2=\"-7\"/><MidiKeyMap key40=\"2147483647\"/>" },
        { "", "<AdvancedRandom patLength=\"-9\" root=\"1e9\" noteDensity=\"nan\" apply=\"1\"/>" },
    };
    for (const auto& [attributes, children] : others)
        restoreAndPlay(rawBlob(craftedProject(attributes, children)), attributes + children);

    // Nested far deeper than a state ever is: refused before the parser's
    // recursion can overflow the small stack it runs on here.
    for (const int depth : { 9, 30000, 300000 })
    {
        // Each level adds "<a>" and "</a>", seven characters, so depth 300000 makes about 2.1
        // million characters of nesting.
        std::string deep;
        for (int i = 0; i < depth; ++i)
            deep += "<a>";
        for (int i = 0; i < depth; ++i)
            deep += "</a>";
        // EmulationEngine 3 is set with each nesting depth.
        restoreAndPlay(rawBlob(craftedProject("EmulationEngine=\"3\"", deep)), "nesting " + std::to_string(depth));
    }
    // A DTD's entity that would expand into elements.
    restoreAndPlay(rawBlob("<!DOCTYPE r [<!ENTITY e \"<a><a><a></a></a></a>\">]>" + craftedProject("", "&e;")), "entity");
}
