/*
 * Supplies room reverbs as EAX values, with levels in millibels, and converts them to the linear
 * gains the audio device takes. GetEAXPreset copies an entry out of one table, built on first use
 * from the rows written out here and from the library's EFX presets, and ToReverbParameters turns
 * such an entry into device parameters. Occlusion levels go through the same millibel conversion.
 * Separately, every CEAXMaterial constructor here enters the object into a shared list and the
 * destructor takes it out, which lets IsLiveMaterialType tell whether an address belongs to a
 * living material.
 */
#include "sound/EAXPresets.h"

#include <AL/efx-presets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/sound/AudioDevice.h"

namespace {

// The table slot is stored beside the values because it cannot be read from them: rows 26 and up
// all begin with the same 26. It also lets the list jump, as from 53 to 112, and makes the order
// of the rows irrelevant.
struct CRow {
  int index;
  CEAXReverb reverb;
};

// The rows of the rooms the editor names (0..52) and the first and last of the rest.
constexpr CRow kRows[] = {
    {0, {5,  11.6f,  1.0f,      -1000, -300, 0,     2.31f, 0.64f, 1.0f,    -711,   0.012f, {0, 0, 0},
         83, 0.017f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,   0x3F}},  // Generic
    {1, {1,      1.4f,      1.0f,  -1000, -6000, 0,    0.17f, 0.1f,    1.0f,   -1204, 0.001f, {0, 0, 0}, 207,
         0.002f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Paddedcell
    {2, {2,  1.9f,   1.0f,      -1000, -454, 0,     0.4f, 0.83f, 1.0f,    -1646,  0.002f, {0, 0, 0},
         53, 0.003f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,   0x3F}},  // Room
    {3, {3,      1.4f,      1.0f,  -1000, -1200, 0,    1.49f, 0.54f,   1.0f,   -370, 0.007f, {0, 0, 0}, 1030,
         0.011f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x3F}},  // Bathroom
    {4,
     {4,      2.5f,      1.0f,  -1000, -6000, 0,    0.5f,  0.1f,    1.0f,   -1376, 0.003f, {0, 0, 0}, -1104,
      0.004f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Livingroom
    {5, {5,      11.6f,     1.0f,  -1000, -300,  0,    2.31f, 0.64f,   1.0f,   -711, 0.012f, {0, 0, 0}, 83,
         0.017f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x3F}},  // Stoneroom
    {6, {6,     21.6f,     1.0f,  -1000, -476,  0,    4.32f, 0.59f,   1.0f,   -789, 0.02f, {0, 0, 0}, -289,
         0.03f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x3F}},  // Auditorium
    {7, {7,      19.6f,     1.0f,  -1000, -500,  0,    3.92f, 0.7f,    1.0f,   -1230, 0.02f, {0, 0, 0}, -2,
         0.029f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Concerthall
    {8, {8,    14.6f,  1.0f,      -1000, 0,    0,     2.91f, 1.3f,  1.0f,    -602,   0.015f, {0, 0, 0},
         -302, 0.022f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,   0x1F}},  // Cave
    {9, {9,  36.2f, 1.0f,      -1000, -698, 0,     7.24f, 0.33f, 1.0f,    -1166,  0.02f, {0, 0, 0},
         16, 0.03f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Arena
    {10, {10,    50.3f,     1.0f,  -1000, -1000, 0,    10.05f, 0.23f,   1.0f,   -602, 0.02f, {0, 0, 0}, 198,
          0.03f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f,  5000.0f, 250.0f, 0.0f, 0x3F}},  // Hangar
    {11,
     {11,    1.9f,      1.0f,  -1000, -4000, 0,    0.3f,  0.1f,    1.0f,   -1831, 0.002f, {0, 0, 0}, -1630,
      0.03f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Carpettedhallway
    {12, {12,     1.8f,      1.0f,  -1000, -300,  0,    1.49f, 0.59f,   1.0f,   -1219, 0.007f, {0, 0, 0}, 441,
          0.011f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Hallway
    {13,
     {13,    13.5f,     1.0f,  -1000, -237,  0,    2.7f,  0.79f,   1.0f,   -1214, 0.013f, {0, 0, 0}, 395,
      0.02f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Stonecorridor
    {14, {14,     7.5f,      0.3f,   -1000, -270,  0,    1.49f, 0.86f,   1.0f,   -1204, 0.007f, {0, 0, 0}, -4,
          0.011f, {0, 0, 0}, 0.125f, 0.95f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Alley
    {15,
     {15,   38.0f,  0.3f,      -1000,  -3300, 0,     1.49f, 0.54f, 1.0f,    -2560,  0.162f, {0, 0, 0},
      -229, 0.088f, {0, 0, 0}, 0.125f, 1.0f,  0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,   0x3F}},  // Forest
    {16,
     {16,    7.5f,   0.5f,      -1000, -800, 0,     1.49f, 0.67f, 1.0f,    -2273,  0.007f, {0, 0, 0},
      -1691, 0.011f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,   0x3F}},  // City
    {17, {17,   100.0f,    0.27f, -1000, -2500, 0,    1.49f, 0.21f,   1.0f,   -2780, 0.3f, {0, 0, 0}, -1434,
          0.1f, {0, 0, 0}, 0.25f, 1.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x1F}},  // Mountains
    {18,
     {18,  17.5f,  1.0f,      -1000,  -1000, 0,     1.49f, 0.83f, 1.0f,    -10000, 0.061f, {0, 0, 0},
      500, 0.025f, {0, 0, 0}, 0.125f, 0.7f,  0.25f, 0.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,   0x3F}},  // Quarry
    {19, {19,   42.5f,     0.21f, -1000, -2000, 0,    1.49f, 0.5f,    1.0f,   -2466, 0.179f, {0, 0, 0}, -1926,
          0.1f, {0, 0, 0}, 0.25f, 1.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F}},  // Plain
    {20,
     {20,     8.3f,      1.0f,  -1000, 0,     0,    1.65f, 1.5f,    1.0f,   -1363, 0.008f, {0, 0, 0}, -1153,
      0.012f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x1F}},  // Parkinglot
    {21, {21,     1.7f,      0.8f,  -1000, -1000, 0,    2.81f, 0.14f,   1.0f,   429,  0.014f, {0, 0, 0}, 1023,
          0.021f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x3F}},  // Sewerpipe
    {22,
     {22,     1.8f,      1.0f,  -1000, -4000, 0,      1.49f, 0.1f,    1.0f,   -449, 0.007f, {0, 0, 0}, 1700,
      0.011f, {0, 0, 0}, 0.25f, 0.0f,  1.18f, 0.348f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x3F}},  // Underwater
    {23, {23,    1.9f,      0.5f,  -1000, 0,     0,    8.39f, 1.39f,   1.0f,   -115, 0.002f, {0, 0, 0}, 985,
          0.03f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 1.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x1F}},  // Drugged
    {24, {24,   1.8f,  0.6f,      -1000, -400, 0,     17.23f, 0.56f, 1.0f,    -1713,  0.02f, {0, 0, 0},
          -613, 0.03f, {0, 0, 0}, 0.25f, 1.0f, 0.81f, 0.31f,  -5.0f, 5000.0f, 250.0f, 0.0f,  0x1F}},  // Dizzy
    {25, {25,    1.0f,      0.5f,  -1000, -151, 0,    7.56f, 0.91f,   1.0f,   -626, 0.02f, {0, 0, 0}, 774,
          0.03f, {0, 0, 0}, 0.25f, 0.0f,  4.0f, 1.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0x1F}},  // Psychoric
    {
        26, {26,    8.3f,  0.89f,  -1100,     -800,    -2000,  1.22f,     0.83f,
             0.31f, -100,  0.022f, {0, 0, 0}, 0,       0.011f, {0, 0, 0}, 0.138f,
             0.08f, 0.25f, 0.0f,   -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Small Room
    {27, {26,    8.3f,  0.89f,  -1000,     -1000,   -2000,  2.32f,     0.83f,
          0.31f, -100,  0.007f, {0, 0, 0}, -500,    0.023f, {0, 0, 0}, 0.138f,
          0.08f, 0.25f, 0.0f,   -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Short Passage
    {28, {26,    8.3f,  0.93f,  -1000,     -1100,   -2000,  2.04f,     0.83f,
          0.46f, -300,  0.022f, {0, 0, 0}, -200,    0.011f, {0, 0, 0}, 0.155f,
          0.03f, 0.25f, 0.0f,   -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Medium Room
    {29, {26,    8.3f,  0.89f,  -1000,     -800,    -2000,  3.42f,     0.83f,
          0.31f, -200,  0.007f, {0, 0, 0}, -600,    0.023f, {0, 0, 0}, 0.138f,
          0.08f, 0.25f, 0.0f,   -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Long Passage
    {30, {26,    8.3f,  0.82f,  -1000,     -1100,   -1800,  2.53f,     0.83f,
          0.5f,  -900,  0.034f, {0, 0, 0}, -400,    0.016f, {0, 0, 0}, 0.185f,
          0.07f, 0.25f, 0.0f,   -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Large Room
    {31,
     {26,     8.3f,      0.81f, -1000, -1100, -1500, 3.14f, 0.79f,   0.62f,  -1300, 0.056f, {0, 0, 0}, -500,
      0.024f, {0, 0, 0}, 0.25f, 0.0f,  0.25f, 0.0f,  -5.0f, 5168.6f, 139.5f, 0.0f,  0x20}},  // Castle Hall
    {
        32, {26,    8.3f,  0.89f, -1000,     -1100,   -2000,  0.67f,     0.87f,
             0.31f, 300,   0.01f, {0, 0, 0}, 300,     0.007f, {0, 0, 0}, 0.138f,
             0.08f, 0.25f, 0.0f,  -5.0f,     5168.6f, 139.5f, 0.0f,      0x20}},  // Castle Cupboard
    {33, {26,    8.3f,  0.42f,  -1100,     -700,    -900,   2.13f,     0.61f,
          0.23f, -2300, 0.112f, {0, 0, 0}, -1500,   0.036f, {0, 0, 0}, 0.25f,
          0.37f, 0.25f, 0.0f,   0.0f,      5000.0f, 250.0f, 0.0f,      0x1F}},  // Castle Courtyard
    {34,
     {26,     8.3f,      0.89f,  -1000, -600,  -2000, 1.64f, 0.87f,   0.31f,  -100, 0.007f, {0, 0, 0}, -500,
      0.034f, {0, 0, 0}, 0.138f, 0.08f, 0.25f, 0.0f,  -5.0f, 5168.6f, 139.5f, 0.0f, 0x20}},  // Castle Alcove
    {35,
     {26,     1.8f,      0.59f,  -1200, -200,  -600, 3.14f, 0.65f,   1.31f,  300,  0.01f, {0, 0, 0}, -1200,
      0.038f, {0, 0, 0}, 0.114f, 0.1f,  0.25f, 0.0f, 0.0f,  3762.6f, 362.5f, 0.0f, 0x20}},  // Factory Alcove
    {
        36, {26,    1.8f,  0.64f, -1200,     -200,    -600,   2.53f,     0.65f,
             1.31f, 0,     0.01f, {0, 0, 0}, -600,    0.038f, {0, 0, 0}, 0.135f,
             0.23f, 0.25f, 0.0f,  0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Short Passage
    {37, {26,    1.9f,  0.82f,  -1200,     -200,    -600,   2.76f,     0.65f,
          1.31f, -1100, 0.022f, {0, 0, 0}, -400,    0.023f, {0, 0, 0}, 0.174f,
          0.07f, 0.25f, 0.0f,   0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Medium Room
    {
        38, {26,    1.8f,  0.64f, -1200,     -200,    -600,   4.06f,     0.65f,
             1.31f, 0,     0.02f, {0, 0, 0}, -900,    0.037f, {0, 0, 0}, 0.135f,
             0.23f, 0.25f, 0.0f,  0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Long Passage
    {39, {26,    1.9f,  0.75f,  -1200,     -300,    -400,   4.24f,     0.51f,
          1.31f, -1500, 0.039f, {0, 0, 0}, -600,    0.023f, {0, 0, 0}, 0.231f,
          0.07f, 0.25f, 0.0f,   0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Large Room
    {40,
     {26,     1.9f,      0.75f, -1000, -300,  -400, 7.43f, 0.51f,   1.31f,  -2400, 0.073f, {0, 0, 0}, -500,
      0.027f, {0, 0, 0}, 0.25f, 0.07f, 0.25f, 0.0f, 0.0f,  3762.6f, 362.5f, 0.0f,  0x20}},  // Factory Hall
    {
        41, {26,    1.7f,  0.63f, -1200,     -200,    -600,   0.49f,     0.65f,
             1.31f, 200,   0.01f, {0, 0, 0}, 200,     0.032f, {0, 0, 0}, 0.107f,
             0.07f, 0.25f, 0.0f,  0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Cupboard
    {42, {26,    1.7f,  0.57f, -1000,     -1000,   -400,   2.32f,     0.29f,
          0.56f, -2400, 0.09f, {0, 0, 0}, -2000,   0.039f, {0, 0, 0}, 0.25f,
          0.29f, 0.25f, 0.0f,  0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Courtyard
    {
        43, {26,    1.8f,  0.82f, -1200,     -200,    -600,   1.72f,     0.65f,
             1.31f, -300,  0.01f, {0, 0, 0}, -200,    0.024f, {0, 0, 0}, 0.119f,
             0.07f, 0.25f, 0.0f,  0.0f,      3762.6f, 362.5f, 0.0f,      0x20}},  // Factory Small Room
    {44, {26,    2.7f,  0.84f, -1000,     -500,     -1100, 2.76f,     1.46f,
          0.28f, 100,   0.01f, {0, 0, 0}, -1200,    0.03f, {0, 0, 0}, 0.161f,
          0.09f, 0.25f, 0.0f,  0.0f,      12428.5f, 99.6f, 0.0f,      0x20}},  // Icepalace Alcove
    {45, {26,    2.7f,  0.75f, -1000,     -500,     -1100,  1.79f,     1.46f,
          0.28f, -600,  0.01f, {0, 0, 0}, -700,     0.019f, {0, 0, 0}, 0.177f,
          0.09f, 0.25f, 0.0f,  0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Short Passage
    {46, {26,    2.7f,  0.87f,  -1000,     -500,     -700,   2.22f,     1.53f,
          0.32f, -800,  0.039f, {0, 0, 0}, -1200,    0.027f, {0, 0, 0}, 0.186f,
          0.12f, 0.25f, 0.0f,   0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Medium Room
    {47, {26,    2.7f,  0.77f,  -1000,     -500,     -800,   3.01f,     1.46f,
          0.28f, -200,  0.012f, {0, 0, 0}, -800,     0.025f, {0, 0, 0}, 0.186f,
          0.04f, 0.25f, 0.0f,   0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Long Passage
    {48, {26,    2.9f,  0.81f,  -1000,     -500,     -700,   3.14f,     1.53f,
          0.32f, -1200, 0.039f, {0, 0, 0}, -1300,    0.027f, {0, 0, 0}, 0.214f,
          0.11f, 0.25f, 0.0f,   0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Large Room
    {49,
     {26,     2.9f,      0.76f,  -1000, -700,  -500, 5.49f, 1.53f,    0.38f, -1900, 0.054f, {0, 0, 0}, -1400,
      0.052f, {0, 0, 0}, 0.226f, 0.11f, 0.25f, 0.0f, 0.0f,  12428.5f, 99.6f, 0.0f,  0x20}},  // Icepalace Hall
    {50, {26,    2.7f,  0.83f,  -1000,     -600,     -1300,  0.76f,     1.53f,
          0.26f, 100,   0.012f, {0, 0, 0}, 100,      0.016f, {0, 0, 0}, 0.143f,
          0.08f, 0.25f, 0.0f,   0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Cupboard
    {51, {26,    2.9f,  0.59f,  -1000,     -1100,    -1000,  2.04f,     1.2f,
          0.38f, -2000, 0.073f, {0, 0, 0}, -2200,    0.043f, {0, 0, 0}, 0.235f,
          0.48f, 0.25f, 0.0f,   0.0f,      12428.5f, 99.6f,  0.0f,      0x20}},  // Icepalace Courtyard
    {53, {26,   1.5f,   0.78f,     -1100,  -300,  -100,  1.16f, 0.81f, 0.55f,   300,    0.007f, {0, 0, 0},
          -500, 0.018f, {0, 0, 0}, 0.192f, 0.21f, 0.25f, 0.0f,  -5.0f, 3316.1f, 458.2f, 0.0f,   0x20}},  //
    {112, {26,  36.2f, 0.7f,      -1200,  -698,  0,      1.51f, 1.25f, 1.14f,   -100,   0.02f, {0, 0, 0},
           200, 0.03f, {0, 0, 0}, 0.179f, 0.15f, 0.895f, 0.19f, -5.0f, 5000.0f, 250.0f, 0.0f,  0x00}},  //
};

// The library's presets in their order; rows 54..111 of the table come from these.
const EFXEAXREVERBPROPERTIES kLibraryPresets[] = {
    EFX_REVERB_PRESET_GENERIC,
    EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM,
    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,
    EFX_REVERB_PRESET_CONCERTHALL,
    EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR,
    EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,
    EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,
    EFX_REVERB_PRESET_CITY,
    EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,
    EFX_REVERB_PRESET_PLAIN,
    EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER,
    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,
    EFX_REVERB_PRESET_PSYCHOTIC,
    EFX_REVERB_PRESET_CASTLE_SMALLROOM,
    EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE,
    EFX_REVERB_PRESET_CASTLE_MEDIUMROOM,
    EFX_REVERB_PRESET_CASTLE_LARGEROOM,
    EFX_REVERB_PRESET_CASTLE_LONGPASSAGE,
    EFX_REVERB_PRESET_CASTLE_HALL,
    EFX_REVERB_PRESET_CASTLE_CUPBOARD,
    EFX_REVERB_PRESET_CASTLE_COURTYARD,
    EFX_REVERB_PRESET_CASTLE_ALCOVE,
    EFX_REVERB_PRESET_FACTORY_SMALLROOM,
    EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE,
    EFX_REVERB_PRESET_FACTORY_MEDIUMROOM,
    EFX_REVERB_PRESET_FACTORY_LARGEROOM,
    EFX_REVERB_PRESET_FACTORY_LONGPASSAGE,
    EFX_REVERB_PRESET_FACTORY_HALL,
    EFX_REVERB_PRESET_FACTORY_CUPBOARD,
    EFX_REVERB_PRESET_FACTORY_COURTYARD,
    EFX_REVERB_PRESET_FACTORY_ALCOVE,
    EFX_REVERB_PRESET_ICEPALACE_SMALLROOM,
    EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE,
    EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM,
    EFX_REVERB_PRESET_ICEPALACE_LARGEROOM,
    EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE,
    EFX_REVERB_PRESET_ICEPALACE_HALL,
    EFX_REVERB_PRESET_ICEPALACE_CUPBOARD,
    EFX_REVERB_PRESET_ICEPALACE_COURTYARD,
    EFX_REVERB_PRESET_ICEPALACE_ALCOVE,
    EFX_REVERB_PRESET_SPACESTATION_SMALLROOM,
    EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE,
    EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM,
    EFX_REVERB_PRESET_SPACESTATION_LARGEROOM,
    EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE,
    EFX_REVERB_PRESET_SPACESTATION_HALL,
    EFX_REVERB_PRESET_SPACESTATION_CUPBOARD,
    EFX_REVERB_PRESET_SPACESTATION_ALCOVE,
    EFX_REVERB_PRESET_WOODEN_SMALLROOM,
    EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE,
    EFX_REVERB_PRESET_WOODEN_MEDIUMROOM,
    EFX_REVERB_PRESET_WOODEN_LARGEROOM,
    EFX_REVERB_PRESET_WOODEN_LONGPASSAGE,
    EFX_REVERB_PRESET_WOODEN_HALL,
    EFX_REVERB_PRESET_WOODEN_CUPBOARD,
    EFX_REVERB_PRESET_WOODEN_COURTYARD,
    EFX_REVERB_PRESET_WOODEN_ALCOVE,
    EFX_REVERB_PRESET_SPORT_EMPTYSTADIUM,
    EFX_REVERB_PRESET_SPORT_SQUASHCOURT,
    EFX_REVERB_PRESET_SPORT_SMALLSWIMMINGPOOL,
    EFX_REVERB_PRESET_SPORT_LARGESWIMMINGPOOL,
    EFX_REVERB_PRESET_SPORT_GYMNASIUM,
    EFX_REVERB_PRESET_SPORT_FULLSTADIUM,
    EFX_REVERB_PRESET_SPORT_STADIUMTANNOY,
    EFX_REVERB_PRESET_PREFAB_WORKSHOP,
    EFX_REVERB_PRESET_PREFAB_SCHOOLROOM,
    EFX_REVERB_PRESET_PREFAB_PRACTISEROOM,
    EFX_REVERB_PRESET_PREFAB_OUTHOUSE,
    EFX_REVERB_PRESET_PREFAB_CARAVAN,
    EFX_REVERB_PRESET_DOME_TOMB,
    EFX_REVERB_PRESET_PIPE_SMALL,
    EFX_REVERB_PRESET_DOME_SAINTPAULS,
    EFX_REVERB_PRESET_PIPE_LONGTHIN,
    EFX_REVERB_PRESET_PIPE_LARGE,
    EFX_REVERB_PRESET_PIPE_RESONANT,
    EFX_REVERB_PRESET_OUTDOORS_BACKYARD,
    EFX_REVERB_PRESET_OUTDOORS_ROLLINGPLAINS,
    EFX_REVERB_PRESET_OUTDOORS_DEEPCANYON,
    EFX_REVERB_PRESET_OUTDOORS_CREEK,
    EFX_REVERB_PRESET_OUTDOORS_VALLEY,
    EFX_REVERB_PRESET_MOOD_HEAVEN,
    EFX_REVERB_PRESET_MOOD_HELL,
    EFX_REVERB_PRESET_MOOD_MEMORY,
    EFX_REVERB_PRESET_DRIVING_COMMENTATOR,
    EFX_REVERB_PRESET_DRIVING_PITGARAGE,
    EFX_REVERB_PRESET_DRIVING_INCAR_RACER,
    EFX_REVERB_PRESET_DRIVING_INCAR_SPORTS,
    EFX_REVERB_PRESET_DRIVING_INCAR_LUXURY,
    EFX_REVERB_PRESET_DRIVING_FULLGRANDSTAND,
    EFX_REVERB_PRESET_DRIVING_EMPTYGRANDSTAND,
    EFX_REVERB_PRESET_DRIVING_TUNNEL,
    EFX_REVERB_PRESET_CITY_STREETS,
    EFX_REVERB_PRESET_CITY_SUBWAY,
    EFX_REVERB_PRESET_CITY_MUSEUM,
    EFX_REVERB_PRESET_CITY_LIBRARY,
    EFX_REVERB_PRESET_CITY_UNDERPASS,
    EFX_REVERB_PRESET_CITY_ABANDONED,
    EFX_REVERB_PRESET_DUSTYROOM,
    EFX_REVERB_PRESET_CHAPEL,
    EFX_REVERB_PRESET_SMALLWATERROOM,
};

// Turns a linear gain into whole millibels, a hundredth of a decibel each: 1.0 gives 0, 0.5 gives
// -602 and 0.1 gives -2000. Gains above 1 come out positive. The lower limit meets the formula
// exactly, since 0.00001 works out at -10000, and it keeps a gain of zero away from the logarithm,
// whose infinite result has no integer form.
int ToMillibels(float gain) {
  return gain <= 0.00001f ? -10000 : static_cast<int>(std::lround(2000.0 * std::log10(gain)));
}

// Rewrites a library preset in the units of the rows above, so that the table holds one kind of
// value and ToReverbParameters can treat all entries alike. Gains become millibels, while times,
// ratios and reference frequencies are taken over unchanged. The environment number is the one
// that rows 26 and up carry. The two pan vectors are not taken over and stay as a new CEAXReverb
// has them.
CEAXReverb FromLibraryPreset(const EFXEAXREVERBPROPERTIES& p) {
  CEAXReverb r;
  r.environment = 26;
  // Inverse of the density formula in ToReverbParameters, which divides the cube of the size by
  // 16. A density of 1 gives a size of about 2.52, and 2.52 cubed over 16 leads back to 1. Change
  // the 16 in one place and the other must follow, or the library presets come back with another
  // density.
  r.environmentSize = std::cbrt(p.flDensity * 16.0f);
  r.environmentDiffusion = p.flDiffusion;
  r.room = ToMillibels(p.flGain);
  r.roomHF = ToMillibels(p.flGainHF);
  r.roomLF = ToMillibels(p.flGainLF);
  r.decayTime = p.flDecayTime;
  r.decayHFRatio = p.flDecayHFRatio;
  r.decayLFRatio = p.flDecayLFRatio;
  r.reflections = ToMillibels(p.flReflectionsGain);
  r.reflectionsDelay = p.flReflectionsDelay;
  r.reverb = ToMillibels(p.flLateReverbGain);
  r.reverbDelay = p.flLateReverbDelay;
  r.echoTime = p.flEchoTime;
  r.echoDepth = p.flEchoDepth;
  r.modulationTime = p.flModulationTime;
  r.modulationDepth = p.flModulationDepth;
  // Kept as a float instead of going through ToMillibels, because these values are so small that
  // rounding would distort them: a gain of 0.9943 gives about -4.97. There is no lower limit here,
  // so the gain must be above zero; EFX keeps this parameter close to 1.
  r.airAbsorptionHF = static_cast<float>(2000.0 * std::log10(p.flAirAbsorptionGainHF));
  r.hfReference = p.flHFReference;
  r.lfReference = p.flLFReference;
  r.roomRolloffFactor = p.flRoomRolloffFactor;
  // The library has a field for this one switch only, so no other flag bit is set in the converted
  // entries. ToReverbParameters tests no other bit either.
  r.flags = p.iDecayHFLimit ? kEAXDecayHFLimit : 0u;
  return r;
}

// The table is a function-local static, so the lambda runs once, on the first call, and the
// language guards that initialisation. Later calls return the same array by const reference, which
// is why callers that want to alter an entry must copy it first.
const std::array<CEAXReverb, kEAXPresetCount>& Table() {
  static const std::array<CEAXReverb, kEAXPresetCount> table = [] {
    std::array<CEAXReverb, kEAXPresetCount> t{};
    // The slot number is used directly as the position in kLibraryPresets, so the list needs its
    // entries before 54 as well, although they are not read: 54 must land on the space station's
    // short passage and 111 on the chapel. The lower slots cannot be filled this way because the
    // orders differ. Slot 29 is the castle's long passage in the rows above, but its large room in
    // the library's list.
    for (int i = 54; i <= 111; ++i) t[static_cast<size_t>(i)] = FromLibraryPreset(kLibraryPresets[i]);
    // Each row goes to the slot it names. Those slots lie at 53 or below, or at 112, outside the
    // range of the loop above, so neither loop overwrites the other's work and their order does
    // not matter. An index must stay below kEAXPresetCount, as the array access is not checked.
    for (const CRow& row : kRows) t[static_cast<size_t>(row.index)] = row.reverb;
    return t;
  }();
  return table;
}

// Inverse of ToMillibels, apart from its rounding: 0 gives 1, -2000 gives 0.1 and -10000 gives
// 0.00001, so the lowest level is very quiet but not zero. Positive levels amplify: the 1700 in
// the Underwater row becomes about 7.08.
float Gain(float millibels) {
  return std::pow(10.0f, millibels / 2000.0f);
}

}  // namespace

// Ties the preset count to the length of the library list, 113 entries. The range check in
// GetEAXPreset and the size of the table both use that count, so adding or dropping a preset alone
// stops the build instead of shifting the slots.
static_assert(sizeof(kLibraryPresets) / sizeof(kLibraryPresets[0]) == kEAXPresetCount);

// Returns the preset by value. An index outside 0..112 is not an error: it yields a
// default-constructed CEAXReverb, and genericRoomLevel is not applied to it.
CEAXReverb GetEAXPreset(int index, int genericRoomLevel) {
  if (index < 0 || index >= kEAXPresetCount) {
    CEAXReverb generic;
    return generic;
  }
  // A copy, not a reference: the next line may change the room level, and in the shared table that
  // change would stay for every later caller.
  CEAXReverb r = Table()[static_cast<size_t>(index)];
  // Preset 0 alone takes its room level from the caller, in millibels, in place of the -1000 in
  // its row.
  if (index == 0) r.room = genericRoomLevel;
  return r;
}

// Converts levels to linear gains and passes times, ratios and frequencies through. Apart from the
// density nothing is limited here, so values out of the device's range go on as they are. The
// environment number has no counterpart in the result; the size, through the density, is what
// carries over.
platform::CReverbParameters ToReverbParameters(const CEAXReverb& r) {
  platform::CReverbParameters p;
  // The density grows with the cube of the size and reaches its maximum at a size of about 2.52. A
  // size of 1.4 gives 2.744 / 16, about 0.17, while 7.5 would give about 26 and is cut to 1, so
  // all larger rooms share the same density.
  p.density = std::min(1.0f, r.environmentSize * r.environmentSize * r.environmentSize / 16.0f);
  p.diffusion = r.environmentDiffusion;
  p.gain = Gain(static_cast<float>(r.room));
  p.gainHF = Gain(static_cast<float>(r.roomHF));
  p.gainLF = Gain(static_cast<float>(r.roomLF));
  p.decayTime = r.decayTime;
  p.decayHFRatio = r.decayHFRatio;
  p.decayLFRatio = r.decayLFRatio;
  p.reflectionsGain = Gain(static_cast<float>(r.reflections));
  p.reflectionsDelay = r.reflectionsDelay;
  std::copy(r.reflectionsPan, r.reflectionsPan + 3, p.reflectionsPan);
  p.lateReverbGain = Gain(static_cast<float>(r.reverb));
  p.lateReverbDelay = r.reverbDelay;
  std::copy(r.reverbPan, r.reverbPan + 3, p.lateReverbPan);
  p.echoTime = r.echoTime;
  p.echoDepth = r.echoDepth;
  p.modulationTime = r.modulationTime;
  p.modulationDepth = r.modulationDepth;
  p.airAbsorptionGainHF = Gain(r.airAbsorptionHF);
  p.hfReference = r.hfReference;
  p.lfReference = r.lfReference;
  p.roomRolloffFactor = r.roomRolloffFactor;
  p.decayHFLimit = (r.flags & kEAXDecayHFLimit) != 0;
  return p;
}

COcclusionGains OcclusionGains(float level, float lowFrequencyRatio, float roomRatio) {
  COcclusionGains g;
  // The level is the high frequencies' attenuation, the ratio the share of it that reaches the lows.
  g.directGain = Gain(level * lowFrequencyRatio);
  // Only the remainder of the level goes here, because the high frequencies are also reduced by
  // directGain. The two gains multiplied give the full level again: 0.56 times 0.18 is about 0.1,
  // or -2000. With a ratio of 1 this gain is 1 and all frequencies drop equally.
  g.directGainHF = Gain(level * (1.0f - lowFrequencyRatio));
  g.sendGain = Gain(level * roomRatio);
  return g;
}

namespace {

// The materials alive (main thread).
std::vector<const CEAXMaterial*>& LiveMaterials() {
  // Created on first use, so a material with static storage can register during start-up whatever
  // the initialisation order of the source files. As the list is complete before that material's
  // constructor ends, it is also destroyed after it. The pointers do not own the materials.
  static std::vector<const CEAXMaterial*> materials;
  return materials;
}

}  // namespace

// Registers the new object by its address. Any further constructor must do the same, or
// IsLiveMaterialType will deny its objects.
CEAXMaterial::CEAXMaterial() {
  SetTag("CEAXMaterial");
  LiveMaterials().push_back(this);
}

// Written out because a generated copy constructor would copy the values but not register the new
// object. The copy has an address of its own and so needs its own entry beside that of the
// original.
CEAXMaterial::CEAXMaterial(const CEAXMaterial& other)
    : CLuaElement(other),
      MaterialType(other.MaterialType),
      Level(other.Level),
      LFRatio(other.LFRatio),
      RoomRatio(other.RoomRatio) {
  LiveMaterials().push_back(this);
}

CEAXMaterial::~CEAXMaterial() {
  // Runs before the members are destroyed, so the address of MaterialType stops counting as live
  // while the member still exists. The cost grows with the number of living materials.
  std::erase(LiveMaterials(), this);
}

// Tells whether the address is that of the MaterialType member of a material that exists now. The
// pointer is compared and never dereferenced, so it may be left over from a destroyed material.
// The address of the material itself or of another member does not count. The search is linear,
// and null is answered without it.
bool CEAXMaterial::IsLiveMaterialType(const void* member) {
  if (!member) return false;
  for (const CEAXMaterial* material : LiveMaterials()) {
    if (&material->MaterialType == member) return true;
  }
  return false;
}

// Drops the fraction towards zero, so -1250.7 becomes -1250 where rounding down would give -1251.
// The level stays a float but holds a whole number when set this way.
void CEAXMaterial::SetLevel(float value) {
  Level = std::trunc(value);
}
