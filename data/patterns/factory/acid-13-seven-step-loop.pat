; KOV3 Meta tag: 7
; Tune: 0.500000 Cutoff: 0.360000 Resonance: 0.800000 Envmod: 0.520000 Decay: 0.380000 Accent: 0.750000 Waveform: 0.000000 Tempo: 128.000000 Triplet: 0.000000 Shuffle: 0.000000 
11 1 0 1 0 1
23 0 0 0 1 1
21 0 0 0 0 1
6 0 0 0 0 1
11 0 0 0 0 1
14 0 0 0 1 1
11 0 1 0 0 1
