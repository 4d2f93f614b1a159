// A stand-in master library for the client tests: it exports the entry
// points the client resolves and tunes everything an octave up, so a note
// that still sounds in plain equal temperament shows the master was ignored.
// Extra "FakeMts_" exports let a test steer it and count registrations.
#include <cmath>

namespace {

double globalTable[128];
double channelOneTable[128];
bool tablesReady = false;
bool masterRunning = true;
int clients = 0;

void fillTables()
{
    if (tablesReady)
        return;
    for (int n = 0; n < 128; ++n)
    {
        const double et = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        globalTable[n] = 2.0 * et;
        channelOneTable[n] = 3.0 * et;
    }
    tablesReady = true;
}

}

extern "C" {

void MTS_RegisterClient() { ++clients; }
void MTS_DeregisterClient() { --clients; }
bool MTS_HasMaster() { return masterRunning; }
bool MTS_ShouldFilterNote(char note, char) { return note == 0; }
bool MTS_ShouldFilterNoteMultiChannel(char note, char channel) { return note == 0 || (channel == 1 && note == 1); }

const double* MTS_GetTuningTable()
{
    fillTables();
    return globalTable;
}

const double* MTS_GetMultiChannelTuningTable(char channel)
{
    fillTables();
    return channel == 1 ? channelOneTable : globalTable;
}

bool MTS_UseMultiChannelTuning(char channel) { return channel == 1; }
const char* MTS_GetScaleName() { return "Fake Octave Up"; }

int FakeMts_ClientCount() { return clients; }
void FakeMts_SetMasterRunning(bool running) { masterRunning = running; }

}
